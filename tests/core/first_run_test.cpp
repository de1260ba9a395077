#include "support/program_folder.h"
#include "trust/first_run.h"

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
    ASSERT_FALSE(createtrusted(firstRun, list, launcher));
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
    ASSERT_FALSE(createtrusted(firstRun, list, launcher));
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

TEST_F(WindowsFirstRunTest, AFailureAtEntryTwentyLeavesNineteenLinesAndStops) {
    files.appendsBeforeFailure = 19;
    const std::error_code error = createtrusted(firstRun, list, launcher);
    EXPECT_EQ(error, std::errc::no_space_on_device);
    EXPECT_EQ(linesOf(listText()).size(), 19u);
    EXPECT_EQ(files.copies.size(), 19u) << "no snapshot for the entry that failed or any after it";
}

class PosixFirstRunTest : public testing::Test, public test::ProgramFolder {
protected:
    test::FakeLauncher launcher;
};

TEST_F(PosixFirstRunTest, TrustsTheDesktopSessionsProgramsWithTheSnapshotsThatCanBeTaken) {
    const FirstRun firstRun = posixFirstRun();
    EXPECT_TRUE(firstRun.firewallCommands.empty());
    EXPECT_GE(firstRun.entries.size(), 30u);
    ASSERT_FALSE(createtrusted(firstRun, list, launcher));
    EXPECT_TRUE(launcher.startedHidden.empty());
    EXPECT_EQ(splitListLines(listText(), true).lines, firstRun.entries) << "as given, in order";
    for (const std::string& entry : firstRun.entries) {
        EXPECT_EQ(entry.front(), '/') << entry;
        // Programs this machine lacks still get their line; only those present get a snapshot.
        EXPECT_EQ(test::exists(snapshots.signPath(entry)), real.isRegularFile(entry)) << entry;
    }
}

} // namespace
} // namespace qv
