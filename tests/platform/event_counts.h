#pragma once

#include "platform/process_events.h"

#include <ostream>

namespace qv {

inline bool operator==(const ProcessEventCounts& a, const ProcessEventCounts& b) {
    return a.creations == b.creations && a.deletions == b.deletions && a.others == b.others;
}

inline void PrintTo(const ProcessEventCounts& counts, std::ostream* out) {
    *out << "{creations " << counts.creations << ", deletions " << counts.deletions << ", others "
         << counts.others << "}";
}

namespace test {

inline void addTo(ProcessEventCounts& total, const ProcessEventCounts& more) {
    total.creations += more.creations;
    total.deletions += more.deletions;
    total.others += more.others;
}

} // namespace test
} // namespace qv
