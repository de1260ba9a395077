#pragma once

#include "trust/trusted_list.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

// "Remove these" of the Programs tab: takes the ticked entries off the trusted list, the first to the
// last; their snapshots stay. The message to show when some of them are still listed, else nothing.
std::optional<std::string> removeThese(TrustedList& list, const std::vector<std::string>& ticked);

} // namespace qv
