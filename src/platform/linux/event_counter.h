#pragma once

#include "platform/process_events.h"

#include <mutex>

namespace qv {

// The process events a source's reader thread found and the window thread has not taken yet.
class EventCounter {
public:
    // Called on the reader thread.
    void add(const ProcessEventCounts& counts);
    // What was added since the last call, and nothing left behind. Called on the window thread.
    ProcessEventCounts take();

private:
    std::mutex m_mutex;
    ProcessEventCounts m_counts; // guarded by m_mutex
};

} // namespace qv
