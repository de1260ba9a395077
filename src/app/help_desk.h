#pragma once

#include "app/ports.h"
#include "base/busy_flag.h"
#include "ui/main_window.h"
#include "ui/tour_window.h"

#include <QObject>
#include <QPointer>
#include <string>

namespace qv::app {

// What the window's help links open: the tour, the about box and the project's page.
class HelpDesk : public QObject {
    Q_OBJECT

public:
    HelpDesk(ui::MainWindow& window, Prompter& prompter, Shell& shell, BusyFlag& busy, std::string webAddress,
             QObject* parent);
    ~HelpDesk() override;

    // Shows the quick-start tour, made on first use.
    void showTour();
    // What the about box names as the source of process starts and ends (ProcessEventSource::kind());
    // empty when there is none.
    void setEventSource(std::string kind);

private:
    void about();

    ui::MainWindow& m_window;
    Prompter& m_prompter;
    Shell& m_shell;
    BusyFlag& m_busy;
    std::string m_webAddress;
    std::string m_eventSource;
    QPointer<ui::TourWindow> m_tour;
};

} // namespace qv::app
