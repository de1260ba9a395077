#pragma once

#include "platform/process_events.h"

#include <memory>

namespace qv {

// A started source of process events: the process connector where the kernel lets us subscribe (root),
// else a one-second poll of /proc. Null when neither can start.
std::unique_ptr<ProcessEventSource> openProcessEvents();

} // namespace qv
