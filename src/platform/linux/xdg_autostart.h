#pragma once

#include "platform/autostart.h"
#include "platform/linux/autostart_entry.h"

#include <optional>
#include <string>

namespace qv {

// Where the session looks for the user's autostart entries (autostartFolder), from this process's
// $XDG_CONFIG_HOME and home folder.
std::optional<std::string> defaultAutostartFolder();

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
