#pragma once

#include <string>
#include <string_view>

namespace qv {

// `path` as the one argument of an Exec value: quoted for the command line, then escaped as a string
// value, whose escapes a reader undoes first.
std::string execArgument(std::string_view path);

// `text` as a string value: backslashes, line breaks and the spaces at either end escaped.
std::string stringValue(std::string_view text);

// The autostart desktop entry that runs `program`, a path taken byte for byte.
std::string autostartEntry(const std::string& program);

// True when the desktop entry `entry` was turned off: Hidden=true or X-GNOME-Autostart-enabled=false
// in its [Desktop Entry] group.
bool isTurnedOff(std::string_view entry);

} // namespace qv
