// qvmon in a Wayland session without X, on a headless compositor where one is installed.

#include "platform/linux/data_folder.h"
#include "platform/scoped_environment.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The path of `name` in PATH, or nothing.
std::optional<std::string> installed(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::string_view folder = folders.substr(0, folders.find(':'));
        const std::string candidate = std::string(folder) + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
    }
    return std::nullopt;
}

// A compositor on its headless back end, its socket in an XDG_RUNTIME_DIR of the test's own.
class WaylandSession : public testing::Test {
protected:
    void SetUp() override {
        const std::string runtime = m_folder / "runtime";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        m_runtime.emplace("XDG_RUNTIME_DIR", runtime);
        if (const auto weston = installed("weston")) {
            m_socket = "qv-weston";
            m_compositor = std::make_unique<qv::test::ChildProcess>(
                *weston,
                std::vector<std::string>{"--backend=headless-backend.so", "--socket=" + m_socket,
                                         "--idle-time=0"},
                compositorLog());
        } else if (const auto sway = installed("sway")) {
            // sway names its socket itself: the one that shows in the empty folder.
            const qv::test::ScopedEnvironment backends("WLR_BACKENDS", "headless");
            const qv::test::ScopedEnvironment renderer("WLR_RENDERER", "pixman");
            m_compositor = std::make_unique<qv::test::ChildProcess>(
                *sway, std::vector<std::string>{"--config", "/dev/null"}, compositorLog());
        } else {
            GTEST_SKIP() << "no headless Wayland compositor (weston or sway) is installed";
        }
        ASSERT_TRUE(qv::test::waitUntil(
            [&] {
                for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
                    const std::string name = entry.path().filename();
                    if (entry.is_socket() &&
                        (m_socket.empty() ? name.starts_with("wayland-") : name == m_socket)) {
                        m_socket = name;
                        return true;
                    }
                }
                return false;
            },
            20s))
            << "the compositor made no socket: " << qv::test::readFile(m_folder / "compositor.txt");
    }

    void TearDown() override {
        if (m_compositor) {
            // Asked to end, it ends its own clients too.
            ::kill(m_compositor->pid(), SIGTERM);
            m_compositor->waitForExit(10s);
        }
    }

    qv::test::ChildOptions compositorLog() const {
        qv::test::ChildOptions options;
        options.errorFile = m_folder / "compositor.txt";
        return options;
    }

    // Starts a portable copy of qvmon as a Wayland session would: no X display and no window system
    // chosen.
    std::unique_ptr<qv::test::ChildProcess> startQvmon() {
        std::filesystem::copy_file(QVMON_PATH, m_program);
        qv::test::writeFile(m_folder / std::string(qv::kPortableMarker), "");
        const qv::test::ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
        const qv::test::ScopedEnvironment display("DISPLAY", std::nullopt);
        const qv::test::ScopedEnvironment wayland("WAYLAND_DISPLAY", m_socket);
        const qv::test::ScopedEnvironment report("QV_REPORT_LOG", m_folder / "report.log");
        // Qt's Wayland plugin leaves the compositor's objects to the end of the process: in a build
        // with the sanitizers, the leak check is not to take them for the monitor's.
        const std::string suppressions = m_folder / "leaks.supp";
        qv::test::writeFile(suppressions, "leak:libwayland-client.so\n");
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        const qv::test::ScopedEnvironment leaks(
            "LSAN_OPTIONS", (leakOptions != nullptr ? std::string(leakOptions) + ":" : std::string()) +
                                "suppressions=" + suppressions);
        qv::test::ChildOptions options;
        options.errorFile = m_folder / "errors.txt";
        return std::make_unique<qv::test::ChildProcess>(m_program, std::vector<std::string>{}, options);
    }

    bool firstRunDone() const { return qv::test::exists(m_folder / "trusted.txt"); }
    std::string trusted() const { return qv::test::readFile(m_folder / "trusted.txt"); }
    std::string report() const { return qv::test::readFile(m_folder / "report.log"); }
    std::string errors() const { return qv::test::readFile(m_folder / "errors.txt"); }
    pid_t compositorId() const { return m_compositor->pid(); }

private:
    std::optional<qv::test::ScopedEnvironment> m_runtime;
    std::unique_ptr<qv::test::ChildProcess> m_compositor;
    std::string m_socket;
    qv::test::TempFolder m_folder;
    std::string m_program = m_folder / "qvmon";
};

TEST_F(WaylandSession, QvmonStartsOnWaylandWithoutAnXDisplay) {
    const auto qvmon = startQvmon();
    ASSERT_TRUE(qv::test::waitUntil([&] { return firstRunDone(); }, 30s)) << errors();
    EXPECT_FALSE(qvmon->waitForExit(1s).has_value()) << "it ended: " << errors();
    // Qt's Wayland platform is what it draws with.
    const std::string maps = qv::test::readFile("/proc/" + std::to_string(qvmon->pid()) + "/maps");
    EXPECT_NE(maps.find("libqwayland"), std::string::npos) << errors();
    ASSERT_EQ(::kill(qvmon->pid(), SIGTERM), 0);
    const auto status = qvmon->waitForExit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << errors();
}

TEST_F(WaylandSession, TheFirstRunTrustsTheCompositorItRunsIn) {
    const auto compositor = qv::test::exeLinkOf(compositorId());
    ASSERT_TRUE(compositor.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(compositor->c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 0u) << *compositor << " is not the system's, so nothing here would trust it";
    ASSERT_TRUE(compositor->starts_with("/usr/")) << *compositor;

    const auto qvmon = startQvmon();
    ASSERT_TRUE(qv::test::waitUntil([&] { return firstRunDone(); }, 30s)) << errors();
    EXPECT_NE(trusted().find("\n" + *compositor + "\r\n"), std::string::npos) << trusted();
    // This test runs in the session too, from a folder of the user's: it is no system program.
    const auto ours = qv::test::exeLinkOf(::getpid());
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(trusted().find(*ours), std::string::npos);
    // So the first verdict names it, and not the compositor.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return report().find("unknown " + *ours + "\n") != std::string::npos; }, 30s))
        << report();
    EXPECT_EQ(report().find(" " + *compositor + "\n"), std::string::npos) << report();
}

} // namespace
