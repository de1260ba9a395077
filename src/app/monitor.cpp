#include "app/monitor.h"

#include "app/refresh_level.h"
#include "app/report_log.h"
#include "ui/plain_text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>
#include <cstdio>

namespace qv::app {
namespace {

std::string inFolder(const PathFlavour& flavour, const std::string& folder, const char* name) {
    return folder + flavour.separator() + name;
}

// Said on standard error first: the box waits for a user who may not be there.
void tellWhyNotStarted(Prompter& prompter, const std::string& problem) {
    std::fprintf(stderr, "qvmon: %s\n", problem.c_str());
    std::fflush(stderr);
    prompter.error(BoxOwner::None, "Quorvane", problem);
}

} // namespace

Monitor::Monitor(const Services& services, const FrontEnd& frontEnd, Places places, const Timings& timings,
                 QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_frontEnd(frontEnd)
    , m_places(std::move(places))
    , m_snapshots(services.files, services.flavour, m_places.dataFolder)
    , m_trusted(services.files, services.flavour, m_snapshots, m_busy,
                inFolder(services.flavour, m_places.dataFolder, "trusted.txt"),
                inFolder(services.flavour, m_places.dataFolder, "trustedb.txt"))
    , m_scanner(services.processes, m_trusted, m_snapshots, services.flavour, m_places.ownPath)
    , m_history(services.history)
    , m_help(m_window, frontEnd.prompter, frontEnd.shell, m_busy, m_places.webAddress, this)
    , m_view(m_window, m_tray, frontEnd, m_services.clock, this)
    , m_scheduler(m_busy, timings, frontEnd.timers, frontEnd.dispatcher,
                  {[this](ScanKind kind) { runScan(kind); }, [this] { m_view.showChecking(); }})
    , m_panel(m_services, frontEnd, m_trusted, m_snapshots, m_busy, m_window, m_view, timings, this) {
    m_scanner.rememberComparisons(services.clock);
    if (services.firstRun.sessionPrograms) {
        m_scanner.trustSystemProgramsOnTheirWord(*services.firstRun.sessionPrograms, services.files);
    }
    m_help.setObjectName(QStringLiteral("helpDesk"));
    m_view.setObjectName(QStringLiteral("verdictView"));
    m_panel.setObjectName(QStringLiteral("panelController"));
    connect(&m_panel, &PanelController::rescanWanted, this, [this] { m_scheduler.startBurst(); });
    connect(&m_view, &VerdictView::mainWindowWanted, this, &Monitor::showMain);

    connect(&m_window, &ui::MainWindow::exitRequested, this, &Monitor::exit);
    connect(&m_window, &ui::MainWindow::refreshMenuRequested, this,
            [this](const QPoint& at) { m_menus.refreshMenu()->popup(at); });
    connect(&m_tray, &ui::TrayIcon::menuRequested, this,
            [this](const QPoint& at) { m_menus.trayMenu()->popup(at); });
    connect(&m_tray, &ui::TrayIcon::showRequested, this, &Monitor::showMain);
    connect(m_menus.showItem(), &QAction::triggered, this, &Monitor::showMain);
    connect(m_menus.exitItem(), &QAction::triggered, this, &Monitor::exit);

    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A save request may be a checkpoint or a log-out that the user cancels yet: the level is saved
        // and monitoring goes on. Before start-up restored the level, the stored one is still the user's.
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (m_stage == Stage::Running) {
                saveLevel(m_frontEnd.settings, m_menus);
            }
        });
        connect(application, &QCoreApplication::aboutToQuit, this, &Monitor::endSession);
    }
}

bool Monitor::create() {
    if (m_places.dataFolder.empty()) {
        tellWhyNotStarted(
            m_frontEnd.prompter,
            "Quorvane cannot start: it finds no folder for its data. Set HOME, or XDG_DATA_HOME, to "
            "the full path of a folder of yours and start Quorvane again.");
        m_stage = Stage::Ended;
        return false;
    }
    // Each step may fail without stopping the next.
    if (!m_places.ownPath.empty()) {
        m_services.autostart.addToRun(m_places.ownPath);
    }
    m_services.files.makeFolder(m_places.dataFolder, 0700);
    m_services.files.makeFolder(m_services.flavour.cacheFolder(m_places.dataFolder), 0700);
    if (const auto refusal = m_services.systemCheck()) {
        m_frontEnd.prompter.information(BoxOwner::None, "Quorvane", *refusal);
        m_stage = Stage::Ended;
        return false;
    }
    return true;
}

Monitor::StartUp Monitor::load() {
    m_scheduler.listenTo(m_services.openEvents ? m_services.openEvents() : nullptr);
    const ProcessEventSource* events = m_scheduler.events();
    m_help.setEventSource(events != nullptr ? events->kind() : std::string());
    m_window.adjustLayout();
    m_view.showStarting();
    m_view.showMessage("Quorvane started\r\nLoading Trusted applications list ..");
    m_busy.set(false);

    m_instance = m_frontEnd.guard(m_places.dataFolder);
    switch (m_instance->acquire([this] { showMain(); })) {
    case InstanceGuard::Outcome::Alone:
        break;
    case InstanceGuard::Outcome::OtherShown:
        m_tray.remove();
        m_stage = Stage::Ended;
        return StartUp::OtherShown;
    case InstanceGuard::Outcome::OtherSilent:
    case InstanceGuard::Outcome::Failed: {
        m_tray.remove();
        m_stage = Stage::Ended;
        tellWhyNotStarted(m_frontEnd.prompter, m_instance->problem());
        return StartUp::Failed;
    }
    }
    // Only now that no other monitor of the folder runs may what a killed write left be taken away.
    m_services.files.removeTemporaries(m_places.dataFolder);
    m_trusted.clearLeftovers();
    m_snapshots.clearLeftovers();

    m_window.styleMessageBox();
    if (!m_services.files.isRegularFile(m_trusted.path())) {
        createtrusted();
    }
    m_window.time1();
    m_window.hidedialog();
    runScan(ScanKind::Fallback);
    // Said after the first verdict, whose messages would replace it.
    if (m_seedingNote) {
        m_view.showMessage(*std::exchange(m_seedingNote, std::nullopt));
    }
    m_window.blendMessageBox();
    restoreLevel(m_frontEnd.settings, m_menus);
    m_panel.startPolling();

    // The timers tick only once start-up is done, so the first scan comes before any other.
    m_scheduler.start();
    m_stage = Stage::Running;
    if (m_heldEnd) {
        (this->*m_heldEnd)();
    }
    return StartUp::Started;
}

void Monitor::createtrusted() {
    m_help.showTour();
    const SeedOutcome outcome = qv::createtrusted(m_services.firstRun, m_trusted, m_services.launcher,
                                                  m_services.processes, m_services.files);
    if (outcome.listError) {
        m_frontEnd.prompter.error(BoxOwner::None, "Quorvane",
                                  "unexpected failure while creating the trusted list. Error " +
                                      outcome.listError.message());
    }
    m_seedingNote = seedingNote(outcome);
}

void Monitor::runScan(ScanKind kind) {
    m_view.tellCacheFolderProblem(m_snapshots.cacheFolderProblem(), m_snapshots.cacheFolder());
    const std::optional<ScanResult> result = m_scanner.scan(kind);
    if (result) {
        appendToReportLog(m_places.reportLog, *result);
        m_history.record(*result);
    }
    m_view.showScan(result);
}

void Monitor::showMain() {
    m_window.showMainWindow();
    m_view.mainWindowShown();
}

void Monitor::exit() {
    if (holdEnd(&Monitor::exit)) {
        return;
    }
    m_tray.remove();
    saveLevel(m_frontEnd.settings, m_menus);
    finish();
}

void Monitor::endSession() {
    if (holdEnd(&Monitor::endSession)) {
        return;
    }
    saveLevel(m_frontEnd.settings, m_menus);
    m_window.setSessionEnding(true);
    m_window.close();
    finish();
}

bool Monitor::holdEnd(void (Monitor::*end)()) {
    if (m_stage == Stage::Running) {
        return false;
    }
    // No box waits for a user who is leaving. An end asked for during start-up waits for its last step:
    // ending earlier would store the level of the layout over the user's, and the start-up steps would
    // run on after the event loop was told to stop.
    m_frontEnd.prompter.dismiss();
    if (m_stage == Stage::Starting && m_heldEnd == nullptr) {
        m_heldEnd = end;
    }
    return true;
}

void Monitor::finish() {
    m_stage = Stage::Ended;
    m_frontEnd.prompter.dismiss();
    Q_EMIT finished(0);
}

} // namespace qv::app
