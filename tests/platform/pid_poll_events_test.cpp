#include "event_counts.h"
#include "platform/linux/pid_poll_events.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "test_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr auto kInterval = 5ms;

void makeEntry(const test::TempFolder& proc, const std::string& name) {
    ASSERT_EQ(::mkdir((proc / name).c_str(), 0755), 0) << name;
}

void removeEntry(const test::TempFolder& proc, const std::string& name) {
    ASSERT_EQ(::rmdir((proc / name).c_str()), 0) << name;
}

// Puts `<proc>/<id>` in place in one step, its exe link reading `exe`; with none it has no link, as a
// process whose link cannot be read. A poll running meanwhile sees the whole entry or nothing.
void addProcess(const test::TempFolder& proc, const std::string& id, const std::optional<std::string>& exe) {
    const std::string staging = proc / ".staging";
    ASSERT_EQ(::mkdir(staging.c_str(), 0755), 0) << id;
    if (exe) {
        ASSERT_EQ(::symlink(exe->c_str(), (staging + "/exe").c_str()), 0) << id;
    }
    ASSERT_EQ(::rename(staging.c_str(), (proc / id).c_str()), 0) << id;
}

// Points `<proc>/<id>/exe` at `exe` in one step, as an exec does; none takes the link away.
void setExe(const test::TempFolder& proc, const std::string& id, const std::optional<std::string>& exe) {
    const std::string link = proc / id + "/exe";
    if (!exe) {
        ::unlink(link.c_str());
        ASSERT_FALSE(test::exists(link)) << id;
        return;
    }
    ASSERT_EQ(::symlink(exe->c_str(), (link + ".new").c_str()), 0) << id;
    ASSERT_EQ(::rename((link + ".new").c_str(), link.c_str()), 0) << id;
}

void removeProcess(const test::TempFolder& proc, const std::string& id) {
    setExe(proc, id, std::nullopt);
    removeEntry(proc, id);
}

ProcessEventCounts pollOnce(PidPoll& poll) {
    const auto found = poll.poll();
    EXPECT_TRUE(found.has_value()) << "the ids could not be listed";
    return found.value_or(ProcessEventCounts{});
}

TEST(PidPoll, AProcessWhoseExeLinkReadsOtherwiseIsACreation) {
    const std::optional<std::string> unreadable;
    const std::string longPath = "/opt/" + std::string(1000, 'x');
    struct Case {
        std::string what;
        std::vector<std::optional<std::string>> links; // the link at each listing, the first the baseline
        ProcessEventCounts expected;
    };
    const std::vector<Case> cases{
        {"the same program", {"/usr/bin/a", "/usr/bin/a"}, {}},
        {"another program", {"/usr/bin/a", "/usr/bin/b"}, {1, 0, 0}},
        {"another program at each listing", {"/usr/bin/a", "/usr/bin/b", "/usr/bin/a"}, {2, 0, 0}},
        {"its running file replaced", {"/usr/bin/a", "/usr/bin/a (deleted)"}, {1, 0, 0}},
        {"long paths that differ in their last byte", {longPath + "a", longPath + "b"}, {1, 0, 0}},
        {"the same long path", {longPath, longPath}, {}},
        {"never readable (a kernel thread)", {unreadable, unreadable}, {}},
        {"no longer readable (ending, or now another user's)", {"/usr/bin/a", unreadable}, {}},
        {"unreadable for a while, then the same program", {"/usr/bin/a", unreadable, "/usr/bin/a"}, {}},
        {"unreadable for a while, then another program", {"/usr/bin/a", unreadable, "/usr/bin/b"}, {1, 0, 0}},
        // Left alone after the first try, to keep the poll cheap.
        {"unreadable when first listed, then readable", {unreadable, "/usr/bin/a", "/usr/bin/b"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder proc;
        addProcess(proc, "7", "/usr/bin/bystander");
        addProcess(proc, "100", c.links.front());
        PidPoll poll(proc.path());
        EXPECT_EQ(pollOnce(poll), ProcessEventCounts{}) << "the baseline";
        ProcessEventCounts seen;
        for (std::size_t i = 1; i < c.links.size(); ++i) {
            setExe(proc, "100", c.links[i]);
            test::addTo(seen, pollOnce(poll));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(PidPoll, NewAndGoneIdsCountOnceEachBesideTheExecs) {
    test::TempFolder proc;
    addProcess(proc, "1", "/usr/bin/a");
    addProcess(proc, "2", "/usr/bin/b");
    addProcess(proc, "3", std::nullopt);
    addProcess(proc, "40", "/usr/bin/d");
    PidPoll poll(proc.path());
    EXPECT_EQ(pollOnce(poll), ProcessEventCounts{});

    // An exec, two new ids (one whose link reads, one whose link does not) and one gone.
    removeProcess(proc, "1");
    setExe(proc, "2", "/usr/bin/c");
    addProcess(proc, "5", "/usr/bin/e");
    addProcess(proc, "600", std::nullopt);
    EXPECT_EQ(pollOnce(poll), (ProcessEventCounts{3, 1, 0}));
    EXPECT_EQ(pollOnce(poll), ProcessEventCounts{});

    // An id back with the program it had before it went: a new process all the same.
    removeProcess(proc, "5");
    removeProcess(proc, "600");
    addProcess(proc, "1", "/usr/bin/a");
    EXPECT_EQ(pollOnce(poll), (ProcessEventCounts{1, 2, 0}));
    EXPECT_EQ(pollOnce(poll), ProcessEventCounts{});
}

// Gathers what the source reports until at least `creations` and `deletions` came.
ProcessEventCounts waitForAtLeast(PidPollEvents& source, std::uint64_t creations, std::uint64_t deletions) {
    ProcessEventCounts seen;
    test::waitUntil(
        [&] {
            test::addTo(seen, source.takeEvents());
            return seen.creations >= creations && seen.deletions >= deletions;
        },
        10s);
    return seen;
}

TEST(PidPollEvents, CountsIdsThatComeAndGoAfterTheFirstListing) {
    test::TempFolder proc;
    for (const char* id : {"1", "2", "300"}) {
        makeEntry(proc, id);
    }
    PidPollEvents source(proc.path(), kInterval);
    ASSERT_TRUE(source.start());

    // Entries that are no process ids first: a listing that shows the new ids shows them too.
    makeEntry(proc, "12ab");
    makeEntry(proc, "007");
    test::writeFile(proc / "uptime", "1.0 1.0\n");
    ASSERT_EQ(::symlink("300", (proc / "self").c_str()), 0);
    makeEntry(proc, "41");
    makeEntry(proc, "4000");
    EXPECT_EQ(waitForAtLeast(source, 2, 0), (ProcessEventCounts{2, 0, 0}));

    removeEntry(proc, "1");
    removeEntry(proc, "300");
    makeEntry(proc, "42");
    EXPECT_EQ(waitForAtLeast(source, 1, 2), (ProcessEventCounts{1, 2, 0}));

    // The thread passes on what the poll counts as an exec.
    addProcess(proc, "43", "/usr/bin/a");
    EXPECT_EQ(waitForAtLeast(source, 1, 0), (ProcessEventCounts{1, 0, 0}));
    setExe(proc, "43", "/usr/bin/b");
    EXPECT_EQ(waitForAtLeast(source, 1, 0), (ProcessEventCounts{1, 0, 0}));

    // Many listings of the same set tell nothing.
    std::this_thread::sleep_for(20 * kInterval);
    EXPECT_EQ(source.takeEvents(), ProcessEventCounts{});
}

TEST(PidPollEvents, CannotStartWhereNoIdsCanBeListed) {
    test::TempFolder folder;
    test::writeFile(folder / "file", "");
    for (const std::string& root : {folder / "missing", folder / "file"}) {
        SCOPED_TRACE(root);
        PidPollEvents source(root, kInterval);
        EXPECT_FALSE(source.start());
    }
}

// The real system, through a /proc root that lists the child alone: other tests start processes too.
TEST(PidPollEventsLive, AProcessThatRunsAnotherProgramIsACreation) {
    test::TempFolder programs;
    const std::string shell = programs / "sh";
    const std::string sleeper = programs / "sleep";
    test::copyExecutable(test::kShell, shell);
    test::copyExecutable(test::kSleep, sleeper);
    test::ChildProcess child(shell, {"-c", "read line && exec \"$0\" 60", sleeper});
    // posix_spawn returns once the child runs the shell.
    ASSERT_EQ(test::exeLinkOf(child.pid()), shell);

    test::TempFolder proc;
    const std::string id = std::to_string(child.pid());
    ASSERT_EQ(::symlink(("/proc/" + id).c_str(), (proc / id).c_str()), 0);
    PidPollEvents source(proc.path(), kInterval);
    ASSERT_TRUE(source.start());

    child.writeInput("go\n");
    ASSERT_TRUE(test::waitUntil([&] { return test::exeLinkOf(child.pid()) == sleeper; }, 10s));
    EXPECT_EQ(waitForAtLeast(source, 1, 0), (ProcessEventCounts{1, 0, 0}));
}

} // namespace
} // namespace qv
