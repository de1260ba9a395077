// The whole monitor as qvmon builds it, over the real Linux platform, in one process.

#include "platform/scoped_environment.h"
#include "qvmon/linux_services.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/fake_front_end.h"
#include "support/monitor_probe.h"
#include "support/temp_folder.h"
#include "ui/qt_monitor.h"
#include "ui/qt_ports.h"

#include <sys/stat.h>

#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

std::string copyOfSleep(const std::string& path) {
    std::filesystem::copy_file("/usr/bin/sleep", path);
    ::chmod(path.c_str(), 0755);
    return path;
}

// A monitor over the real platform, in its own data folder, that trusts everything running as it starts,
// the way a user would trust it.
struct TrustingMonitor {
    explicit TrustingMonitor(const test::TempFolder& folder)
        : platform(folder / "autostart")
        , frontEnd(prompter)
        , reportLog("QV_REPORT_LOG", folder / "reported.txt")
        , places(placesIn(folder))
        , monitor(platform.services(), frontEnd.ports(), places)
        , trusted(platform.files, platform.flavour, places.dataFolder) {}

    // No box was meant to come up: a box here waits for a user.
    ~TrustingMonitor() { EXPECT_FALSE(prompter.anyBox()) << "a box came up"; }
    TrustingMonitor(const TrustingMonitor&) = delete;
    TrustingMonitor& operator=(const TrustingMonitor&) = delete;

    Places placesIn(const test::TempFolder& folder) {
        Places chosen = platform.places();
        chosen.dataFolder = folder / "data";
        return chosen;
    }

    // Trusts what runs, then starts; the paths of the programs that have no file to snapshot.
    std::vector<std::string> start() {
        std::vector<std::string> untrustable;
        if (!monitor.create()) {
            ADD_FAILURE() << "the monitor refused the system";
            return untrustable;
        }
        // A program whose file is gone (run from a memfd, say) has nothing to snapshot: trusted, it
        // would read as changed for good, so it stays unknown.
        for (const ProcessId id : platform.processes.processIds().value_or(std::vector<ProcessId>{})) {
            if (const auto image = platform.processes.image(id)) {
                if (platform.files.isRegularFile(image->filePath())) {
                    trusted.list().trust(*image);
                } else {
                    untrustable.push_back(image->path);
                }
            }
        }
        EXPECT_EQ(monitor.load(), Monitor::StartUp::Started);
        return untrustable;
    }

    LinuxServices platform;
    test::RecordingPrompter prompter;
    ui::QtFrontEnd frontEnd;
    // Where qvmon logs what it reports, for the scripts that run it without a display.
    const test::ScopedEnvironment reportLog;
    Places places;
    ui::QtMonitor monitor;
    test::FolderList trusted;
};

TEST(EndToEnd, AnUnknownProgramIsReportedAndOnceTrustedTheVerdictIsSafeAgain) {
    test::TempFolder folder;
    TrustingMonitor running(folder);
    const std::vector<std::string> untrustable = running.start();
    ui::QtMonitor& monitor = running.monitor;
    const ProcessEventSource* events = monitor.events();
    ASSERT_NE(events, nullptr) << "no process events at all";
    std::cout << "process events from: " << events->kind() << "\n";
    EXPECT_GT(monitor.window().processList()->model()->rowCount(), 1) << "the first scan saw nothing";

    ASSERT_EQ(::mkdir((folder / "bin").c_str(), 0755), 0);
    const std::string stranger = copyOfSleep(folder / "bin/stranger");
    test::ChildProcess unknown(stranger, {"60"});
    EXPECT_TRUE(test::eventually([&] { return test::isShown(monitor.window(), RowIcon::Unknown, stranger); },
                                 std::chrono::milliseconds(10000)));
    EXPECT_TRUE(test::eventually([&] { return monitor.window().barColour() == ui::kInformationColour; },
                                 std::chrono::milliseconds(10000)));
    EXPECT_NE(test::readFile(folder / "reported.txt").find("unknown " + stranger + "\n"), std::string::npos);

    // Trusted, and the next process start brings the next scan.
    running.trusted.list().trust(stranger);
    test::ChildProcess another(stranger, {"60"});
    EXPECT_TRUE(test::eventually([&] { return !test::isShown(monitor.window(), RowIcon::Unknown, stranger); },
                                 std::chrono::milliseconds(10000)));
    EXPECT_TRUE(test::pathsShown(monitor.window(), RowIcon::Changed).empty());
    if (untrustable.empty()) {
        EXPECT_TRUE(test::eventually([&] { return monitor.window().barColour() == ui::kSafeColour; },
                                     std::chrono::milliseconds(10000)));
    } else {
        std::cout << untrustable.size() << " programs without a file stay unknown\n";
        EXPECT_EQ(monitor.window().barColour(), ui::kInformationColour);
    }
    monitor.exit();
}

// The kernel's events come at each exec, and the file is taken then: a program that ends before the
// scan is still judged, by the file it ran, and told of as one that ran and ended.
TEST(EndToEnd, AProgramOfFiftyMillisecondsIsReportedAsOneThatRanAndEnded) {
    test::TempFolder folder;
    TrustingMonitor running(folder);
    running.start();
    ui::QtMonitor& monitor = running.monitor;
    const ProcessEventSource* events = monitor.events();
    ASSERT_NE(events, nullptr) << "no process events at all";
    if (events->kind() == "process id poll") {
        GTEST_SKIP() << "the one-second poll misses programs that live under a second";
    }
    ASSERT_EQ(::mkdir((folder / "bin").c_str(), 0755), 0);
    const std::string brief = copyOfSleep(folder / "bin/brief");
    test::ChildProcess dropper(brief, {"0.05"});
    ASSERT_TRUE(dropper.waitForExit(std::chrono::milliseconds(10000)).has_value());
    // A dropper deletes itself: what ran is what counts.
    std::filesystem::remove(brief);

    EXPECT_TRUE(test::eventually(
        [&] {
            return test::readFile(folder / "reported.txt").find("unknown " + brief + "\n") !=
                   std::string::npos;
        },
        std::chrono::milliseconds(10000)));
    const QString message = monitor.window().message();
    EXPECT_TRUE(message.contains(QStringLiteral("Unknown application(s) ran and ended.")))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QString::fromStdString(brief + " (process " + std::to_string(dropper.pid()) + ")")))
        << message.toStdString();
    EXPECT_FALSE(test::isShown(monitor.window(), RowIcon::Unknown, brief)) << "it has no row";
    monitor.exit();
}

} // namespace
} // namespace qv::app
