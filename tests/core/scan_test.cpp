#include "scan/scan.h"
#include "support/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A scan over fake processes whose executables are real files in a temporary program folder.
class ScanTest : public testing::Test, public test::ProgramFolder {
protected:
    explicit ScanTest(std::unique_ptr<PathFlavour> pathFlavour = std::make_unique<PosixFlavour>())
        : ProgramFolder(std::move(pathFlavour)) {
        setList("");
    }

    std::string trustedProgram(const std::string& name, std::string_view contents = "program bytes") {
        const std::string path = program(name, contents);
        list.trust(path);
        return path;
    }

    std::vector<std::pair<ProcessId, RowIcon>> icons() const {
        std::vector<std::pair<ProcessId, RowIcon>> icons;
        for (const ProcessRow& row : result->rows) {
            icons.emplace_back(row.id, row.icon);
        }
        return icons;
    }

    // Scans, keeping what it found; false when the processes could not be listed.
    bool scan(ScanKind kind = ScanKind::Routine) {
        result = scanner.scan(kind);
        return result.has_value();
    }

    test::FakeProcesses processes;
    std::string ownPath = folder / "qvmon";
    Scanner scanner{processes, list, snapshots, *flavour, ownPath};
    std::optional<ScanResult> result;
};

using Paths = std::vector<std::string>;

using Icons = std::vector<std::pair<ProcessId, RowIcon>>;

TEST_F(ScanTest, RowsCarryKeyNameIdPathAndStateInTheOrderOfTheIds) {
    const std::string good = trustedProgram("good");
    const std::string stranger = program("stranger");
    processes.add(508, good);
    processes.add(12, stranger);
    ASSERT_TRUE(scan());

    ASSERT_EQ(result->rows.size(), 2u);
    EXPECT_EQ(result->rows[0].key(), "P508");
    EXPECT_EQ(result->rows[0].image.name, "good");
    EXPECT_EQ(result->rows[0].image.path, good);
    EXPECT_EQ(result->rows[0].icon, RowIcon::Trusted);
    EXPECT_EQ(result->rows[1].key(), "P12");
    EXPECT_EQ(result->rows[1].icon, RowIcon::Unknown);
    EXPECT_EQ(result->unknown, Paths{stranger});
    EXPECT_TRUE(result->changed.empty());
}

TEST_F(ScanTest, ReservedIdsAndProcessesThatCannotBeOpenedGetNoRow) {
    const std::string stranger = program("stranger");
    processes.add(0, stranger);
    processes.add(2, stranger);
    processes.addUnopenable(3);
    processes.add(4, stranger);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{4, RowIcon::Unknown}}));
    EXPECT_EQ(result->unknown, Paths{stranger});
}

TEST_F(ScanTest, ChangedProgramsAreListedInTheOrderOfTheirRows) {
    const std::string first = trustedProgram("first");
    const std::string second = trustedProgram("second");
    const std::string fine = trustedProgram("fine");
    test::writeFile(first, "patched");
    ASSERT_EQ(::unlink(snapshots.snapshotPath(second).c_str()), 0);
    processes.add(10, first);
    processes.add(11, fine);
    processes.add(12, second);
    ASSERT_TRUE(scan());

    EXPECT_EQ(icons(), (Icons{{10, RowIcon::Changed}, {11, RowIcon::Trusted}, {12, RowIcon::Changed}}));
    EXPECT_EQ(result->changed, (Paths{first, second}));
    EXPECT_TRUE(result->unknown.empty());
}

TEST_F(ScanTest, AProgramIsListedOnceForEachProcessThatRunsIt) {
    const std::string stranger = program("stranger");
    const std::string other = program("other");
    processes.add(20, stranger);
    processes.add(21, other);
    processes.add(22, stranger);
    ASSERT_TRUE(scan());
    EXPECT_EQ(result->unknown, (Paths{stranger, other, stranger}));
}

TEST_F(ScanTest, TheMonitorItselfIsExemptOnlyWhileItIsNotListed) {
    test::writeFile(ownPath, "monitor");
    processes.add(30, ownPath);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{30, RowIcon::Trusted}}));
    EXPECT_TRUE(result->unknown.empty());

    // Once listed it is classified like any other program.
    list.trust(ownPath);
    test::writeFile(ownPath, "monitor, changed");
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{30, RowIcon::Changed}}));

    // A copy under another name is just another program.
    processes.add(31, program("qvmon-copy", "monitor"));
    ASSERT_TRUE(scan());
    EXPECT_EQ(result->rows[1].icon, RowIcon::Unknown);
}

TEST_F(ScanTest, AFailedListingFindsNothing) {
    processes.add(40, program("stranger"));
    processes.listingFails = true;
    EXPECT_FALSE(scan());
}

TEST_F(ScanTest, EachScanStartsFromNothing) {
    const std::string stranger = program("stranger");
    processes.add(50, stranger);
    ASSERT_TRUE(scan());
    list.trust(stranger);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{50, RowIcon::Trusted}}));
    EXPECT_TRUE(result->unknown.empty());
}

TEST_F(ScanTest, WithoutAListEveryProgramIsUnknown) {
    const std::string app = trustedProgram("app");
    ASSERT_EQ(::unlink(listPath().c_str()), 0);
    processes.add(60, app);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{60, RowIcon::Unknown}}));
}

TEST_F(ScanTest, PathsAreMatchedExactly) {
    const std::string app = trustedProgram("tool");
    const std::string upper = program("TOOL");
    processes.add(70, upper);
    processes.add(71, app);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{70, RowIcon::Unknown}, {71, RowIcon::Trusted}}));
}

TEST_F(ScanTest, TheListIsReadOncePerScan) {
    const std::string app = trustedProgram("app");
    for (ProcessId id = 100; id < 150; ++id) {
        processes.add(id, id % 2 == 0 ? app : program("other"));
    }
    files.opened.clear();
    ASSERT_TRUE(scan());
    EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), listPath()), 1);
}

TEST_F(ScanTest, AProcessThatEndsWhileItIsScannedGetsNoRow) {
    const std::string leaving = trustedProgram("leaving");
    const std::string staying = trustedProgram("staying");
    processes.add(80, leaving);
    processes.add(81, staying);
    // Both files are gone (an uninstall); process 80 ends right after it was listed.
    ASSERT_EQ(::unlink(leaving.c_str()), 0);
    ASSERT_EQ(::unlink(staying.c_str()), 0);
    processes.afterImage = [&](ProcessId id) {
        if (id == 80) {
            processes.remove(80);
        }
    };
    ASSERT_TRUE(scan());
    // The one still running has lost its file: that is a change.
    EXPECT_EQ(icons(), (Icons{{81, RowIcon::Changed}}));
    EXPECT_EQ(result->changed, Paths{staying});
}

TEST_F(ScanTest, TheFileAProcessRunsDecidesItsVerdictNotTheFileAtItsPath) {
    const std::string tool = trustedProgram("tool", "trusted bytes");
    // What each process runs, as its running file shows it; the file at the path stays the trusted one.
    const std::string other = program("other bytes", "other bytes");
    const std::string same = program("trusted copy", "trusted bytes");
    processes.add(60, tool, {}, other); // other bytes copied over it, started, the first file put back
    processes.add(61, tool, {}, same);  // the trusted bytes, though no longer under the path
    processes.add(62, tool, {}, folder / "bin/gone"); // its running file cannot be read
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{60, RowIcon::Changed}, {61, RowIcon::Trusted}, {62, RowIcon::Changed}}));
    EXPECT_EQ(result->changed, (Paths{tool, tool}));

    // Upgraded in place: what runs is judged by what it runs, the next start by the new file.
    test::writeFile(tool, "upgraded bytes");
    processes.remove(60);
    processes.remove(62);
    processes.add(63, tool);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{61, RowIcon::Trusted}, {63, RowIcon::Changed}}));
}

TEST_F(ScanTest, AContainersProgramIsJudgedApartFromThisSystemsOfTheSamePath) {
    // This system's tool, trusted; a container runs its own file at the same path.
    const std::string tool = trustedProgram("tool", "our bytes");
    real.makeFolder(folder / ("root" + folder.path() + "/bin"), 0755);
    const std::string theirs = folder / ("root" + tool);
    test::writeFile(theirs, "their bytes");
    processes.add(90, tool, folder / "root");
    processes.add(91, tool);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{90, RowIcon::Unknown}, {91, RowIcon::Trusted}}));
    EXPECT_EQ(result->unknown, Paths{"container:" + tool});
    EXPECT_EQ(result->rows[0].entry, "container:" + tool);

    // Trusted under its own entry, it is compared with its own copy; this system's stays as it was.
    list.trust("container:" + tool, theirs);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{90, RowIcon::Trusted}, {91, RowIcon::Trusted}}));
    test::writeFile(theirs, "their bytes, altered");
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{90, RowIcon::Changed}, {91, RowIcon::Trusted}}));
    EXPECT_EQ(result->changed, Paths{"container:" + tool});

    // A sandbox that runs this system's own file runs this system's program.
    processes.add(92, tool, folder / "sandbox", tool);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons().back(), std::make_pair(ProcessId{92}, RowIcon::Trusted));
}

TEST_F(ScanTest, AProcessThatHidesItsFileIsJudgedByWhatWasTakenAtItsExecElseByItsWord) {
    // The "bin" folder stands for the system's: its files are the test user's, which stands for the
    // system's owner; one that others may write is not the owner's alone.
    scanner.trustSystemProgramsOnTheirWord({{folder / "bin"}, ::getuid()}, files);
    const std::string kept = trustedProgram("kept");
    const std::string keptUnlisted = program("kept-unlisted");
    const std::string writable = program("writable", "program bytes", 0775);
    list.trust(writable);
    const std::string taken = trustedProgram("taken");
    const std::string otherBytes = program("other", "other bytes");

    processes.addHidden(10, kept, ImageSource::OwnWord);
    processes.addHidden(11, keptUnlisted, ImageSource::OwnWord);
    processes.addHidden(12, writable, ImageSource::OwnWord);
    // Its word does not fit its name: nothing it says is taken.
    processes.addHidden(13, kept, ImageSource::NoWord);
    // What was taken at its exec is compared, whatever its path holds now.
    processes.addHidden(14, taken, ImageSource::TakenAtExec, taken);
    processes.addHidden(15, taken, ImageSource::TakenAtExec, otherBytes);
    // Naming itself after the monitor earns nothing.
    processes.addHidden(16, ownPath, ImageSource::OwnWord);
    ASSERT_TRUE(scan());

    EXPECT_EQ(icons(), (Icons{{10, RowIcon::Trusted},
                              {11, RowIcon::Unknown},
                              {12, RowIcon::Unknown},
                              {13, RowIcon::Unknown},
                              {14, RowIcon::Trusted},
                              {15, RowIcon::Changed},
                              {16, RowIcon::Unknown}}));
    EXPECT_EQ(result->unknown, (Paths{keptUnlisted, writable, kept, ownPath}));
    EXPECT_EQ(result->changed, (Paths{taken}));
}

TEST_F(ScanTest, WithoutTheSystemsRuleAProcessThatHidesItsFileIsNeverTakenAtItsWord) {
    const std::string kept = trustedProgram("kept");
    processes.addHidden(10, kept, ImageSource::OwnWord);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{10, RowIcon::Unknown}}));
}

TEST_F(ScanTest, ProgramsThatRanAndEndedUnseenAreToldOnceAndGetNoRow) {
    const std::string good = trustedProgram("good");
    const std::string stranger = program("stranger");
    const std::string other = program("other", "other bytes");
    const std::string running = program("running");
    const std::string shown = program("shown");
    processes.add(20, running);
    processes.add(21, shown);
    processes.setTake(21, 5);

    processes.addEnded(30, stranger, stranger, 1);
    processes.addEnded(31, good, good, 2);
    // The file it ran differs from the snapshot, whatever its path holds.
    processes.addEnded(32, good, other, 3);
    processes.addEnded(33, stranger, stranger, 4);
    // A row shows this take of it, and one of that program runs: each is told by its row.
    processes.addEnded(21, shown, shown, 5);
    processes.addEnded(34, running, running, 6);
    ASSERT_TRUE(scan());

    EXPECT_EQ(icons(), (Icons{{20, RowIcon::Unknown}, {21, RowIcon::Unknown}}));
    EXPECT_EQ(result->unknown, (Paths{running, shown}));
    EXPECT_EQ(result->ended,
              (std::vector<EndedRun>{{30, stranger, RowIcon::Unknown}, {32, good, RowIcon::Changed}}));
}

TEST_F(ScanTest, ATakeShownInARowIsNotToldWhenItEndsLater) {
    const std::string stranger = program("stranger");
    processes.add(20, stranger);
    processes.setTake(20, 9);
    ASSERT_TRUE(scan());
    EXPECT_TRUE(result->ended.empty());

    processes.remove(20);
    processes.addEnded(20, stranger, stranger, 9);
    processes.addEnded(22, stranger, stranger, 10);
    ASSERT_TRUE(scan());
    EXPECT_EQ(result->ended, (std::vector<EndedRun>{{22, stranger, RowIcon::Unknown}}));
}

TEST_F(ScanTest, RememberedComparisonsSkipUnchangedFilesAndStillSeeChanges) {
    test::FakeClock clock;
    clock.time = std::chrono::system_clock::now() + 10s;
    scanner.rememberComparisons(clock);
    const std::string app = trustedProgram("app", std::string(50'000, 'a'));
    for (ProcessId id = 200; id < 210; ++id) {
        processes.add(id, app);
    }

    ASSERT_TRUE(scan());
    const std::size_t afterFirst = files.bytesRead;
    EXPECT_GE(afterFirst, 100'000u);
    EXPECT_LT(afterFirst, 200'000u) << "the other nine instances take over the first comparison";
    ASSERT_TRUE(scan(ScanKind::Routine));
    EXPECT_LT(files.bytesRead - afterFirst, 1000u) << "only the list is read again";
    EXPECT_TRUE(result->changed.empty());

    const std::size_t beforeFallback = files.bytesRead;
    ASSERT_TRUE(scan(ScanKind::Fallback));
    EXPECT_GE(files.bytesRead - beforeFallback, 10u * 100'000u) << "every instance compared in full";

    test::writeFile(app, std::string(50'000, 'b'));
    ASSERT_TRUE(scan(ScanKind::Routine));
    EXPECT_FALSE(result->changed.empty());
    EXPECT_EQ(result->rows[0].icon, RowIcon::Changed);
}

class WindowsScanTest : public ScanTest {
protected:
    WindowsScanTest()
        : ScanTest(test::windowsFlavour()) {}
};

TEST_F(WindowsScanTest, TheLowercasePathIsLookedUpAndPrefixedFormsStandAsTheyAre) {
    setList("c:\\windows\\system32\\svchost.exe\r\n"
            "C:\\WINDOWS\\explorer.exe\r\n"
            "\\??\\c:\\windows\\system32\\winlogon.exe\r\n");
    processes.add(4, "C:\\WINDOWS\\System32\\svchost.exe");
    processes.add(5, "C:\\WINDOWS\\explorer.exe");
    processes.add(6, "\\??\\C:\\WINDOWS\\system32\\winlogon.exe");
    processes.add(7, "C:\\WINDOWS\\system32\\winlogon.exe");
    ASSERT_TRUE(scan());
    // Listed paths are compared with their snapshots, which do not exist here: changed. A line in
    // capitals matches nothing: unknown.
    EXPECT_EQ(
        icons(),
        (Icons{{4, RowIcon::Changed}, {5, RowIcon::Unknown}, {6, RowIcon::Changed}, {7, RowIcon::Unknown}}));
    EXPECT_EQ(result->changed,
              (Paths{"C:\\WINDOWS\\System32\\svchost.exe", "\\??\\C:\\WINDOWS\\system32\\winlogon.exe"}));
}

TEST_F(WindowsScanTest, TheMonitorIsRecognisedWithoutRegardToCase) {
    processes.add(8, ownPath + "X");
    std::string shouted = ownPath;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    processes.add(9, shouted);
    ASSERT_TRUE(scan());
    EXPECT_EQ(icons(), (Icons{{8, RowIcon::Unknown}, {9, RowIcon::Trusted}}));
}

} // namespace
} // namespace qv
