#pragma once

#include "platform/process_events.h"

#include <functional>
#include <mutex>

namespace qv {

// The process events a source's reader thread found and the window thread has not taken yet.
class EventCounter {
public:
    // Called on the reader thread; calls the wake function for the first start or end after a take that
    // found none.
    void add(const ProcessEventCounts& counts);
    // What add() calls; it may be set from any thread, at any time.
    void setWake(std::function<void()> wake);
    // What was added since the last call, and nothing left behind. Called on the window thread; when it
    // holds no start or end, the taker rests until woken.
    ProcessEventCounts take();

private:
    std::mutex m_mutex;
    ProcessEventCounts m_counts;  // guarded by m_mutex
    std::function<void()> m_wake; // guarded by m_mutex
    bool m_resting = false;       // guarded by m_mutex
};

} // namespace qv
