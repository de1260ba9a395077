/*
 * Drives a RescanScheduler with fake timers, a fake dispatcher and a fake process-event source,
 * recording each scan kind and each checking call. Nothing ticks until start(), and start needs
 * listenTo first. Process events found on the event tick start a burst: a BurstStart scan, then
 * two Burst scans. Actions can start a burst directly, and the minute timer gives a fallback scan.
 * A source that can wake the scheduler lets the event timer rest, and its wakes are posted to the
 * dispatcher, not run on the source's thread.
 */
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
        // A raw pointer is kept so cases can steer the source after its ownership moves to the
        // scheduler.
        events = source.get();
        pendingSource = std::move(source);
    }

    // The scheduler with the fake source, its start-up done.
    RescanScheduler& started(bool wakes = false) {
        events->wakes = wakes;
        // listenTo takes ownership of the source; the events pointer stays usable for as long as
        // the scheduler holds it.
        scheduler.listenTo(std::move(pendingSource));
        scheduler.start();
        return scheduler;
    }

    // A process start taken at the next event tick.
    void processStarts() {
        // One process start is pending.
        events->pending = {1, 0, 0};
        timers.fire(TimerRole::Events);
    }

    BusyFlag busy;
    Timings timings;
    test::FakeTimers timers;
    test::FakeDispatcher dispatcher;
    std::vector<ScanKind> scans;
    int checkings = 0;
    // The two effects record each scan kind and count each call of the checking effect.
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
        TimerRole name;
        std::chrono::milliseconds interval;
        bool runsOnceStarted;
    } cases[] = {
        {TimerRole::Events, 75ms, true},
        {TimerRole::Burst, 500ms, false},
        {TimerRole::BurstStart, 25ms, false},
        {TimerRole::Minutes, 60000ms, true},
    };
    for (const auto& c : cases) {
        // Intervals are set at construction, before start() has run.
        EXPECT_EQ(timers.interval(c.name), c.interval) << timerName(c.name);
        EXPECT_FALSE(timers.isActive(c.name))
            << timerName(c.name) << ": nothing ticks before start-up's scan";
    }
    started();
    for (const auto& c : cases) {
        EXPECT_EQ(timers.isActive(c.name), c.runsOnceStarted) << timerName(c.name);
    }
}

TEST_F(RescanSchedulerTest, AStartScansAtOnceThenTwiceOnTheBurstsTicks) {
    started();
    processStarts();
    EXPECT_EQ(checkings, 1);
    EXPECT_TRUE(timers.isActive(TimerRole::BurstStart));
    EXPECT_TRUE(timers.isActive(TimerRole::Burst));
    // No scan yet: a scan before BurstStart could miss the new program.
    EXPECT_TRUE(scans.empty()) << "the first scan waits for the process to exec";

    timers.fire(TimerRole::BurstStart);
    // BurstStart gives one Routine scan and stops.
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Routine});
    EXPECT_FALSE(timers.isActive(TimerRole::BurstStart));
    timers.fire(TimerRole::Burst);
    timers.fire(TimerRole::Burst);
    // One scan from BurstStart and one from each of the two Burst ticks make three.
    EXPECT_EQ(scans.size(), 3u);
    EXPECT_FALSE(timers.isActive(TimerRole::Burst)) << "the burst ends after its second tick";
}

TEST_F(RescanSchedulerTest, EventsDuringABurstAndARescanAskedForAddNoScanAtTheStart) {
    started();
    processStarts();
    timers.fire(TimerRole::BurstStart);
    processStarts();
    // A start during a burst adds a checking call but no extra scan; the ticks still to come cover
    // it.
    EXPECT_FALSE(timers.isActive(TimerRole::BurstStart)) << "the burst under way will see the new process";
    EXPECT_EQ(checkings, 2);
    timers.fire(TimerRole::Burst);
    timers.fire(TimerRole::Burst);
    // Still three scans in total for the burst.
    EXPECT_EQ(scans.size(), 3u);

    scans.clear();
    scheduler.startBurst();
    // startBurst goes straight to the Burst ticks, without the BurstStart scan.
    EXPECT_FALSE(timers.isActive(TimerRole::BurstStart));
    EXPECT_TRUE(timers.isActive(TimerRole::Burst));
    EXPECT_EQ(checkings, 2) << "an action's rescan is not a process event";
}

TEST_F(RescanSchedulerTest, WhileBusyTheScansOfTheBurstAreSkippedAndTheBurstStillEnds) {
    started();
    processStarts();
    {
        // The hold sets busy until the end of this block.
        const BusyFlag::Hold hold(busy);
        timers.fire(TimerRole::BurstStart);
        timers.fire(TimerRole::Burst);
        timers.fire(TimerRole::Burst);
    }
    // While busy, each tick is used up without scanning, so the burst still ends.
    EXPECT_TRUE(scans.empty());
    EXPECT_FALSE(timers.isActive(TimerRole::Burst));
}

TEST_F(RescanSchedulerTest, TheThirtyFirstMinuteScansAsAFallback) {
    started();
    // Minutes 1 to 30 give no scan.
    for (int minute = 1; minute < 31; ++minute) {
        timers.fire(TimerRole::Minutes);
    }
    EXPECT_TRUE(scans.empty());
    timers.fire(TimerRole::Minutes);
    // The 31st minute gives a Fallback scan.
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Fallback});
}

TEST_F(RescanSchedulerTest, EndsCountAndQuietTicksDoNot) {
    started();
    // One process end is pending.
    events->pending = {0, 1, 0};
    timers.fire(TimerRole::Events);
    EXPECT_EQ(checkings, 1);
    timers.fire(TimerRole::Burst);
    timers.fire(TimerRole::Burst);
    // A tick that finds nothing adds no checking call.
    timers.fire(TimerRole::Events);
    EXPECT_EQ(checkings, 1);
    EXPECT_FALSE(timers.isActive(TimerRole::Burst));
}

TEST_F(RescanSchedulerTest, WithASourceThatWakesItTheEventTimerRestsBetweenArrivals) {
    started(true);
    timers.fire(TimerRole::Events);
    // With a waking source, a quiet tick stops the timer, and arrivals are signalled by wake.
    EXPECT_FALSE(timers.isActive(TimerRole::Events)) << "a tick that found nothing lets the timer rest";
    ASSERT_TRUE(events->wake);

    // The source wakes it from its own thread; the events are taken on the window thread.
    events->pending = {1, 0, 0};
    // The wake is called from a separate thread and joined before the checks.
    std::thread([wake = events->wake] { wake(); }).join();
    EXPECT_EQ(checkings, 0) << "nothing runs on the source's thread";
    // The wake posted one task; running it on this thread takes the event.
    EXPECT_EQ(dispatcher.runPosted(), 1);
    EXPECT_EQ(checkings, 1);
    // The event timer runs again to gather the events that follow.
    EXPECT_TRUE(timers.isActive(TimerRole::Events)) << "ticks gather what follows";
}

TEST_F(RescanSchedulerTest, AWakeBeforeStartUpsScanOrAfterTheSchedulerWentDoesNothing) {
    events->wakes = true;
    auto another = std::make_unique<RescanScheduler>(
        busy, timings, timers, dispatcher,
        RescanScheduler::Effects{[this](ScanKind kind) { scans.push_back(kind); }, [this] { ++checkings; }});
    // Listening without start() means start-up's scan has not happened yet.
    another->listenTo(std::move(pendingSource));
    events->pending = {1, 0, 0};
    const std::function<void()> wake = events->wake;
    wake();
    dispatcher.runPosted();
    // A wake before start is ignored even after its posted task runs.
    EXPECT_EQ(checkings, 0) << "start-up's scan comes first";

    wake();
    another.reset();
    // A task posted before the scheduler was destroyed still runs, and does nothing.
    EXPECT_EQ(dispatcher.runPosted(), 1);
    EXPECT_EQ(checkings, 0);
}

TEST_F(RescanSchedulerTest, WithoutASourceOnlyTheMinutesAndActionsScan) {
    // With a null source, events() returns null and event ticks find nothing.
    scheduler.listenTo(nullptr);
    scheduler.start();
    EXPECT_EQ(scheduler.events(), nullptr);
    timers.fire(TimerRole::Events);
    EXPECT_EQ(checkings, 0);
    scheduler.startBurst();
    timers.fire(TimerRole::Burst);
    // One Burst tick after startBurst gives one Routine scan.
    EXPECT_EQ(scans, std::vector<ScanKind>{ScanKind::Routine});
}

} // namespace
} // namespace qv::app
