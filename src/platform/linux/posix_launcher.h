#pragma once

#include "platform/launcher.h"

namespace qv {

// Starts a program as a detached process of its own session: it outlives the monitor and never
// becomes the monitor's zombie.
class PosixLauncher final : public Launcher {
public:
    bool start(const std::string& program) override;
};

} // namespace qv
