#pragma once

#include "platform/linux/exec_hook.h"
#include "platform/process_events.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

// Where qvmon looks for qvmon-events, in order: beside the running program (a portable copy, the build
// folder), where an install into another prefix put it relative to the program, and where the install
// into the prefix it was built for puts it (<prefix>/libexec/quorvane/qvmon-events).
std::vector<std::string> eventsHelperPlaces();

// A started source of process events, each handed `hook`: the process connector where the kernel lets
// us subscribe (root); else qvmon-events from the first of `helpers` whose file carries the capability
// cap_net_admin and that starts; else a one-second poll of /proc. Null when none can start.
std::unique_ptr<ProcessEventSource>
openProcessEvents(const ExecHook& hook = {}, const std::vector<std::string>& helpers = eventsHelperPlaces());

} // namespace qv
