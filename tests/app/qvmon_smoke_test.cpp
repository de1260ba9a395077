// The qvmon program itself, copied into a program folder of its own, on the offscreen platform.

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string settingsFile() {
    return std::string(std::getenv("XDG_CONFIG_HOME")) +
           "/Quorvane/Quorvane - Free Realtime Application Monitor.conf";
}

TEST(Qvmon, StartsOnceMakesItsFilesAndSavesTheLevelWhenStopped) {
    qv::test::TempFolder folder;
    const std::string program = folder / "qvmon";
    std::filesystem::copy_file(QVMON_PATH, program);
    std::filesystem::remove(settingsFile());

    qv::test::ChildProcess first(program, {});
    // The list is complete once the first run's last entry is in it.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            return qv::test::readFile(folder / "trusted.txt").find("firefox-esr\r\n") != std::string::npos;
        },
        20s))
        << "no trusted list was made";
    EXPECT_EQ(qv::test::modeOf(folder / "cache"), 0700u);
    // The first run trusted the desktop session's programs, the session's service manager first.
    EXPECT_TRUE(qv::test::readFile(folder / "trusted.txt").starts_with("/usr/lib/systemd/systemd\r\n"));
    EXPECT_NE(qv::test::readFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/qvmon.desktop")
                  .find("\nExec=\"" + program + "\"\n"),
              std::string::npos);

    qv::test::ChildProcess second(program, {});
    const auto secondExit = second.waitForExit(20s);
    ASSERT_TRUE(secondExit.has_value()) << "a second start runs on";
    EXPECT_TRUE(WIFEXITED(*secondExit) && WEXITSTATUS(*secondExit) == 0);
    EXPECT_FALSE(first.waitForExit(0ms).has_value()) << "the first one ended too";

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const auto firstExit = first.waitForExit(20s);
    ASSERT_TRUE(firstExit.has_value()) << "SIGTERM did not end it";
    EXPECT_TRUE(WIFEXITED(*firstExit) && WEXITSTATUS(*firstExit) == 0);
    EXPECT_NE(qv::test::readFile(settingsFile()).find("[a]\ntype=high"), std::string::npos);
}

// A copy of qvmon in a program folder of its own, the settings holding `level` (none when empty).
std::string copyOfQvmon(const qv::test::TempFolder& folder, const std::string& level) {
    const std::string program = folder / "qvmon";
    std::filesystem::copy_file(QVMON_PATH, program);
    std::filesystem::remove(settingsFile());
    if (!level.empty()) {
        std::filesystem::create_directories(std::filesystem::path(settingsFile()).parent_path());
        qv::test::writeFile(settingsFile(), "[a]\ntype=" + level + "\n");
    }
    return program;
}

TEST(Qvmon, ASignalDuringStartUpWaitsUntilTheLevelIsSavedAndEndsWell) {
    struct Case {
        int signal;
        // Sent with the process started, or once start-up has taken the lock and goes on.
        bool atOnce;
        const char* stored; // before the start; empty for none
        const char* saved;
    };
    const Case cases[] = {{SIGTERM, true, "low", "low"},
                          {SIGHUP, true, "med", "med"},
                          {SIGTERM, true, "", "high"},
                          {SIGHUP, false, "low", "low"}};
    for (const Case& c : cases) {
        qv::test::TempFolder folder;
        const std::string program = copyOfQvmon(folder, c.stored);
        // Blocked until qvmon unblocks them, a signal sent at once arrives at the earliest moment it
        // can: when main() begins, before the application object, the first run and the first scan.
        qv::test::ChildOptions options;
        options.blockedSignals = {SIGTERM, SIGHUP};
        qv::test::ChildProcess child(program, {}, c.atOnce ? options : qv::test::ChildOptions());
        if (!c.atOnce) {
            ASSERT_TRUE(qv::test::waitUntil([&] { return qv::test::exists(folder / "qvmon.lock"); }, 20s));
        }
        ASSERT_EQ(::kill(child.pid(), c.signal), 0);
        const auto status = child.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << strsignal(c.signal) << " did not end it";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << strsignal(c.signal) << ": status " << *status;
        EXPECT_NE(qv::test::readFile(settingsFile()).find(std::string("[a]\ntype=") + c.saved + "\n"),
                  std::string::npos)
            << strsignal(c.signal) << ", " << c.stored << ": " << qv::test::readFile(settingsFile());
    }
}

TEST(Qvmon, SomethingInTheLocksPlaceIsSaidAndEndsWithAnError) {
    qv::test::TempFolder folder;
    const std::string program = copyOfQvmon(folder, "low");
    ASSERT_EQ(::mkdir((folder / "qvmon.lock").c_str(), 0700), 0);
    qv::test::ChildOptions options;
    options.errorFile = folder / "stderr.txt";
    qv::test::ChildProcess child(program, {}, options);
    const std::string said = "qvmon: Quorvane cannot start: something is in the place of its lock file " +
                             folder / "qvmon.lock" + ", and no running monitor answers for it.";
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return qv::test::readFile(options.errorFile).find(said) != std::string::npos; }, 20s))
        << qv::test::readFile(options.errorFile);
    // Its error box waits for the user; the end of the session closes it.
    EXPECT_FALSE(child.waitForExit(0ms).has_value()) << "ended before the box was closed";
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const auto status = child.waitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the box stays open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_FALSE(qv::test::exists(folder / "trusted.txt")) << "no first run";
    EXPECT_EQ(qv::test::readFile(settingsFile()), "[a]\ntype=low\n") << "not this monitor's to save";
}

} // namespace
