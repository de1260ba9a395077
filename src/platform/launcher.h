#pragma once

#include <string>
#include <vector>

namespace qv {

// Starts programs for the user.
class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts the executable at `program` with no arguments, as a program of its own: never through a
    // shell, without waiting for it. True when it was started.
    virtual bool start(const std::string& program) = 0;
    // Starts a command, its first word the program (looked up in PATH when it holds no "/"), with no
    // terminal and its output discarded, without waiting for it. True when it was started.
    virtual bool startHidden(const std::vector<std::string>& command) = 0;
};

} // namespace qv
