// The qvmon program itself on the offscreen platform: the build's, copied into a program folder of its
// own, or an installed one (see Qvmon below).

#include "platform/scoped_environment.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string settingsFile() {
    return std::string(std::getenv("XDG_CONFIG_HOME")) +
           "/Quorvane/Quorvane - Free Realtime Application Monitor.conf";
}

// The qvmon a test runs, with HOME and XDG_DATA_HOME in the test's folder. By default the build's,
// copied into the test's folder, which as its program folder is its data folder. When $QVMON_INSTALLED
// names an installed qvmon (.ci/run installs one into a temporary prefix), that one, run where the
// install put it; its data folder is then the per-user one, or its program folder while an installed
// copy still counts as a portable one, and what it leaves there goes with the test.
class Qvmon {
public:
    explicit Qvmon(const qv::test::TempFolder& folder)
        : m_home("HOME", folder / "home")
        , m_dataHome("XDG_DATA_HOME", folder / "home/.local/share") {
        std::filesystem::create_directories(folder / "home/.local/share");
        if (const char* installed = std::getenv("QVMON_INSTALLED");
            installed != nullptr && *installed != '\0') {
            m_program = installed;
            m_places = {folder / "home/.local/share/quorvane",
                        std::filesystem::path(m_program).parent_path().string()};
            m_leftovers = m_places.back();
        } else {
            m_program = folder / "qvmon";
            std::filesystem::copy_file(QVMON_PATH, m_program);
            m_places = {folder.path()};
        }
    }
    ~Qvmon() {
        if (m_leftovers.empty()) {
            return;
        }
        std::error_code ignored;
        for (const char* name : {"trusted.txt", "trustedb.txt", "cache", "qvmon.lock"}) {
            std::filesystem::remove_all(m_leftovers + "/" + name, ignored);
        }
    }
    Qvmon(const Qvmon&) = delete;
    Qvmon& operator=(const Qvmon&) = delete;

    const std::string& program() const { return m_program; }
    // Where it may keep its data.
    const std::vector<std::string>& places() const { return m_places; }
    // The place whose `name` passes `test`, if one does.
    std::optional<std::string> placeWhere(const std::string& name,
                                          const std::function<bool(const std::string&)>& test) const {
        for (const std::string& place : m_places) {
            if (test(place + "/" + name)) {
                return place;
            }
        }
        return std::nullopt;
    }

private:
    qv::test::ScopedEnvironment m_home;
    qv::test::ScopedEnvironment m_dataHome;
    std::string m_program;
    std::vector<std::string> m_places;
    std::string m_leftovers;
};

TEST(Qvmon, StartsOnceMakesItsFilesAndSavesTheLevelWhenStopped) {
    qv::test::TempFolder folder;
    const Qvmon qvmon(folder);
    const std::string& program = qvmon.program();
    std::filesystem::remove(settingsFile());

    qv::test::ChildProcess first(program, {});
    // The list is complete once the first run's last entry is in it.
    std::optional<std::string> data;
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            data = qvmon.placeWhere("trusted.txt", [](const std::string& path) {
                return qv::test::readFile(path).find("firefox-esr\r\n") != std::string::npos;
            });
            return data.has_value();
        },
        20s))
        << "no trusted list was made";
    const std::string dataFolder = *data;
    EXPECT_EQ(qv::test::modeOf(dataFolder + "/cache"), 0700u);
    // The first run trusted the desktop session's programs, the session's service manager first.
    EXPECT_TRUE(qv::test::readFile(dataFolder + "/trusted.txt").starts_with("/usr/lib/systemd/systemd\r\n"));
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

// The settings holding `level` (none when empty).
void storeLevel(const std::string& level) {
    std::filesystem::remove(settingsFile());
    if (!level.empty()) {
        std::filesystem::create_directories(std::filesystem::path(settingsFile()).parent_path());
        qv::test::writeFile(settingsFile(), "[a]\ntype=" + level + "\n");
    }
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
        const Qvmon qvmon(folder);
        const std::string& program = qvmon.program();
        storeLevel(c.stored);
        // Blocked until qvmon unblocks them, a signal sent at once arrives at the earliest moment it
        // can: when main() begins, before the application object, the first run and the first scan.
        qv::test::ChildOptions options;
        options.blockedSignals = {SIGTERM, SIGHUP};
        qv::test::ChildProcess child(program, {}, c.atOnce ? options : qv::test::ChildOptions());
        if (!c.atOnce) {
            ASSERT_TRUE(qv::test::waitUntil(
                [&] { return qvmon.placeWhere("qvmon.lock", qv::test::exists).has_value(); }, 20s));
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
    const Qvmon qvmon(folder);
    storeLevel("low");
    // In each place it may keep its data, so that it meets one wherever it looks.
    for (const std::string& place : qvmon.places()) {
        std::filesystem::create_directories(place);
        ASSERT_EQ(::mkdir((place + "/qvmon.lock").c_str(), 0700), 0) << place;
    }
    qv::test::ChildOptions options;
    options.errorFile = folder / "stderr.txt";
    qv::test::ChildProcess child(qvmon.program(), {}, options);
    const auto said = [](const std::string& lock) {
        return "qvmon: Quorvane cannot start: something is in the place of its lock file " + lock +
               ", and no running monitor answers for it.";
    };
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            return qvmon
                .placeWhere("qvmon.lock",
                            [&](const std::string& lock) {
                                return qv::test::readFile(options.errorFile).find(said(lock)) !=
                                       std::string::npos;
                            })
                .has_value();
        },
        20s))
        << qv::test::readFile(options.errorFile);
    // Its error box waits for the user; the end of the session closes it.
    EXPECT_FALSE(child.waitForExit(0ms).has_value()) << "ended before the box was closed";
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const auto status = child.waitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the box stays open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_FALSE(qvmon.placeWhere("trusted.txt", qv::test::exists)) << "no first run";
    EXPECT_EQ(qv::test::readFile(settingsFile()), "[a]\ntype=low\n") << "not this monitor's to save";
}

} // namespace
