#include "app/help_desk.h"

namespace qv::app {

HelpDesk::HelpDesk(MainView& window, WindowMaker& windows, Prompter& prompter, Shell& shell, BusyFlag& busy,
                   std::string webAddress)
    : m_windows(windows)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_busy(busy)
    , m_webAddress(std::move(webAddress)) {
    window.setWebAddress(m_webAddress);
}

namespace {

constexpr int kTourPages = 6;

} // namespace

void HelpDesk::showTour() {
    if (!m_tourOpen) {
        m_tourOpen = true;
        m_tour = m_windows.makeTour(TourEvents{[this] { nextTourPage(); }, [this] { m_tourOpen = false; }});
        m_tourPage = 1;
        m_tour->showPage(m_tourPage);
    }
    m_tour->bringForward();
}

void HelpDesk::nextTourPage() {
    // The last page's "Next" ends the tour.
    if (m_tourPage >= kTourPages) {
        m_tour->close();
        return;
    }
    m_tour->showPage(++m_tourPage);
}

void HelpDesk::about() {
    const BusyFlag::Hold busy(m_busy);
    // Says how quickly a start is seen: the connector and the helper at once, the poll within a second.
    const std::string events = m_eventSource.empty()
                                   ? "No process starts and ends reach it here: it scans every 31 minutes.\n"
                                   : "Process starts and ends reach it through the " + m_eventSource + ".\n";
    m_prompter.information(BoxOwner::MainWindow, "About Quorvane",
                           "Quorvane Application Monitor, by the Quorvane developers.\n" + events +
                               "Visit the project's page at " + m_webAddress);
}

} // namespace qv::app
