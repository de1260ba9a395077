#pragma once

#include "app/help_desk.h"
#include "app/panel_controller.h"
#include "app/ports.h"
#include "app/rescan_scheduler.h"
#include "app/services.h"
#include "app/timings.h"
#include "app/verdict_view.h"
#include "base/busy_flag.h"
#include "scan/scan.h"
#include "scan/scan_history.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"
#include "ui/main_window.h"
#include "ui/tray.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace qv::app {

// The running monitor: start-up and shutdown. Its parts, each a named child: the rescan scheduler
// says when a scan runs, the verdict view shows what it found, the panel controller answers the
// user's clicks in the main window. Everything runs on the window thread.
class Monitor : public QObject {
    Q_OBJECT

public:
    Monitor(const Services& services, const FrontEnd& frontEnd, Places places, const Timings& timings = {},
            QObject* parent = nullptr);

    // How start-up ended.
    enum class StartUp {
        Started,    // this monitor runs
        OtherShown, // another monitor of the data folder runs and was asked to show its window
        Failed,     // the lock could not be taken; the user was told why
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

    ui::MainWindow& window() { return m_window; }
    ui::TrayIcon& tray() { return m_tray; }
    ui::HiddenMenus& menus() { return m_menus; }
    // Where the monitor's process events come from; null when there is none.
    ProcessEventSource* events() const { return m_scheduler.events(); }

Q_SIGNALS:
    // The program should end with this code.
    void finished(int code);

private:
    void runScan(ScanKind kind);
    void createtrusted();
    void showMain();
    // True when the way out `end` must not run now: start-up is under way (it then runs at its end) or
    // the monitor has ended already.
    bool holdEnd(void (Monitor::*end)());
    void finish();

    Services m_services;
    FrontEnd m_frontEnd;
    Places m_places;
    BusyFlag m_busy;
    SnapshotStore m_snapshots;
    TrustedList m_trusted;
    Scanner m_scanner;
    ScanHistory m_history;
    std::unique_ptr<InstanceGuard> m_instance;
    enum class Stage { Starting, Running, Ended };
    Stage m_stage = Stage::Starting;
    void (Monitor::*m_heldEnd)() = nullptr;

    ui::MainWindow m_window;
    ui::TrayIcon m_tray;
    ui::HiddenMenus m_menus;
    // What the first run could not copy, said after the first verdict.
    std::optional<std::string> m_seedingNote;

    // Children of the monitor, which tests find by name; members, so that they go before what they use.
    HelpDesk m_help;
    VerdictView m_view;
    RescanScheduler m_scheduler;
    PanelController m_panel;
};

} // namespace qv::app
