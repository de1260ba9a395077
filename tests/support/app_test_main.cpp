// Test main for the monitor's suites: a QApplication on the offscreen platform unless the caller chose
// one, and HOME and the XDG folders in a temporary folder, so that settings, autostart entries and
// sockets of the tests never touch the user's.

#include "support/temp_folder.h"

#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const qv::test::TempFolder home;
    const std::pair<const char*, std::string> folders[] = {{"HOME", home / "home"},
                                                           {"XDG_CONFIG_HOME", home / "config"},
                                                           {"XDG_DATA_HOME", home / "data"},
                                                           {"XDG_CACHE_HOME", home / "cache"},
                                                           {"XDG_RUNTIME_DIR", home / "runtime"}};
    for (const auto& [name, folder] : folders) {
        ::mkdir(folder.c_str(), 0700);
        ::setenv(name, folder.c_str(), 1);
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
