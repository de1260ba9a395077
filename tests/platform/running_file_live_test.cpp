// The scan over real processes: what a process runs decides its verdict, not the file at its path.

#include "platform/linux/proc_processes.h"
#include "scan/scan.h"
#include "support/child_process.h"
#include "support/program_folder.h"
#include "test_programs.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

class RunningFileLive : public testing::Test, public test::ProgramFolder {
protected:
    RunningFileLive() { setList(""); }

    RowIcon iconOf(const test::ChildProcess& child) {
        const auto result = scanner.scan();
        EXPECT_TRUE(result.has_value());
        for (const ProcessRow& row : result ? result->rows : std::vector<ProcessRow>{}) {
            if (row.id == static_cast<ProcessId>(child.pid())) {
                return row.icon;
            }
        }
        ADD_FAILURE() << "no row for process " << child.pid();
        return RowIcon::Unknown;
    }

    LinuxProcesses processes;
    Scanner scanner{processes, list, snapshots, *flavour, folder / "qvmon"};
};

TEST_F(RunningFileLive, AFilePutBackAtThePathProvesNothingAboutWhatRuns) {
    const std::string tool = folder / "bin/tool";
    test::copyExecutable(test::kSleep, tool, "the trusted build");
    ASSERT_TRUE(list.trust(tool).done());
    ASSERT_EQ(::rename(tool.c_str(), (folder / "bin/tool.kept").c_str()), 0);

    // Other bytes copied over it and started; then the first file renamed back.
    test::copyExecutable(test::kSleep, tool, "another build");
    test::ChildProcess swapped(tool, {"60"});
    ASSERT_TRUE(test::waitUntil([&] { return test::exeLinkOf(swapped.pid()) == tool; }, 5s));
    ASSERT_EQ(::rename((folder / "bin/tool.kept").c_str(), tool.c_str()), 0);
    test::ChildProcess genuine(tool, {"60"});
    ASSERT_TRUE(test::waitUntil([&] { return test::exeLinkOf(genuine.pid()) == tool; }, 5s));

    EXPECT_EQ(iconOf(swapped), RowIcon::Changed) << "it runs the other bytes";
    EXPECT_EQ(iconOf(genuine), RowIcon::Trusted);
    // Both are known by the path they were started under.
    const auto image = processes.image(static_cast<ProcessId>(swapped.pid()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, tool);
    EXPECT_EQ(image->runningFile, "/proc/" + std::to_string(swapped.pid()) + "/exe");
    EXPECT_EQ(image->mountNamespace, "");
}

TEST_F(RunningFileLive, AProgramUpgradedWhileItRunsIsJudgedByWhatItRuns) {
    const std::string tool = folder / "bin/tool";
    test::copyExecutable(test::kSleep, tool, "version 1");
    ASSERT_TRUE(list.trust(tool).done());
    test::ChildProcess old(tool, {"60"});
    ASSERT_TRUE(test::waitUntil([&] { return test::exeLinkOf(old.pid()) == tool; }, 5s));

    // An upgrade writes a new file and renames it over the old one, as package managers do.
    test::copyExecutable(test::kSleep, folder / "bin/tool.new", "version 2");
    ASSERT_EQ(::rename((folder / "bin/tool.new").c_str(), tool.c_str()), 0);
    test::ChildProcess upgraded(tool, {"60"});
    ASSERT_TRUE(test::waitUntil([&] { return test::exeLinkOf(upgraded.pid()) == tool; }, 5s));

    EXPECT_EQ(iconOf(old), RowIcon::Trusted) << "it still runs the trusted version";
    EXPECT_EQ(iconOf(upgraded), RowIcon::Changed) << "its start is judged by the new file";
}

} // namespace
} // namespace qv
