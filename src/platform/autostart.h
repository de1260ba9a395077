#pragma once

#include <string>

namespace qv {

// Makes the monitor start with the user's session.
class Autostart {
public:
    virtual ~Autostart() = default;

    // Registers `program` to run at log-in. Failures are silently skipped, and an entry that the user
    // turned off stays off.
    virtual void addToRun(const std::string& program) = 0;
};

} // namespace qv
