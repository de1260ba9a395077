/*
 * Tests the memo of file comparison results. recall answers for a pair of paths only while both
 * files' stamps still match the remembered ones and the result was made at least two seconds after
 * the latest of their times. Within a pass, remember stores a result or, when it is too fresh,
 * drops any stored one. endPass then drops every pair the pass neither remembered nor recalled.
 * Comparison times are passed in explicitly through at(), not read from the fake clock.
 */
#include "snapshot/comparison_memo.h"
#include "support/fake_platform.h"

#include <functional>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1'000'000'000;

// Device 7, inode 1234 and size 4096 stay fixed, and the modified and changed times both take the
// given value.
FileStamp stampAt(std::int64_t changedNs) {
    return FileStamp{7, 1234, 4096, changedNs, changedNs};
}

std::chrono::system_clock::time_point at(std::int64_t ns) {
    return std::chrono::system_clock::time_point(std::chrono::nanoseconds(ns));
}

// About 1.7e18 ns, well inside the int64 limit of roughly 9.2e18, so adding a minute of
// nanoseconds cannot overflow.
constexpr std::int64_t kBase = 1'700'000'000 * kSecond;

// Made 5 s after both files' times, the result is old enough to keep; changing either path misses
// it.
TEST(ComparisonMemo, RecallsAResultOnlyForTheSameFiles) {
    test::FakeClock clock;
    ComparisonMemo memo(clock);
    memo.beginPass(true);
    EXPECT_FALSE(memo.recall("/c/a.dat", stampAt(kBase), "/a", stampAt(kBase)));
    memo.remember("/c/a.dat", stampAt(kBase), "/a", stampAt(kBase), Match::Equal, at(kBase + 5 * kSecond));
    EXPECT_EQ(memo.recall("/c/a.dat", stampAt(kBase), "/a", stampAt(kBase)), Match::Equal);
    EXPECT_FALSE(memo.recall("/c/b.dat", stampAt(kBase), "/a", stampAt(kBase)));
    EXPECT_FALSE(memo.recall("/c/a.dat", stampAt(kBase), "/b", stampAt(kBase)));
}

struct StampChange {
    const char* name;
    std::function<void(FileStamp&)> change;
};

class MemoStampChanges : public testing::TestWithParam<StampChange> {};

// Each parameter bumps one stamp field by one, first on the snapshot and then on the executable. A
// fresh memo per side keeps the two runs apart.
TEST_P(MemoStampChanges, AnyOfTheFiveFieldsOfEitherFileVoidsTheResult) {
    for (const bool onSnapshot : {true, false}) {
        test::FakeClock clock;
        ComparisonMemo memo(clock);
        memo.beginPass(true);
        memo.remember("/s", stampAt(kBase), "/e", stampAt(kBase), Match::Equal, at(kBase + 5 * kSecond));
        FileStamp snapshot = stampAt(kBase);
        FileStamp executable = stampAt(kBase);
        GetParam().change(onSnapshot ? snapshot : executable);
        EXPECT_FALSE(memo.recall("/s", snapshot, "/e", executable))
            << (onSnapshot ? "snapshot" : "executable");
        // Once void, it stays forgotten even if the field comes back.
        EXPECT_FALSE(memo.recall("/s", stampAt(kBase), "/e", stampAt(kBase)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, MemoStampChanges,
                         testing::Values(StampChange{"Device", [](FileStamp& s) { s.device += 1; }},
                                         StampChange{"Inode", [](FileStamp& s) { s.inode += 1; }},
                                         StampChange{"Size", [](FileStamp& s) { s.size += 1; }},
                                         StampChange{"Modified", [](FileStamp& s) { s.modifiedNs += 1; }},
                                         StampChange{"Changed", [](FileStamp& s) { s.changedNs += 1; }}),
                         [](const testing::TestParamInfo<StampChange>& param) { return param.param.name; });

struct SettleCase {
    const char* name;
    std::int64_t snapshotModified;
    std::int64_t snapshotChanged;
    std::int64_t executableModified;
    std::int64_t executableChanged;
    bool kept;
};

class MemoSettling : public testing::TestWithParam<SettleCase> {};

// Compared at kBase + 10 s: the latest of the four times must lie 2 s or more before that.
TEST_P(MemoSettling, KeepsOnlyComparisonsMadeTwoSecondsAfterBothFilesLastChanged) {
    // ExactlyTwoSeconds puts a time at kBase + 8 s, exactly 2 s before the comparison, and is
    // kept. One nanosecond later it is dropped, and so is a time 60 s after the comparison.
    const SettleCase& c = GetParam();
    test::FakeClock clock;
    ComparisonMemo memo(clock);
    memo.beginPass(true);
    const FileStamp snapshot{1, 2, 3, kBase + c.snapshotModified, kBase + c.snapshotChanged};
    const FileStamp executable{1, 5, 3, kBase + c.executableModified, kBase + c.executableChanged};
    memo.remember("/s", snapshot, "/e", executable, Match::Different, at(kBase + 10 * kSecond));
    EXPECT_EQ(memo.recall("/s", snapshot, "/e", executable).has_value(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Times, MemoSettling,
    testing::Values(SettleCase{"AllLongBefore", 0, 0, 0, 0, true},
                    SettleCase{"ExactlyTwoSeconds", 8 * kSecond, 0, 0, 0, true},
                    SettleCase{"SnapshotModifiedJustInside", 8 * kSecond + 1, 0, 0, 0, false},
                    SettleCase{"SnapshotChangedJustInside", 0, 8 * kSecond + 1, 0, 0, false},
                    SettleCase{"ExecutableModifiedJustInside", 0, 0, 8 * kSecond + 1, 0, false},
                    SettleCase{"ExecutableChangedJustInside", 0, 0, 0, 8 * kSecond + 1, false},
                    SettleCase{"TimesAfterTheComparison", 0, 0, 0, 60 * kSecond, false}),
    [](const testing::TestParamInfo<SettleCase>& param) { return param.param.name; });

// The second result, made only 1 s after the files changed, is too fresh to store. Remembering it
// also drops the Equal kept before, so recall finds nothing.
TEST(ComparisonMemo, AResultTooFreshToKeepForgetsTheOldOne) {
    test::FakeClock clock;
    ComparisonMemo memo(clock);
    memo.beginPass(true);
    memo.remember("/s", stampAt(kBase), "/e", stampAt(kBase), Match::Equal, at(kBase + 5 * kSecond));
    memo.remember("/s", stampAt(kBase), "/e", stampAt(kBase), Match::Different, at(kBase + kSecond));
    EXPECT_FALSE(memo.recall("/s", stampAt(kBase), "/e", stampAt(kBase)));
}

// Both pairs remembered in the first pass survive its end. The second pass recalls only /s1, so
// its endPass drops /s2: the third pass misses /s2 while /s1 still answers.
TEST(ComparisonMemo, APassForgetsThePairsItDidNotAskAbout) {
    test::FakeClock clock;
    ComparisonMemo memo(clock);
    const auto later = at(kBase + 5 * kSecond);
    memo.beginPass(true);
    memo.remember("/s1", stampAt(kBase), "/e1", stampAt(kBase), Match::Equal, later);
    memo.remember("/s2", stampAt(kBase), "/e2", stampAt(kBase), Match::Equal, later);
    memo.endPass();
    EXPECT_EQ(memo.size(), 2u);

    memo.beginPass(true);
    EXPECT_EQ(memo.recall("/s1", stampAt(kBase), "/e1", stampAt(kBase)), Match::Equal);
    memo.endPass();
    EXPECT_EQ(memo.size(), 1u);
    memo.beginPass(true);
    EXPECT_FALSE(memo.recall("/s2", stampAt(kBase), "/e2", stampAt(kBase)));
    EXPECT_EQ(memo.recall("/s1", stampAt(kBase), "/e1", stampAt(kBase)), Match::Equal);
}

} // namespace
} // namespace qv
