#include "support/program_folder.h"
#include "trust/first_run.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace qv {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    return splitListLines(text, false).lines;
}

class WindowsFirstRunTest : public testing::Test, public test::ProgramFolder {
protected:
    WindowsFirstRunTest()
        : ProgramFolder(test::windowsFlavour()) {}

    FirstRun firstRun =
        windowsFirstRun("C:\\WINDOWS\\", "C:\\WINDOWS\\system32\\", programFilesOf("C:\\WINDOWS\\"));
    test::FakeLauncher launcher;
};

TEST_F(WindowsFirstRunTest, WritesTheThirtyThreeEntriesInOrderInLowercase) {
    EXPECT_EQ(programFilesOf("C:\\WINDOWS\\"), "C:\\Program Files\\");
    ASSERT_FALSE(createtrusted(firstRun, list, launcher).listError);
    const std::vector<std::string> lines = linesOf(listText());
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "c:\\windows\\system32\\dllhost.exe");
    EXPECT_EQ(lines[1], "c:\\windows\\system32\\cidaemon.exe");
    EXPECT_EQ(lines[9], "c:\\windows\\explorer.exe");
    EXPECT_EQ(lines[10], "c:\\windows\\system32\\winlogon.exe");
    EXPECT_EQ(lines[11], "\\??\\c:\\windows\\system32\\winlogon.exe");
    EXPECT_EQ(lines[26], "c:\\windows\\system32\\logon.scr");
    EXPECT_EQ(lines[27], "c:\\windows\\system32\\smss.exe");
    EXPECT_EQ(lines[28], "c:\\program files\\internet explorer\\iexplore.exe");
    EXPECT_EQ(lines[31], "c:\\program files\\windows nt\\accessories\\wordpad.exe");
    EXPECT_EQ(lines[32], "\\systemroot\\system32\\smss.exe");
    for (const std::string& line : lines) {
        EXPECT_EQ(line, flavour->identity(line)) << "lowercase";
    }
}

TEST_F(WindowsFirstRunTest, StartsTheFirewallCommandsFirstAndSnapshotsEachPairOnce) {
    ASSERT_FALSE(createtrusted(firstRun, list, launcher).listError);
    EXPECT_EQ(launcher.startedHidden,
              (std::vector<std::vector<std::string>>{{"netsh", "firewall", "set", "opmode", "enable"},
                                                     {"netsh", "firewall", "reset"}}));
    ASSERT_EQ(files.copies.size(), 33u);
    // Snapshots are asked for with the paths as built, in the folders' own letter case.
    EXPECT_EQ(files.copies[0].first, "C:\\WINDOWS\\system32\\dllhost.exe");
    const auto name = [&](std::size_t entry) { return flavour->identity(files.copies[entry].second); };
    EXPECT_EQ(name(10), name(11)) << "winlogon and its \\??\\ form share one snapshot";
    EXPECT_EQ(name(27), name(32)) << "smss and its \\systemroot\\ form share one snapshot";
    EXPECT_NE(name(0), name(1));
}

TEST_F(WindowsFirstRunTest, TheListIsWrittenInOneWriteWholeOrNotAtAll) {
    std::vector<std::string> writes;
    files.onWrite = [&](const std::string& name) { writes.push_back(name); };
    files.failing = {"append"};
    const SeedOutcome outcome = createtrusted(firstRun, list, launcher);
    EXPECT_EQ(outcome.listError, std::errc::no_space_on_device);
    EXPECT_FALSE(test::exists(listPath())) << "no part of a list, so the next start seeds again";
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "append"), 1);
    EXPECT_EQ(writes.back(), "append") << "the snapshots come first";
    EXPECT_FALSE(seedingNote(outcome)) << "the failure has its own box";
}

class PosixFirstRunTest : public testing::Test, public test::ProgramFolder {
protected:
    test::FakeLauncher launcher;
};

TEST_F(PosixFirstRunTest, TrustsTheDesktopSessionsProgramsWithTheSnapshotsThatCanBeTaken) {
    const FirstRun firstRun = posixFirstRun();
    EXPECT_TRUE(firstRun.firewallCommands.empty());
    EXPECT_GE(firstRun.entries.size(), 30u);
    ASSERT_FALSE(createtrusted(firstRun, list, launcher).listError);
    EXPECT_TRUE(launcher.startedHidden.empty());
    EXPECT_EQ(splitListLines(listText(), true).lines, firstRun.entries) << "as given, in order";
    for (const std::string& entry : firstRun.entries) {
        EXPECT_EQ(entry.front(), '/') << entry;
        // Programs this machine lacks still get their line; only those present get a snapshot.
        EXPECT_EQ(test::exists(snapshots.snapshotPath(entry)), real.isRegularFile(entry)) << entry;
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(PosixFirstRunTest, ProgramsThatCannotBeCopiedAreListedAndNamedAfterwards) {
    const std::string present = program("present");
    const std::string folderInTheWay = folder / "bin/folder";
    real.makeFolder(folderInTheWay, 0755);
    FirstRun firstRun;
    firstRun.entries = {present, folder / "bin/missing", folderInTheWay};
    const SeedOutcome outcome = createtrusted(firstRun, list, launcher);
    ASSERT_FALSE(outcome.listError);
    EXPECT_EQ(splitListLines(listText(), true).lines, firstRun.entries);
    EXPECT_EQ(outcome.notCopied, std::vector<std::string>{folderInTheWay})
        << "a missing program is no failure";
    EXPECT_EQ(seedingNote(outcome),
              "Trusted list created, but no trusted copy could be taken of these programs, "
              "which read as changed when they run: " +
                  folderInTheWay);
}

} // namespace
} // namespace qv
