#include "platform/linux/pid_poll_events.h"

#include <algorithm>
#include <system_error>

namespace qv {

PidPoll::PidPoll(std::string procRoot)
    : m_processes(std::move(procRoot)) {}

std::optional<ProcessEventCounts> PidPoll::poll() {
    auto listed = m_processes.processIds();
    if (!listed) {
        return std::nullopt;
    }
    std::sort(listed->begin(), listed->end());
    std::vector<Seen> now;
    now.reserve(listed->size());
    ProcessEventCounts found;
    auto known = m_known.begin();
    for (const ProcessId id : *listed) {
        for (; known != m_known.end() && known->id < id; ++known) {
            ++found.deletions;
        }
        Seen seen;
        seen.id = id;
        if (known == m_known.end() || known->id != id) {
            seen.executable = m_processes.executableLink(id);
            found.creations += m_baselineTaken ? 1 : 0;
        } else {
            seen.executable = std::move(known->executable);
            ++known;
            // A link that could not be read when its id came (a kernel thread, another user's process)
            // is not read again: such ids are often half of a desktop's, and every read is a lookup in
            // /proc, every second. Only a process that takes our user and then runs another program in
            // place (a set-user-id helper that drops its rights) goes unseen that way.
            if (seen.executable) {
                // Compared as the kernel gives it: a running file replaced or removed gains " (deleted)",
                // which counts as a change. That costs one scan, which then looks at the file it runs,
                // and spares a stat of every link so marked at every listing.
                auto link = m_processes.executableLink(id);
                if (link && *link != *seen.executable) {
                    ++found.creations;
                    seen.executable = std::move(link);
                }
            }
        }
        now.push_back(std::move(seen));
    }
    found.deletions += static_cast<std::uint64_t>(m_known.end() - known);
    m_known = std::move(now);
    m_baselineTaken = true;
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
    return m_counts.take();
}

bool PidPollEvents::wakeOnArrival(std::function<void()> wake) {
    m_counts.setWake(std::move(wake));
    return true;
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
        m_counts.add(m_poll.poll().value_or(ProcessEventCounts{}));
        lock.lock();
    }
}

} // namespace qv
