#pragma once

#include <optional>
#include <string>

namespace qv {

// What a desktop's application entry tells about a program.
struct DesktopEntry {
    std::string fileName; // the entry's file name, e.g. "org.gnome.Nautilus.desktop"
    std::string name;     // Name
    std::string icon;     // Icon: a theme name or an absolute path; may be empty
    std::string version;  // the first X-*-Version key's value; may be empty
};

// The application entries of the user's desktop.
class DesktopEntries {
public:
    virtual ~DesktopEntries() = default;

    // The entry whose Exec or TryExec names the executable at `path`, or nothing. Called on a click in
    // the process list, so it must answer at once after its first call.
    virtual std::optional<DesktopEntry> entryFor(const std::string& path) = 0;
};

} // namespace qv
