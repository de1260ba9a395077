#include "app/rescan_scheduler.h"
#include "support/fake_front_end.h"
#include "support/fake_platform.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using namespace std::chrono_literals;

class RescanSchedulerTest : public testing::Test {
protected:
    RescanSchedulerTest() {
        auto source = std::make_unique<test::FakeEvents>();
        events = source.get();
        pendingSource = std::move(source);
    }

    // The scheduler with the fake source, its start-up done.
    RescanScheduler& started(bool wakes = false) {
        events->wakes = wakes;
        scheduler.listenTo(std::move(pendingSource));
        scheduler.start();
        return scheduler;
    }

    // A process start taken at the next event tick.
    void processStarts() {
        events->pending = {1, 0, 0};
        timers.fire("notifythrd");
    }

    BusyFlag busy;
    Timings timings;
    test::FakeTimers timers;
    test::FakeDispatcher dispatcher;
    std::vector<ScanKind> scans;
    int checkings = 0;
    RescanScheduler scheduler{busy,
                              timings,
                              timers,
                              dispatcher,
                              {[this](ScanKind kind) { scans.push_back(kind); }, [this] { ++checkings; }}};
    test::FakeEvents* events = nullptr;
    std::unique_ptr<ProcessEventSource> pendingSource;
};

TEST_F(RescanSchedulerTest, ItsTimersHaveTheirNamesAndIntervalsAndWaitForStartUp) {
    const struct {
        const char* name;
        std::chrono::milliseconds interval;
        bool runsOnceStarted;
    } cases[] = {
        {"notifythrd", 75ms, true},
        {"Timer2", 500ms, false},
        {"burstStart", 25ms, false},
        {"Timer4", 60000ms, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timers.interval(c.name), c.interval) << c.name;
        EXPECT_FALSE(timers.isActive(c.name)) << c.name << ": nothing ticks before start-up's scan";
    }
    started();
    for (const auto& c : cases) {
        EXPECT_EQ(timers.isActive(c.name), c.runsOnceStarted) << c.name;
    }
}

TEST_F(RescanSchedulerTest, AStartScansAtOnceThenTwiceOnTheBurstsTicks) {
    started();
    processStarts();
    EXPECT_EQ(checkings, 1);
    EXPECT_TRUE(timers.isActive("burstStart"));
    EXPECT_TRUE(timers.isActive("Timer2"));
    EXPECT_TRUE(scans.empty()) << "the first scan waits for the process to exec";

    timers.fire("burstStart");
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Routine});
    EXPECT_FALSE(timers.isActive("burstStart"));
    timers.fire("Timer2");
    timers.fire("Timer2");
    EXPECT_EQ(scans.size(), 3u);
    EXPECT_FALSE(timers.isActive("Timer2")) << "the burst ends after its second tick";
}

TEST_F(RescanSchedulerTest, EventsDuringABurstAndARescanAskedForAddNoScanAtTheStart) {
    started();
    processStarts();
    timers.fire("burstStart");
    processStarts();
    EXPECT_FALSE(timers.isActive("burstStart")) << "the burst under way will see the new process";
    EXPECT_EQ(checkings, 2);
    timers.fire("Timer2");
    timers.fire("Timer2");
    EXPECT_EQ(scans.size(), 3u);

    scans.clear();
    scheduler.startBurst();
    EXPECT_FALSE(timers.isActive("burstStart"));
    EXPECT_TRUE(timers.isActive("Timer2"));
    EXPECT_EQ(checkings, 2) << "an action's rescan is not a process event";
}

TEST_F(RescanSchedulerTest, WhileBusyTheScansOfTheBurstAreSkippedAndTheBurstStillEnds) {
    started();
    processStarts();
    {
        const BusyFlag::Hold hold(busy);
        timers.fire("burstStart");
        timers.fire("Timer2");
        timers.fire("Timer2");
    }
    EXPECT_TRUE(scans.empty());
    EXPECT_FALSE(timers.isActive("Timer2"));
}

TEST_F(RescanSchedulerTest, TheThirtyFirstMinuteScansAsAFallback) {
    started();
    for (int minute = 1; minute < 31; ++minute) {
        timers.fire("Timer4");
    }
    EXPECT_TRUE(scans.empty());
    timers.fire("Timer4");
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Fallback});
}

TEST_F(RescanSchedulerTest, EndsCountAndQuietTicksDoNot) {
    started();
    events->pending = {0, 1, 0};
    timers.fire("notifythrd");
    EXPECT_EQ(checkings, 1);
    timers.fire("Timer2");
    timers.fire("Timer2");
    timers.fire("notifythrd");
    EXPECT_EQ(checkings, 1);
    EXPECT_FALSE(timers.isActive("Timer2"));
}

TEST_F(RescanSchedulerTest, WithASourceThatWakesItTheEventTimerRestsBetweenArrivals) {
    started(true);
    timers.fire("notifythrd");
    EXPECT_FALSE(timers.isActive("notifythrd")) << "a tick that found nothing lets the timer rest";
    ASSERT_TRUE(events->wake);

    // The source wakes it from its own thread; the events are taken on the window thread.
    events->pending = {1, 0, 0};
    std::thread([wake = events->wake] { wake(); }).join();
    EXPECT_EQ(checkings, 0) << "nothing runs on the source's thread";
    EXPECT_EQ(dispatcher.runPosted(), 1);
    EXPECT_EQ(checkings, 1);
    EXPECT_TRUE(timers.isActive("notifythrd")) << "ticks gather what follows";
}

TEST_F(RescanSchedulerTest, AWakeBeforeStartUpsScanOrAfterTheSchedulerWentDoesNothing) {
    events->wakes = true;
    auto scheduler = std::make_unique<RescanScheduler>(
        busy, timings, timers, dispatcher,
        RescanScheduler::Effects{[this](ScanKind kind) { scans.push_back(kind); }, [this] { ++checkings; }});
    scheduler->listenTo(std::move(pendingSource));
    events->pending = {1, 0, 0};
    const std::function<void()> wake = events->wake;
    wake();
    dispatcher.runPosted();
    EXPECT_EQ(checkings, 0) << "start-up's scan comes first";

    wake();
    scheduler.reset();
    EXPECT_EQ(dispatcher.runPosted(), 1);
    EXPECT_EQ(checkings, 0);
}

TEST_F(RescanSchedulerTest, WithoutASourceOnlyTheMinutesAndActionsScan) {
    scheduler.listenTo(nullptr);
    scheduler.start();
    EXPECT_EQ(scheduler.events(), nullptr);
    timers.fire("notifythrd");
    EXPECT_EQ(checkings, 0);
    scheduler.startBurst();
    timers.fire("Timer2");
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Routine});
}

} // namespace
} // namespace qv::app
