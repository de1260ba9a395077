#include "snapshot/path_flavour.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The source is taken by reference and is both rewritten and returned; text without the find
// string comes back unchanged.
TEST(ReplaceFromRight, ReplacesRightmostFirstAndLeavesTheSourceHoldingTheResult) {
    std::string source = "a\\b\\c";
    EXPECT_EQ(replaceFromRight(source, "\\", "_"), "a_b_c");
    EXPECT_EQ(source, "a_b_c");

    std::string untouched = "notepad.exe";
    EXPECT_EQ(replaceFromRight(untouched, "\\", "_"), "notepad.exe");
    EXPECT_EQ(untouched, "notepad.exe");
}

// The cap counts replacements: of 60 backslashes only the rightmost 50 become underscores, so 10
// stay on the left.
TEST(ReplaceFromRight, ReplacesAtMostFiftyOccurrences) {
    std::string source(60, '\\');
    const std::string result = replaceFromRight(source, "\\", "_");
    EXPECT_EQ(result, std::string(10, '\\') + std::string(50, '_'));
}

TEST(ReplaceFromRight, TakesTheRightmostOccurrenceStillPresentInEachPass) {
    // The replacement holds the find text: every pass finds its own last replacement again.
    std::string source = "a:b";
    // Each pass turns one ':' into "::", a net gain of one, so 50 passes grow the single colon to
    // 51.
    EXPECT_EQ(replaceFromRight(source, ":", "::"), "a" + std::string(51, ':') + "b");
}

// One row per input path, with the expected normalisePath result and the expected snapshotName.
struct WindowsCase {
    const char* path;
    const char* normalised;
    const char* name;
};

class WindowsNaming : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsNaming, NormalisesAndNamesAsTheWorkedExamples) {
    // The cases expect a leading "\systemroot" in any case to become this folder, while the rest
    // of the path keeps its own case.
    const WindowsFlavour flavour("C:\\WINDOWS\\");
    const WindowsCase& c = GetParam();
    EXPECT_EQ(flavour.normalisePath(c.path), c.normalised);
    EXPECT_EQ(flavour.snapshotName(c.path), c.name);
    // snapshotPath joins the root, "cache" and the name with backslashes.
    EXPECT_EQ(flavour.snapshotPath("D:\\Tools\\Quorvane", c.path),
              std::string("D:\\Tools\\Quorvane\\cache\\") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, WindowsNaming,
    testing::Values(
        WindowsCase{"c:\\windows\\system32\\svchost.exe", "c:\\windows\\system32\\svchost.exe",
                    "c__windows_system32_svchost.exe.dat"},
        WindowsCase{"\\??\\c:\\windows\\system32\\winlogon.exe", "c:\\windows\\system32\\winlogon.exe",
                    "c__windows_system32_winlogon.exe.dat"},
        WindowsCase{"\\systemroot\\system32\\smss.exe", "C:\\WINDOWS\\system32\\smss.exe",
                    "C__WINDOWS_system32_smss.exe.dat"},
        WindowsCase{"\\SystemRoot\\System32\\smss.exe", "C:\\WINDOWS\\System32\\smss.exe",
                    "C__WINDOWS_System32_smss.exe.dat"},
        WindowsCase{"\\\\?\\d:\\tools\\x.exe", "d:\\tools\\x.exe", "d__tools_x.exe.dat"},
        WindowsCase{"c:\\program files\\internet explorer\\iexplore.exe",
                    "c:\\program files\\internet explorer\\iexplore.exe",
                    "c__program files_internet explorer_iexplore.exe.dat"},
        WindowsCase{"C:\\WINDOWS\\system32\\dllhost.exe", "C:\\WINDOWS\\system32\\dllhost.exe",
                    "C__WINDOWS_system32_dllhost.exe.dat"},
        WindowsCase{"notepad.exe", "notepad.exe", "notepad.exe.dat"},
        WindowsCase{"c:\\dir\\", "c:\\dir\\", "c__dir_.dat"},
        // Prefixes count only at the very start, and the four-character ones only in this case.
        WindowsCase{"c:\\a\\??\\b.exe", "c:\\a\\??\\b.exe", "c__a_??_b.exe.dat"},
        WindowsCase{"c:\\x\\systemroot\\y.exe", "c:\\x\\systemroot\\y.exe", "c__x_systemroot_y.exe.dat"},
        WindowsCase{"\\?? \\c:\\y.exe", "\\?? \\c:\\y.exe", "_?? _c__y.exe.dat"}));

TEST(WindowsNaming, SystemRootIsExpandedAfterTheFourCharacterPrefixIsDropped) {
    const WindowsFlavour flavour("C:\\WINDOWS\\");
    EXPECT_EQ(flavour.normalisePath("\\??\\\\systemroot\\system32\\smss.exe"),
              "C:\\WINDOWS\\system32\\smss.exe");
}

// The Windows mapping is not one to one: '_' and '\' both end as '_', so these two paths collide.
TEST(WindowsNaming, PathsThatDifferOnlyBySeparatorsShareOneName) {
    const WindowsFlavour flavour("C:\\WINDOWS\\");
    EXPECT_EQ(flavour.snapshotName("c:\\a_b\\x.exe"), "c__a_b_x.exe.dat");
    EXPECT_EQ(flavour.snapshotName("c:\\a\\b\\x.exe"), "c__a_b_x.exe.dat");
}

// snapshotName keeps case, so the two names differ, but passing the upper-case name through
// identity yields the lower-case one, and comparing through identity treats them as the same.
TEST(WindowsNaming, CaseVariantsOfOnePathNameTheSameSnapshotWithoutRegardToCase) {
    const WindowsFlavour flavour("C:\\WINDOWS\\");
    const std::string upper = flavour.snapshotName("C:\\WINDOWS\\system32\\calc.exe");
    const std::string lower = flavour.snapshotName("c:\\windows\\system32\\calc.exe");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(flavour.identity(upper), lower);
}

// trimmed strips spaces only, so the tab inside survives, and an all-space input becomes empty.
// Windows lines do not end at a bare LF.
TEST(WindowsIdentity, LowercasesAndTrimsOnlySpaces) {
    const WindowsFlavour flavour("C:\\WINDOWS\\");
    EXPECT_EQ(flavour.identity("C:\\Windows\\NOTEPAD.EXE"), "c:\\windows\\notepad.exe");
    EXPECT_EQ(flavour.trimmed("  c:\\x.exe \t "), "c:\\x.exe \t");
    EXPECT_EQ(flavour.trimmed("   "), "");
    EXPECT_FALSE(flavour.lfEndsLine());
}

// Under Posix, identity, trimmed and normalisePath all return the path unchanged, and LF ends a
// line.
TEST(PosixIdentity, KeepsThePathAsItIs) {
    const PosixFlavour flavour;
    EXPECT_EQ(flavour.identity("/opt/Tool/RUN "), "/opt/Tool/RUN ");
    EXPECT_EQ(flavour.trimmed(" /x/a "), " /x/a ");
    EXPECT_EQ(flavour.normalisePath("\\??\\c:\\x"), "\\??\\c:\\x");
    EXPECT_TRUE(flavour.lfEndsLine());
}

struct PosixCase {
    std::string path;
    std::string name;
};

class PosixNaming : public testing::TestWithParam<PosixCase> {};

// '/' becomes '_', '_' becomes "%5F" and '%' becomes "%25"; every other byte is kept, including
// backslash, colon, spaces, case and non-ASCII bytes.
TEST_P(PosixNaming, MapsOneToOneIntoAFlatFolder) {
    const PosixFlavour flavour;
    EXPECT_EQ(flavour.snapshotName(GetParam().path), GetParam().name);
    EXPECT_EQ(flavour.snapshotPath("/home/u/.local/share/quorvane", GetParam().path),
              "/home/u/.local/share/quorvane/cache/" + GetParam().name);
}

// Escaping '%' is what keeps "/a%5Fb/x" (giving "_a%255Fb_x.dat") apart from "/a_b/x" (giving
// "_a%5Fb_x.dat").
INSTANTIATE_TEST_SUITE_P(
    Names, PosixNaming,
    testing::Values(PosixCase{"/usr/bin/x_y", "_usr_bin_x%5Fy.dat"},
                    PosixCase{"/usr/bin/bash", "_usr_bin_bash.dat"},
                    // The two paths that would share a name under the Windows rules stay apart.
                    PosixCase{"/a_b/x", "_a%5Fb_x.dat"}, PosixCase{"/a/b/x", "_a_b_x.dat"},
                    PosixCase{"/a%5Fb/x", "_a%255Fb_x.dat"},
                    PosixCase{"/opt/100%/run", "_opt_100%25_run.dat"},
                    PosixCase{"/opt/My App/run ", "_opt_My App_run .dat"},
                    PosixCase{"/opt/Tool", "_opt_Tool.dat"}, PosixCase{"/opt/tool", "_opt_tool.dat"},
                    PosixCase{std::string("/x/\xff\x01\\:.exe"), std::string("_x_\xff\x01\\:.exe.dat")}));

TEST(PosixNaming, LongNamesKeepTwoHundredBytesAndAHashOfTheWholePath) {
    const PosixFlavour flavour;
    // 251 bytes of name and ".dat" make 255: the longest name kept whole.
    const std::string fits = "/" + std::string(250, 'a');
    EXPECT_EQ(flavour.snapshotName(fits), "_" + std::string(250, 'a') + ".dat");

    const std::string tooLong = "/" + std::string(251, 'a');
    const std::string name = flavour.snapshotName(tooLong);
    // 200 bytes of name, '~', 16 hash characters and ".dat" make 221.
    ASSERT_EQ(name.size(), 200u + 1 + 16 + 4);
    EXPECT_EQ(name.substr(0, 200), "_" + std::string(199, 'a'));
    EXPECT_EQ(name[200], '~');
    // The hash is written as lower-case hex digits only.
    EXPECT_EQ(name.substr(201, 16).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(name.ends_with(".dat"));

    // Paths that share their first 200 bytes of name still get names of their own, stable between calls.
    const std::string other = "/" + std::string(250, 'a') + "b";
    // The two paths differ only after byte 200, past the cut, so their names differ only through
    // the hash of the whole path.
    EXPECT_NE(flavour.snapshotName(other), name);
    EXPECT_EQ(flavour.snapshotName(tooLong), name);

    // Escapes count towards the length: 100 underscores become 300 bytes.
    EXPECT_EQ(flavour.snapshotName("/" + std::string(100, '_')).size(), 221u);
}

TEST(PosixNaming, LongNameHashIsStableAcrossBuilds) {
    // Stored snapshot names depend on it; a changed hash would orphan every long-named snapshot. The
    // figure is 64-bit FNV-1a of the path's bytes.
    const PosixFlavour flavour;
    // Only the part from byte 200 onwards is compared: the '~', the hash and ".dat".
    EXPECT_EQ(flavour.snapshotName("/" + std::string(300, 'x')).substr(200), "~cfa5c7ebdcf3307e.dat");
}

} // namespace
} // namespace qv
