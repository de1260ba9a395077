#pragma once

#include "platform/event_log.h"

#include <string>
#include <string_view>

namespace qv {

// The fields of the history's entries, as programs that collect it find them.
inline constexpr std::string_view kEventField = "QV_EVENT";     // unknown, changed, cleared or action
inline constexpr std::string_view kProgramField = "QV_PROGRAM"; // the program as the user knows it, bytes
inline constexpr std::string_view kProcessField = "QV_PID";     // a process that runs it, in decimal
inline constexpr std::string_view kWasField = "QV_WAS";         // the set a cleared program left
inline constexpr std::string_view kVerdictField = "QV_VERDICT"; // safe, information or warning
inline constexpr std::string_view kActionField =
    "QV_ACTION"; // trust, untrust, unload, delete, recover, remove
inline constexpr std::string_view kResultField = "QV_RESULT";   // done, failed or cancelled
inline constexpr std::string_view kReasonField = "QV_REASON";   // why an action failed
inline constexpr std::string_view kStoppedField = "QV_STOPPED"; // the processes Unload This stopped

// What the user asked for, by its link.
enum class HistoryAction { TrustThis, NotTrusted, UnloadThis, DeleteThis, RecoverThis, RemoveThese };

enum class ActionResult { Done, Failed, Cancelled };

// The entry for `action` on `program` (as the user knows it, bytes as they came): `note` says what
// happened as the message box does, `reason` why it failed. A failed action is a warning.
LogEntry actionEntry(HistoryAction action, const std::string& program, ActionResult result,
                     const std::string& note, const std::string& reason = {});

} // namespace qv
