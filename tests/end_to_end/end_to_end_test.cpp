// The whole monitor as qvmon builds it, over the real Linux platform, in one process.

#include "app/linux_services.h"
#include "platform/scoped_environment.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/monitor_probe.h"
#include "support/temp_folder.h"

#include <sys/stat.h>

#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

class NoBoxes final : public ui::Prompter {
public:
    void information(QWidget*, const QString& title, const QString& text) override {
        ADD_FAILURE() << "unexpected box " << title.toStdString() << ": " << text.toStdString();
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        information(nullptr, title, text);
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        information(nullptr, title, text);
        return false;
    }
};

std::string copyOfSleep(const std::string& path) {
    std::filesystem::copy_file("/usr/bin/sleep", path);
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(EndToEnd, AnUnknownProgramIsReportedAndOnceTrustedTheVerdictIsSafeAgain) {
    test::TempFolder folder;
    LinuxServices linux(folder / "autostart");
    NoBoxes prompter;
    // Where qvmon logs what it reports, for the scripts that run it without a display.
    const test::ScopedEnvironment reportLog("QV_REPORT_LOG", folder / "reported.txt");
    Places places = linux.places();
    places.dataFolder = folder / "data";
    Monitor monitor(linux.services(prompter), places);
    ASSERT_TRUE(monitor.create());

    // Everything that runs now is trusted, with its snapshot, the way a user would trust it. A program
    // whose file is gone (run from a memfd, say) has nothing to snapshot: trusted, it would read as
    // changed for good, so it stays unknown.
    test::FolderList trusted(linux.files, linux.flavour, places.dataFolder);
    std::vector<std::string> untrustable;
    const auto ids = linux.processes.processIds();
    ASSERT_TRUE(ids.has_value());
    for (const ProcessId id : *ids) {
        if (const auto image = linux.processes.image(id)) {
            if (linux.files.isRegularFile(image->filePath())) {
                trusted.list().trust(*image);
            } else {
                untrustable.push_back(image->path);
            }
        }
    }
    ASSERT_EQ(monitor.load(), Monitor::StartUp::Started);
    const ProcessEventSource* events = test::eventSource(monitor);
    ASSERT_NE(events, nullptr) << "no process events at all";
    std::cout << "process events from: " << events->kind() << "\n";
    EXPECT_GT(monitor.window().processList()->count(), 1) << "the first scan saw nothing";

    ASSERT_EQ(::mkdir((folder / "bin").c_str(), 0755), 0);
    const std::string stranger = copyOfSleep(folder / "bin/stranger");
    test::ChildProcess unknown(stranger, {"60"});
    EXPECT_TRUE(test::eventually([&] { return test::isShown(monitor.window(), RowIcon::Unknown, stranger); },
                                 std::chrono::milliseconds(10000)));
    EXPECT_TRUE(test::eventually([&] { return monitor.window().barColour() == ui::kInformationColour; },
                                 std::chrono::milliseconds(10000)));
    EXPECT_NE(test::readFile(folder / "reported.txt").find("unknown " + stranger + "\n"), std::string::npos);

    // Trusted, and the next process start brings the next scan.
    trusted.list().trust(stranger);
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

} // namespace
} // namespace qv::app
