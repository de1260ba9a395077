#pragma once

#include "platform/linux/proc_processes.h"
#include "platform/process_events.h"
#include "platform/processes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv {

// Listings of the process ids of a /proc tree, each compared with the last one that worked: ids new
// since then are creations, ids gone are deletions. The first listing is the baseline.
class PidPoll {
public:
    explicit PidPoll(std::string procRoot = "/proc");

    // Lists the ids once: what changed since the last listing that worked, nothing at all when the ids
    // cannot be listed. The first listing that works counts nothing.
    std::optional<ProcessEventCounts> poll();

private:
    LinuxProcesses m_processes;
    std::optional<std::vector<ProcessId>> m_known; // sorted; nothing before the baseline
};

// Process events found by a PidPoll at a fixed interval, for when the process connector cannot be
// opened. A process that runs another program through exec keeps its id, so this source does not see
// it; nor a process that starts and ends between two listings, nor an id that goes to a new process in
// between.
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
    void pollUntilStopped();

    PidPoll m_poll; // the poller's alone once it runs
    std::chrono::milliseconds m_interval;
    std::thread m_poller;

    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;     // guarded by m_mutex
    ProcessEventCounts m_counts; // guarded by m_mutex
};

} // namespace qv
