#include "app/monitor.h"

#include "app/refresh_level.h"
#include "app/report_log.h"
#include "app/timer_roles.h"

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

Monitor::Monitor(const Services& services, const FrontEnd& frontEnd, const Views& views, Places places,
                 const Timings& timings, std::function<void(int)> finished)
    : m_services(services)
    , m_frontEnd(frontEnd)
    , m_window(views.main)
    , m_tray(views.tray)
    , m_places(std::move(places))
    , m_finished(std::move(finished))
    , m_snapshots(services.files, services.flavour, m_places.dataFolder)
    , m_trusted(services.files, services.flavour, m_snapshots, m_busy,
                inFolder(services.flavour, m_places.dataFolder, "trusted.txt"),
                inFolder(services.flavour, m_places.dataFolder, "trustedb.txt"))
    , m_scanner(services.processes, m_trusted, m_snapshots, services.flavour, m_places.ownPath)
    , m_history(services.history)
    , m_trayMenu(frontEnd.timers.make(timerName(TimerRole::TrayMenu), {views.tray.doubleClickTime(), true},
                                      [this] { m_tray.popUpMenu(); }))
    , m_help(views.main, views.windows, frontEnd.prompter, frontEnd.shell, m_busy, m_places.webAddress)
    , m_verdicts(views.main, views.tray, views.windows, frontEnd, m_services.clock, [this] { showMain(); })
    , m_scheduler(m_busy, timings, frontEnd.timers, frontEnd.dispatcher,
                  {[this](ScanKind kind) { runScan(kind); }, [this] { m_verdicts.showChecking(); }})
    , m_panel(m_services, frontEnd, m_trusted, m_snapshots, m_busy, views.main, m_verdicts, timings,
              [this] { m_scheduler.startBurst(); }) {
    m_scanner.rememberComparisons(services.clock);
    if (services.firstRun.sessionPrograms) {
        m_scanner.trustSystemProgramsOnTheirWord(*services.firstRun.sessionPrograms, services.files);
    }
    m_window.listen(MainWindowEvents{
        [this] { exit(); },
        [this] { m_help.about(); },
        [this] { m_help.showTour(); },
        [this] { m_help.openWebLink(); },
        [this] { m_panel.openPanel(); },
        [this] { m_panel.trustThis(); },
        [this] { m_panel.notTrusted(); },
        [this] { m_panel.unloadThis(); },
        [this] { m_panel.deleteOrRecover(); },
        [this](Tab tab) { m_panel.tabClicked(tab); },
        [this] { m_panel.removeTicked(); },
        [this](bool seen) { m_panel.followWindow(seen); },
    });
    m_tray.listen(TrayEvents{[this] { trayClicked(); },
                             [this] {
                                 m_trayMenu->stop();
                                 showMain();
                             },
                             [this] { showMain(); }, [this] { exit(); }});
    m_frontEnd.session.follow(
        [this] {
            // A save request may be a checkpoint or a log-out that the user cancels yet: the level is saved
            // and monitoring goes on. Before start-up restored the level, the stored one is still the
            // user's.
            if (m_stage == Stage::Running) {
                saveLevel(m_frontEnd.settings, m_window);
            }
        },
        [this] { endSession(); });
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
    m_verdicts.showStarting();
    m_verdicts.showMessage("Quorvane started\r\nLoading Trusted applications list ..");
    m_busy.set(false);

    m_instance = m_frontEnd.guard(m_places.dataFolder);
    switch (m_instance->acquire([this] { showMain(); })) {
    case InstanceGuard::Outcome::Alone:
        break;
    case InstanceGuard::Outcome::OtherShown:
        removeTrayIcon();
        m_stage = Stage::Ended;
        return StartUp::OtherShown;
    case InstanceGuard::Outcome::OtherSilent:
    case InstanceGuard::Outcome::Failed: {
        removeTrayIcon();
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
    m_window.showFooter();
    m_panel.closePanel();
    runScan(ScanKind::Fallback);
    // Said after the first verdict, whose messages would replace it.
    if (m_seedingNote) {
        m_verdicts.showMessage(*std::exchange(m_seedingNote, std::nullopt));
    }
    m_window.blendMessageBox();
    restoreLevel(m_frontEnd.settings, m_window);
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
    m_verdicts.tellCacheFolderProblem(m_snapshots.cacheFolderProblem(), m_snapshots.cacheFolder());
    const std::optional<ScanResult> result = m_scanner.scan(kind);
    if (result) {
        appendToReportLog(m_places.reportLog, *result);
        m_history.record(*result);
    }
    m_verdicts.showScan(result);
}

void Monitor::showMain() {
    m_window.showWindow();
    m_verdicts.mainWindowShown();
}

void Monitor::removeTrayIcon() {
    m_trayMenu->stop();
    m_tray.remove();
}

void Monitor::trayClicked() {
    // A second click within the time would make it a double click, which shows the window instead.
    m_trayMenu->start();
}

void Monitor::exit() {
    if (holdEnd(&Monitor::exit)) {
        return;
    }
    removeTrayIcon();
    saveLevel(m_frontEnd.settings, m_window);
    finish();
}

void Monitor::endSession() {
    if (holdEnd(&Monitor::endSession)) {
        return;
    }
    saveLevel(m_frontEnd.settings, m_window);
    m_window.closeForSessionEnd();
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
    m_finished(0);
}

} // namespace qv::app
