#pragma once

#include "app/instance_guard.h"
#include "connections/connection_list.h"
#include "panel/actions.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/desktop_entries.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/process_events.h"
#include "platform/processes.h"
#include "platform/tcp_table.h"
#include "scan/busy_flag.h"
#include "scan/scan.h"
#include "scan/triggers.h"
#include "scan/verdict.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/first_run.h"
#include "trust/trusted_list.h"
#include "ui/alert_popup.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/tour_window.h"
#include "ui/tray.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// A build for long runs (bench/memory_hour.sh) may run the timers QV_TIME_SCALE times as fast, so
// that an hour of the monitor passes in minutes; every other build runs them as written.
#ifndef QV_TIME_SCALE
#define QV_TIME_SCALE 1
#endif

namespace qv::app {

constexpr int kTimeScale = QV_TIME_SCALE;
static_assert(kTimeScale >= 1, "QV_TIME_SCALE divides the timers' intervals");

constexpr int scaledMs(int ms) {
    return std::max(1, ms / kTimeScale);
}

// What the monitor takes from the system. main() gives it the Linux services; tests give fakes.
struct Services {
    ProcessServices& processes;
    TcpTable& tcpTable;
    FileSystem& files;
    Launcher& launcher;
    Autostart& autostart;
    const PathFlavour& flavour;
    const Clock& clock;
    ui::Prompter& prompter;
    DesktopEntries& desktopEntries;
    // What a first run starts and trusts.
    FirstRun firstRun;
    // Opens and starts the process events; null when there is no source at all.
    std::function<std::unique_ptr<ProcessEventSource>()> openEvents;
    // Whether this system can be monitored.
    std::function<bool()> systemCheck;
    std::function<void(const QUrl&)> openUrl;
};

// Where things are.
struct Places {
    std::string ownPath;    // the running monitor's executable
    std::string dataFolder; // trusted list, snapshots, lock file
    QString webAddress;     // what the web link opens
    // For tests and the stress script, which have no display to read the verdicts from: when not empty,
    // every shown verdict appends each unknown and changed program to this file, a line each
    // ("unknown PATH" or "changed PATH"). qvmon takes it from $QV_REPORT_LOG.
    std::string reportLog;
};

// The running monitor: start-up and shutdown, the scan triggers, and the verdict shown in the main
// window, the tray and the alert popup. Everything runs on the window thread.
class Monitor : public QObject, private VerdictDisplay {
    Q_OBJECT

public:
    static constexpr int kNotifyMs = scaledMs(75);
    static constexpr int kBurstMs = scaledMs(500);
    static constexpr int kFallbackMs = scaledMs(60000);
    static constexpr int kTcpPollMs = scaledMs(100);
    static constexpr int kRestoreMs = scaledMs(1000);

    Monitor(const Services& services, Places places, QObject* parent = nullptr);
    ~Monitor() override;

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

    // The timers' ticks, reachable from tests.
    void notifyTick();
    void burstTick();
    void fallbackTick();
    // The connection monitor's poll.
    void tcpTick();
    // Arms the rescan burst unless one is under way.
    void startBurst();

    // Exit: the tray icon goes, the refresh level is saved, the program ends.
    void exit();
    // The session ends, or the monitor was told to stop or to quit: the level is saved and the program
    // ends. The session manager's save request only saves the level: a log-out can still be cancelled.
    void endSession();

    void about();
    void webLink();
    void showMain();
    // A click in the process list: the detail panel of the selected row.
    void panelClick();
    // Shows the quick-start tour, or brings it forward on its page.
    void showTour();
    // The restore timer's tick.
    void restoreTick();

    // Fills the Programs tab's list from the trusted list.
    void programshow();
    // Takes the ticked entries off the trusted list; their snapshots stay.
    void removeThese();

    ui::MainWindow& mainWindow() { return m_window; }
    ui::AlertPopup* alertPopup() const { return m_popup; }
    ui::TrayIcon& tray() { return m_tray; }
    ui::HiddenMenus& menus() { return m_menus; }
    ScanResults& results() { return m_scanner.results(); }
    BusyFlag& busy() { return m_busy; }
    const ScanTriggers& triggers() const { return m_triggers; }
    const QTimer& notifyTimer() const { return m_notifyTimer; }
    const QTimer& burstTimer() const { return m_burstTimer; }
    const QTimer& fallbackTimer() const { return m_fallbackTimer; }
    const QTimer& tcpTimer() const { return m_tcpTimer; }
    ConnectionMonitor& connections() { return m_connections; }
    PanelActions& actions() { return m_actions; }
    const PanelTarget& panelTarget() const { return m_panel; }
    const QTimer& restoreTimer() const { return m_restoreTimer; }
    ui::TourWindow* tour() const { return m_tour; }
    TrustedList& trustedList() { return m_trusted; }
    ProcessEventSource* eventSource() const { return m_events.get(); }

    static QString settingsApplication();

Q_SIGNALS:
    // The program should end with this code.
    void finished(int code);

private:
    // VerdictDisplay
    void systray(const std::string& tip) override;
    void showLook(const VerdictLook& look) override;
    void shownote(const std::string& text) override;
    void help(const std::string& list, const std::string& title, const std::string& advice) override;
    void warn(AlertPicture picture) override;
    void showAlertUnlessMainVisible() override;
    void closeAlert() override;

    void runScan(ScanKind kind);
    // Fills the panel's connection view.
    void fillConnectionView(std::vector<ProgramConnection> connections);
    void appendToReportLog(const ScanResults& results);
    // Lets pending window events run during a long rebuild, now and then rather than at every row.
    void letEventsRun();
    void createtrusted();
    // The program's icon for the panel: its desktop entry's, else the one for its kind of file.
    QIcon drawpix(const std::string& path);
    void restoreLevel();
    void saveLevel();
    // Tells the user, once for each new problem, what keeps the cache folder from being used.
    void checkCacheFolder();
    // True when the way out `end` must not run now: start-up is under way (it then runs at its end) or
    // the monitor has ended already.
    bool holdEnd(void (Monitor::*end)());
    void finish();
    ui::AlertPopup& popup();

    Services m_services;
    Places m_places;
    BusyFlag m_busy;
    SnapshotStore m_snapshots;
    TrustedList m_trusted;
    Scanner m_scanner;
    ScanTriggers m_triggers;
    ConnectionMonitor m_connections;
    PanelActions m_actions;
    PanelTarget m_panel;
    // The program whose connections the panel's view shows, and what it shows.
    std::optional<ProcessImage> m_connectionsOf;
    std::vector<ProgramConnection> m_shownConnections;
    QElapsedTimer m_sinceEvents;
    std::unique_ptr<ProcessEventSource> m_events;
    std::unique_ptr<InstanceGuard> m_instance;
    enum class Stage { Starting, Running, Ended };
    Stage m_stage = Stage::Starting;
    void (Monitor::*m_heldEnd)() = nullptr;

    ui::MainWindow m_window;
    ui::TrayIcon m_tray;
    ui::HiddenMenus m_menus;
    QPointer<ui::AlertPopup> m_popup;
    QPointer<ui::TourWindow> m_tour;
    std::optional<std::string>
        m_seedingNote;              // what the first run could not copy, for after the first verdict
    std::error_code m_cacheProblem; // the cache folder's problem the user was told of last

    QTimer m_notifyTimer;
    QTimer m_burstTimer;
    QTimer m_fallbackTimer;
    QTimer m_tcpTimer;
    QTimer m_restoreTimer;
};

} // namespace qv::app
