#include "app/rescan_scheduler.h"

#include "app/timer_roles.h"

namespace qv::app {

RescanScheduler::RescanScheduler(const BusyFlag& busy, const Timings& timings, Timers& timers,
                                 Dispatcher& dispatcher, Effects effects)
    : m_triggers(busy)
    , m_dispatcher(dispatcher)
    , m_effects(std::move(effects))
    , m_notify(timers.make(timerName(TimerRole::Events), {timings.notify}, [this] { takeEvents(); }))
    // Precise: a coarse timer may shift a tick by 25 ms here, which every verdict would wait for.
    , m_burst(timers.make(timerName(TimerRole::Burst), {timings.burst, false, true}, [this] { burstTick(); }))
    , m_burstStart(timers.make(timerName(TimerRole::BurstStart), {timings.settle, true, true},
                               [this] { burstStartTick(); }))
    , m_minute(timers.make(timerName(TimerRole::Minutes), {timings.minute}, [this] { minuteTick(); })) {}

void RescanScheduler::listenTo(std::unique_ptr<ProcessEventSource> events) {
    m_events = std::move(events);
    m_triggers.resetBurst();
    // The wake comes on the source's thread; the timer is started on ours.
    m_restsBetweenEvents = m_events && m_events->wakeOnArrival([this, alive = std::weak_ptr<int>(m_alive)] {
        m_dispatcher.post([this, alive] {
            if (alive.lock()) {
                eventsArrived();
            }
        });
    });
}

void RescanScheduler::start() {
    m_started = true;
    m_notify->start();
    m_minute->start();
}

void RescanScheduler::eventsArrived() {
    if (!m_started) {
        return;
    }
    takeEvents();
    // Ticks gather what follows, until one finds nothing.
    if (!m_notify->isActive()) {
        m_notify->start();
    }
}

void RescanScheduler::startBurst() {
    // Arming a burst that is under way changes nothing: it still ends after its second tick.
    if (!m_burst->isActive()) {
        m_burst->start();
    }
}

void RescanScheduler::takeEvents() {
    if (!m_events) {
        return;
    }
    const ProcessEventCounts taken = m_events->takeEvents();
    if (ScanTriggers::startsBurst(taken)) {
        // The scan comes once a process that forked has had its moment to exec: before, it would find
        // the parent's program in it.
        if (!m_burst->isActive()) {
            m_burstStart->start();
        }
        startBurst();
        m_effects.checking();
    }
    if (m_restsBetweenEvents && !taken.startsOrEnds()) {
        m_notify->stop();
    }
}

void RescanScheduler::burstTick() {
    const ScanTriggers::BurstStep step = m_triggers.burstTick();
    if (step.scan) {
        m_effects.scanDue(ScanKind::Routine);
    }
    if (step.burstIsOver) {
        m_burst->stop();
    }
}

void RescanScheduler::burstStartTick() {
    if (m_triggers.burstStartTick()) {
        m_effects.scanDue(ScanKind::Routine);
    }
}

void RescanScheduler::minuteTick() {
    if (m_triggers.fallbackTick()) {
        m_effects.scanDue(ScanKind::Fallback);
    }
}

} // namespace qv::app
