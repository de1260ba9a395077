#pragma once

#include "app/ports.h"
#include "app/services.h"
#include "app/timings.h"
#include "app/verdict_presenter.h"
#include "app/views.h"
#include "base/busy_flag.h"
#include "connections/connection_list.h"
#include "panel/actions.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::app {

// What the user does in the main window: a click on a process row opens the detail panel with the
// program's name, icon and connections, and its four links act on the program; the Programs tab
// shows the trusted list and takes entries off it. Its TCP poll timer reads the panel's connections while
// the window can be seen; its restore timer waits before a program's file is written back.
class PanelPresenter {
public:
    // `rescanWanted` runs when an action changed what a scan finds.
    PanelPresenter(const Services& services, const FrontEnd& frontEnd, TrustedList& trusted,
                   SnapshotStore& snapshots, BusyFlag& busy, MainView& window, VerdictPresenter& verdicts,
                   const Timings& timings, std::function<void()> rescanWanted);

    // The connection poll runs from the end of start-up, while the window can be seen.
    void startPolling();
    // Out of sight the poll rests; back in sight the list is rebuilt from a fresh snapshot at once.
    void followWindow(bool seen);

    // A click on a tab: the tab selected and its panes shown; the Programs tab fills its list.
    void tabClicked(Tab tab);
    // A click in the process list: the detail panel of the selected row.
    void openPanel();
    // The message box back in the detail panel's place.
    void closePanel();
    // The panel's four links, on the program it shows.
    void trustThis() { m_actions.trustThis(m_target); }
    void notTrusted() { m_actions.notTrusted(m_target); }
    void unloadThis() { m_actions.unloadThis(m_target); }
    void deleteOrRecover() { m_actions.deleteOrRecover(m_target); }
    // Fills the Programs tab's list from the trusted list.
    void showTrustedList();
    // Takes the ticked entries off the trusted list; their snapshots stay.
    void removeTicked();

private:
    void pollConnections();
    void showConnections(std::vector<ProgramConnection> connections);
    // Lets pending window events run during a long rebuild, now and then rather than at every row.
    void letEventsRun();

    const Services& m_services;
    FrontEnd m_frontEnd;
    TrustedList& m_trusted;
    BusyFlag& m_busy;
    MainView& m_window;
    VerdictPresenter& m_verdicts;
    std::function<void()> m_rescanWanted;
    std::unique_ptr<Timer> m_tcpPoll;
    std::unique_ptr<Timer> m_restore;
    ConnectionMonitor m_connections;
    PanelActions m_actions;
    PanelTarget m_target;
    // What the window shows now.
    Panes m_panes;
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
