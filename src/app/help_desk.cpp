#include "app/help_desk.h"

namespace qv::app {

HelpDesk::HelpDesk(ui::MainWindow& window, Prompter& prompter, Shell& shell, BusyFlag& busy,
                   std::string webAddress, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_busy(busy)
    , m_webAddress(std::move(webAddress)) {
    m_window.setWebAddress(QString::fromStdString(m_webAddress));
    connect(&m_window, &ui::MainWindow::aboutRequested, this, &HelpDesk::about);
    connect(&m_window, &ui::MainWindow::webLinkRequested, this,
            [this] { m_shell.openAddress(m_webAddress); });
    connect(&m_window, &ui::MainWindow::helpRequested, this, &HelpDesk::showTour);
}

HelpDesk::~HelpDesk() {
    // The tour is a window of its own, without a parent to take it along.
    delete m_tour.data();
}

void HelpDesk::showTour() {
    if (!m_tour) {
        m_tour = new ui::TourWindow();
        m_tour->setObjectName(QStringLiteral("frmTour"));
    }
    m_tour->show();
    m_tour->raise();
    m_tour->activateWindow();
}

void HelpDesk::setEventSource(std::string kind) {
    m_eventSource = std::move(kind);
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
