#pragma once

#include "app/ports.h"
#include "app/timings.h"
#include "base/busy_flag.h"
#include "platform/process_events.h"
#include "scan/scan.h"
#include "scan/triggers.h"

#include <functional>
#include <memory>

namespace qv::app {

// Decides when a scan runs: it takes the process events on a tick of the events timer, and a start or
// an end arms the burst, whose first scan comes a moment later; the minutes timer counts to the fallback
// scan (app/timer_roles.h). With a source that wakes it, an arrival is taken at once and the events
// timer ticks only until a tick finds nothing, so an idle machine costs no wake-ups; otherwise it ticks
// all the time.
class RescanScheduler {
public:
    struct Effects {
        std::function<void(ScanKind)> scanDue;
        // Processes started or ended: a burst was armed.
        std::function<void()> checking;
    };

    RescanScheduler(const BusyFlag& busy, const Timings& timings, Timers& timers, Dispatcher& dispatcher,
                    Effects effects);
    RescanScheduler(const RescanScheduler&) = delete;
    RescanScheduler& operator=(const RescanScheduler&) = delete;

    // The source whose events are counted from now on; null when there is none. A burst armed before
    // start-up's first scan would only repeat it, so the count starts afresh.
    void listenTo(std::unique_ptr<ProcessEventSource> events);
    // Starts the event and minute timers, once start-up's scan is done.
    void start();
    // Arms the rescan burst unless one is under way.
    void startBurst();

    ProcessEventSource* events() const { return m_events.get(); }

private:
    void eventsArrived();
    void takeEvents();
    void burstTick();
    void burstStartTick();
    void minuteTick();

    ScanTriggers m_triggers;
    Dispatcher& m_dispatcher;
    Effects m_effects;
    std::unique_ptr<Timer> m_notify;
    std::unique_ptr<Timer> m_burst;
    std::unique_ptr<Timer> m_burstStart;
    std::unique_ptr<Timer> m_minute;
    bool m_started = false;
    bool m_restsBetweenEvents = false;
    // Gone with the scheduler, so that a wake posted from the source's thread and run later does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
    // Declared last, so that its thread stops before the rest goes.
    std::unique_ptr<ProcessEventSource> m_events;
};

} // namespace qv::app
