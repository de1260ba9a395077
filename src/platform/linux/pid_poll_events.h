#pragma once

#include "platform/process_events.h"
#include "platform/processes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

// Process events found by listing the process ids at a fixed interval, for when the process connector
// cannot be opened: ids new since the last listing are creations, ids gone are deletions. The first
// listing is the baseline. A process that runs another program through exec keeps its id, so this
// source does not see it; nor a process that starts and ends between two listings, nor an id that goes
// to a new process in between.
class PidPollEvents final : public ProcessEventSource {
public:
    explicit PidPollEvents(std::string procRoot = "/proc",
                           std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~PidPollEvents() override;
    PidPollEvents(const PidPollEvents&) = delete;
    PidPollEvents& operator=(const PidPollEvents&) = delete;

    // False when the ids cannot be listed.
    bool start() override;
    ProcessEventCounts takeEvents() override;
    std::string kind() const override;

private:
    void pollUntilStopped(std::vector<ProcessId> known);

    std::string m_procRoot;
    std::chrono::milliseconds m_interval;
    std::thread m_poller;

    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;     // guarded by m_mutex
    ProcessEventCounts m_counts; // guarded by m_mutex
};

} // namespace qv
