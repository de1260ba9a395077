#pragma once

#include "platform/launcher.h"

namespace qv {

// Starts programs as detached processes of their own session: they outlive the monitor and never
// become the monitor's zombies.
class PosixLauncher final : public Launcher {
public:
    bool start(const std::string& program) override;
    bool startHidden(const std::vector<std::string>& command) override;
};

} // namespace qv
