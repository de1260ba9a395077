#include "platform/linux/event_counter.h"

#include <utility>

namespace qv {

void EventCounter::add(const ProcessEventCounts& counts) {
    if (counts.creations == 0 && counts.deletions == 0 && counts.others == 0) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    m_counts.creations += counts.creations;
    m_counts.deletions += counts.deletions;
    m_counts.others += counts.others;
}

ProcessEventCounts EventCounter::take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_counts, {});
}

} // namespace qv
