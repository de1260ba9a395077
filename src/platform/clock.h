#pragma once

#include <chrono>

namespace qv {

// Wall-clock time, the clock file times are kept in; tests replace it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

} // namespace qv
