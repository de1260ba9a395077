#pragma once

#include "platform/clock.h"

namespace qv {

// The system's wall clock.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

} // namespace qv
