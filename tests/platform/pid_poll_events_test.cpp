#include "event_counts.h"
#include "platform/linux/pid_poll_events.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

} // namespace
} // namespace qv
