#include "platform/linux/pid_poll_events.h"

#include "platform/linux/proc_processes.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace qv {
namespace {

// How many ids of the sorted list `from` are missing from the sorted list `in`.
std::uint64_t countMissing(const std::vector<ProcessId>& from, const std::vector<ProcessId>& in) {
    std::uint64_t missing = 0;
    auto other = in.begin();
    for (const ProcessId id : from) {
        other = std::lower_bound(other, in.end(), id);
        if (other == in.end() || *other != id) {
            ++missing;
        }
    }
    return missing;
}

std::optional<std::vector<ProcessId>> sortedIds(LinuxProcesses& processes) {
    auto ids = processes.processIds();
    if (ids) {
        std::sort(ids->begin(), ids->end());
    }
    return ids;
}

} // namespace

PidPollEvents::PidPollEvents(std::string procRoot, std::chrono::milliseconds interval)
    : m_procRoot(std::move(procRoot))
    , m_interval(interval) {}

PidPollEvents::~PidPollEvents() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    if (m_poller.joinable()) {
        m_poller.join();
    }
}

bool PidPollEvents::start() {
    if (m_poller.joinable()) {
        return true;
    }
    LinuxProcesses processes(m_procRoot);
    auto baseline = sortedIds(processes);
    if (!baseline) {
        return false;
    }
    try {
        m_poller = std::thread(
            [this, known = std::move(*baseline)]() mutable { pollUntilStopped(std::move(known)); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

ProcessEventCounts PidPollEvents::takeEvents() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_counts, {});
}

std::string PidPollEvents::kind() const {
    return "process id poll";
}

void PidPollEvents::pollUntilStopped(std::vector<ProcessId> known) {
    LinuxProcesses processes(m_procRoot);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopRequested.wait_for(lock, m_interval, [this] { return m_stopping; })) {
            return;
        }
        lock.unlock();
        // A listing that fails is skipped; the next one is compared with the last that worked.
        auto listed = sortedIds(processes);
        ProcessEventCounts found;
        if (listed) {
            found.creations = countMissing(*listed, known);
            found.deletions = countMissing(known, *listed);
            known = std::move(*listed);
        }
        lock.lock();
        m_counts.creations += found.creations;
        m_counts.deletions += found.deletions;
    }
}

} // namespace qv
