#include "event_counts.h"
#include "platform/linux/event_counter.h"

#include <thread>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EventCounter, AddsUpEachKindUntilTakenAndThenStartsAgain) {
    EventCounter counter;
    EXPECT_EQ(counter.take(), ProcessEventCounts{});
    counter.add({2, 0, 1});
    counter.add({});
    counter.add({1, 3, 0});
    EXPECT_EQ(counter.take(), (ProcessEventCounts{3, 3, 1}));
    EXPECT_EQ(counter.take(), ProcessEventCounts{});
    counter.add({0, 0, 4});
    EXPECT_EQ(counter.take(), (ProcessEventCounts{0, 0, 4}));
}

TEST(EventCounter, LosesNothingAddedWhileAnotherThreadTakes) {
    constexpr std::uint64_t kAdds = 20000;
    EventCounter counter;
    std::thread reader([&counter] {
        for (std::uint64_t i = 0; i < kAdds; ++i) {
            counter.add({1, 2, 0});
        }
    });
    ProcessEventCounts total;
    while (total.creations < kAdds) {
        test::addTo(total, counter.take());
    }
    reader.join();
    test::addTo(total, counter.take());
    EXPECT_EQ(total, (ProcessEventCounts{kAdds, 2 * kAdds, 0}));
}

} // namespace
} // namespace qv
