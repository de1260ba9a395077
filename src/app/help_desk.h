#pragma once

#include "app/ports.h"
#include "app/views.h"
#include "base/busy_flag.h"

#include <memory>
#include <string>

namespace qv::app {

// What the window's help links open: the tour, the about box and the project's page.
class HelpDesk {
public:
    HelpDesk(MainView& window, WindowMaker& windows, Prompter& prompter, Shell& shell, BusyFlag& busy,
             std::string webAddress);

    // Shows the quick-start tour, made on first use and again after it was closed on its first page, and
    // brings it forward.
    void showTour();
    // The about box, which holds the monitor busy while it is open.
    void about();
    void openWebLink() { m_shell.openAddress(m_webAddress); }
    // What the about box names as the source of process starts and ends (ProcessEventSource::kind());
    // empty when there is none.
    void setEventSource(std::string kind) { m_eventSource = std::move(kind); }

private:
    void nextTourPage();

    WindowMaker& m_windows;
    Prompter& m_prompter;
    Shell& m_shell;
    BusyFlag& m_busy;
    std::string m_webAddress;
    std::string m_eventSource;
    // The tour, until one is wanted after it closed: a view is never let go from its own event.
    std::unique_ptr<TourView> m_tour;
    bool m_tourOpen = false;
    int m_tourPage = 0;
};

} // namespace qv::app
