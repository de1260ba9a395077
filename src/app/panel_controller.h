#pragma once

#include "app/icon_loader.h"
#include "app/ports.h"
#include "app/services.h"
#include "app/timings.h"
#include "app/verdict_view.h"
#include "base/busy_flag.h"
#include "connections/connection_list.h"
#include "panel/actions.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"
#include "ui/main_window.h"

#include <QIcon>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qv::app {

// What the user does in the main window: a click on a process row opens the detail panel with the
// program's name, icon and connections, and its four links act on the program; the Programs tab
// shows the trusted list and takes entries off it. "Timer3" polls the TCP table for the panel's
// connections while the window can be seen, "Timer5" waits before a program's file is written back;
// both are named children, as is the "iconLoader" that reads the icons of desktop entries.
class PanelController : public QObject {
    Q_OBJECT

public:
    PanelController(const Services& services, const FrontEnd& frontEnd, TrustedList& trusted,
                    SnapshotStore& snapshots, BusyFlag& busy, ui::MainWindow& window, VerdictView& view,
                    const Timings& timings, QObject* parent = nullptr);

    // The connection poll runs from the end of start-up, while the window can be seen.
    void startPolling();

Q_SIGNALS:
    // An action changed what a scan finds.
    void rescanWanted();

private:
    // A click in the process list: the detail panel of the selected row.
    void openPanel();
    // The program's icon for the panel: its desktop entry's, else the theme's picture of a program. An
    // icon that takes long to load is shown when it comes, if the panel still shows the program.
    QIcon programIcon(const std::string& path);
    // Starts loading the icon that `name` names, the theme's picture of a program after it when
    // `thenGeneric` and it gives none: the icon when it came at once, else none for now.
    QIcon loadIcon(const std::string& name, bool thenGeneric);
    void showLoadedIcon(quint64 ticket, const QImage& picture);
    void pollConnections();
    // Out of sight the poll rests; back in sight the list is rebuilt from a fresh snapshot at once.
    void followWindow(bool seen);
    void showConnections(std::vector<ProgramConnection> connections);
    // Lets pending window events run during a long rebuild, now and then rather than at every row.
    void letEventsRun();
    // Fills the Programs tab's list from the trusted list.
    void showTrustedList();
    // Takes the ticked entries off the trusted list; their snapshots stay.
    void removeTicked();

    const Services& m_services;
    FrontEnd m_frontEnd;
    TrustedList& m_trusted;
    BusyFlag& m_busy;
    ui::MainWindow& m_window;
    VerdictView& m_view;
    std::unique_ptr<Timer> m_tcpPoll;
    std::unique_ptr<Timer> m_restore;
    IconLoader* m_icons;
    ConnectionMonitor m_connections;
    PanelActions m_actions;
    PanelTarget m_target;
    // The load of the panel's icon that is still awaited, or 0; whether the theme's picture of a program
    // is to be loaded when it brings none.
    quint64 m_awaitedIcon = 0;
    bool m_genericAfterAwaited = false;
    bool m_awaitingGeneric = false;
    // The theme's picture of a program, once loaded (null when the theme has none): what the panel shows
    // while an icon loads.
    std::optional<QImage> m_programPicture;
    // The program whose connections the panel's view shows, and what it shows.
    std::optional<ProcessImage> m_connectionsOf;
    std::vector<ProgramConnection> m_shownConnections;
    // When pending events last ran during a rebuild.
    std::optional<std::chrono::steady_clock::time_point> m_eventsRan;
    bool m_polling = false;
    // While set, a rebuild lets no events run.
    bool m_holdEvents = false;
};

} // namespace qv::app
