#include "platform/linux/pid_poll_events.h"

#include <algorithm>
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

} // namespace

PidPoll::PidPoll(std::string procRoot)
    : m_processes(std::move(procRoot)) {}

std::optional<ProcessEventCounts> PidPoll::poll() {
    auto listed = m_processes.processIds();
    if (!listed) {
        return std::nullopt;
    }
    std::sort(listed->begin(), listed->end());
    ProcessEventCounts found;
    if (m_known) {
        found.creations = countMissing(*listed, *m_known);
        found.deletions = countMissing(*m_known, *listed);
    }
    m_known = std::move(listed);
    return found;
}

PidPollEvents::PidPollEvents(std::string procRoot, std::chrono::milliseconds interval)
    : m_poll(std::move(procRoot))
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
    if (!m_poll.poll()) {
        return false;
    }
    try {
        m_poller = std::thread([this] { pollUntilStopped(); });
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

void PidPollEvents::pollUntilStopped() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopRequested.wait_for(lock, m_interval, [this] { return m_stopping; })) {
            return;
        }
        lock.unlock();
        // A listing that fails is skipped; the next one is compared with the last that worked.
        const ProcessEventCounts found = m_poll.poll().value_or(ProcessEventCounts{});
        lock.lock();
        m_counts.creations += found.creations;
        m_counts.deletions += found.deletions;
    }
}

} // namespace qv
