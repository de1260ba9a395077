#pragma once

namespace qv::app {

// The main window's tabs on the left.
enum class Tab { Monitor, Programs, Updates };

// What the main window shows right of the tabs. The message box and the detail panel share a place.
struct Panes {
    bool processList = true;
    bool messageBox = true;
    bool detailPanel = false;
    bool programsPage = false;
    bool updatesNotice = false;

    bool operator==(const Panes&) const = default;
};

// What the window shows once the user chose `tab`, after `before`: the Monitor tab the process list and
// the message box, the Programs tab the trusted list (an updates notice shown before stays beneath it),
// the Updates tab its notice alone. Every tab closes the detail panel.
Panes panesFor(Tab tab, const Panes& before);

// The detail panel opened in the message box's place, or closed and the message box back.
Panes withPanel(const Panes& before, bool open);

} // namespace qv::app
