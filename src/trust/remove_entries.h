#pragma once

#include "platform/event_log.h"
#include "trust/trusted_list.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

// "Remove these" of the Programs tab: takes the ticked entries off the trusted list, the first to the
// last; their snapshots stay. Each entry's outcome goes to the history. The message to show when some
// of them are still listed, else nothing.
std::optional<std::string> removeThese(TrustedList& list, EventLog& history,
                                       const std::vector<std::string>& ticked);

} // namespace qv
