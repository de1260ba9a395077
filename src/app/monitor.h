#pragma once

#include "app/help_desk.h"
#include "app/panel_presenter.h"
#include "app/ports.h"
#include "app/rescan_scheduler.h"
#include "app/services.h"
#include "app/timings.h"
#include "app/verdict_presenter.h"
#include "app/views.h"
#include "base/busy_flag.h"
#include "scan/scan.h"
#include "scan/scan_history.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::app {

// The running monitor: start-up and shutdown. Its parts: the rescan scheduler says when a scan runs, the
// verdict presenter shows what it found, the panel presenter answers the user's clicks in the main
// window, the help desk opens the tour, the about box and the web link. Everything runs on the window
// thread.
class Monitor {
public:
    // `finished` runs with the exit code when the program should end.
    Monitor(const Services& services, const FrontEnd& frontEnd, const Views& views, Places places,
            const Timings& timings, std::function<void(int code)> finished);
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // How start-up ended.
    enum class StartUp {
        Started,    // this monitor runs
        OtherShown, // another monitor of the data folder runs and was asked to show its window
        Failed,     // the data folder is held and its monitor does not answer, or the guard failed; the
                    // user was told why
    };

    // The steps when the window is made: autostart, the cache folder, the system check. False when the
    // system is refused; the box was shown and the program ends.
    bool create();
    // The start-up steps, up to the first scan and the refresh level. Unless it started, this monitor
    // ends. An end asked for meanwhile (Exit, the session's end) comes right after the last step.
    StartUp load();

    // Exit: the tray icon goes, the refresh level is saved, the program ends.
    void exit();
    // The session ends, or the monitor was told to stop or to quit: the level is saved and the program
    // ends. The session manager's save request only saves the level: a log-out can still be cancelled.
    void endSession();

    // Where the monitor's process events come from; null when there is none.
    ProcessEventSource* events() const { return m_scheduler.events(); }

private:
    void runScan(ScanKind kind);
    void createtrusted();
    void showMain();
    // A click on the tray icon opens its menu once the time for a double click has passed.
    void trayClicked();
    void removeTrayIcon();
    // True when the way out `end` must not run now: start-up is under way (it then runs at its end) or
    // the monitor has ended already.
    bool holdEnd(void (Monitor::*end)());
    void finish();

    Services m_services;
    FrontEnd m_frontEnd;
    MainView& m_window;
    TrayView& m_tray;
    Places m_places;
    std::function<void(int)> m_finished;
    BusyFlag m_busy;
    SnapshotStore m_snapshots;
    TrustedList m_trusted;
    Scanner m_scanner;
    ScanHistory m_history;
    std::unique_ptr<InstanceGuard> m_instance;
    enum class Stage { Starting, Running, Ended };
    Stage m_stage = Stage::Starting;
    void (Monitor::*m_heldEnd)() = nullptr;
    // What the first run could not copy, said after the first verdict.
    std::optional<std::string> m_seedingNote;
    std::unique_ptr<Timer> m_trayMenu;

    HelpDesk m_help;
    VerdictPresenter m_verdicts;
    RescanScheduler m_scheduler;
    PanelPresenter m_panel;
};

} // namespace qv::app
