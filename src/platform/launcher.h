#pragma once

#include <string>

namespace qv {

// Starts programs for the user.
class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts the executable at `program` with no arguments, as a program of its own: never through a
    // shell, without waiting for it. True when it was started.
    virtual bool start(const std::string& program) = 0;
};

} // namespace qv
