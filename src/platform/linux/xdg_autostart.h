#pragma once

#include "platform/autostart.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Where the session looks for the user's autostart entries: $XDG_CONFIG_HOME/autostart when that is an
// absolute path, else ~/.config/autostart. Nothing when the user has no home folder.
std::optional<std::string> defaultAutostartFolder();

// `path` as the one argument of an Exec value: quoted for the command line, then escaped as a string
// value, whose escapes a reader undoes first.
std::string execArgument(std::string_view path);

// The autostart desktop entry that runs `program`, a path taken byte for byte.
std::string autostartEntry(const std::string& program);

// True when the desktop entry `entry` was turned off: Hidden=true or X-GNOME-Autostart-enabled=false
// in its [Desktop Entry] group.
bool isTurnedOff(std::string_view entry);

// Autostart through a desktop entry, qvmon.desktop, in an XDG autostart folder. The entry is written
// anew at every start, so that it follows the program when it moves, unless the user turned it off.
class XdgAutostart final : public Autostart {
public:
    explicit XdgAutostart(std::string folder);

    void addToRun(const std::string& program) override;

private:
    std::string m_folder;
};

} // namespace qv
