#include "app/monitor.h"

#include "panel/detail_panel.h"
#include "platform/linux/system_check.h"
#include "trust/programs_view.h"
#include "ui/message_time.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>
#include <QSettings>
#include <cstdio>

namespace qv::app {
namespace {

// A path as Qt's file classes take it.
QString filePath(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A text the core made, as the windows show it.
QString coreText(const std::string& text) {
    return ui::shownText(text, ui::LineBreaks::CrLf);
}

std::string inFolder(const PathFlavour& flavour, const std::string& folder, const char* name) {
    return folder + flavour.separator() + name;
}

} // namespace

QString Monitor::settingsApplication() {
    return ui::MainWindow::title();
}

Monitor::Monitor(const Services& services, Places places, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_places(std::move(places))
    , m_snapshots(services.files, services.flavour, m_places.dataFolder)
    , m_trusted(services.files, services.flavour, m_snapshots, m_busy,
                inFolder(services.flavour, m_places.dataFolder, "trusted.txt"),
                inFolder(services.flavour, m_places.dataFolder, "trustedb.txt"))
    , m_scanner(services.processes, m_trusted, m_snapshots, services.flavour, m_places.ownPath,
                [this](const std::string& note) { shownote(note); })
    , m_triggers(m_busy)
    , m_connections(services.tcpTable, services.processes, [this] { letEventsRun(); })
    , m_actions(services.processes, services.files, services.flavour, m_trusted, m_snapshots,
                services.launcher, m_busy,
                PanelActions::Effects{[this](const std::string& text) { shownote(text); },
                                      [this] { m_window.hidedialog(); }, [this] { startBurst(); },
                                      [this](const std::string& question) {
                                          return m_services.prompter.question(
                                              &m_window, QStringLiteral("Quorvane"), coreText(question));
                                      },
                                      [this] { m_restoreTimer.start(); }}) {
    m_scanner.rememberComparisons(services.clock);

    m_notifyTimer.setObjectName(QStringLiteral("notifythrd"));
    m_notifyTimer.setInterval(kNotifyMs);
    m_burstTimer.setObjectName(QStringLiteral("Timer2"));
    m_burstTimer.setInterval(kBurstMs);
    // A coarse timer may shift its ticks by 5%, 25 ms here, which every verdict would wait for.
    m_burstTimer.setTimerType(Qt::PreciseTimer);
    m_fallbackTimer.setObjectName(QStringLiteral("Timer4"));
    m_fallbackTimer.setInterval(kFallbackMs);
    m_tcpTimer.setObjectName(QStringLiteral("Timer3"));
    m_tcpTimer.setInterval(kTcpPollMs);
    m_restoreTimer.setObjectName(QStringLiteral("Timer5"));
    m_restoreTimer.setInterval(kRestoreMs);
    connect(&m_notifyTimer, &QTimer::timeout, this, &Monitor::notifyTick);
    connect(&m_burstTimer, &QTimer::timeout, this, &Monitor::burstTick);
    connect(&m_fallbackTimer, &QTimer::timeout, this, &Monitor::fallbackTick);
    connect(&m_tcpTimer, &QTimer::timeout, this, &Monitor::tcpTick);
    connect(&m_restoreTimer, &QTimer::timeout, this, &Monitor::restoreTick);

    m_window.setWebAddress(m_places.webAddress);
    connect(&m_window, &ui::MainWindow::exitRequested, this, &Monitor::exit);
    connect(&m_window, &ui::MainWindow::aboutRequested, this, &Monitor::about);
    connect(&m_window, &ui::MainWindow::webLinkRequested, this, &Monitor::webLink);
    connect(&m_window, &ui::MainWindow::programsShown, this, &Monitor::programshow);
    connect(&m_window, &ui::MainWindow::removeTheseRequested, this, &Monitor::removeThese);
    connect(&m_window, &ui::MainWindow::helpRequested, this, &Monitor::showTour);
    connect(&m_window, &ui::MainWindow::processListClicked, this, &Monitor::panelClick);
    connect(&m_window, &ui::MainWindow::trustThisRequested, this, [this] { m_actions.trustThis(m_panel); });
    connect(&m_window, &ui::MainWindow::notTrustedRequested, this, [this] { m_actions.notTrusted(m_panel); });
    connect(&m_window, &ui::MainWindow::unloadThisRequested, this, [this] { m_actions.unloadThis(m_panel); });
    connect(&m_window, &ui::MainWindow::deleteOrRecoverRequested, this,
            [this] { m_actions.deleteOrRecover(m_panel); });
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
                saveLevel();
            }
        });
        connect(application, &QCoreApplication::aboutToQuit, this, &Monitor::endSession);
    }
}

Monitor::~Monitor() {
    // The popup and the tour are windows of their own, without a parent to take them along.
    delete m_popup.data();
    delete m_tour.data();
}

bool Monitor::create() {
    // Each step may fail without stopping the next.
    if (!m_places.ownPath.empty()) {
        m_services.autostart.addToRun(m_places.ownPath);
    }
    m_services.files.makeFolder(m_places.dataFolder, 0700);
    m_services.files.makeFolder(m_services.flavour.cacheFolder(m_places.dataFolder), 0700);
    if (!m_services.systemCheck()) {
        m_services.prompter.information(
            nullptr, QStringLiteral("Quorvane"),
            QString::fromLatin1(kSystemCheckRefusal.data(),
                                static_cast<qsizetype>(kSystemCheckRefusal.size())));
        m_stage = Stage::Ended;
        return false;
    }
    return true;
}

Monitor::StartUp Monitor::load() {
    m_triggers.resetBurst();
    if (m_services.openEvents) {
        m_events = m_services.openEvents();
    }
    m_window.adjustLayout();
    m_tray.systray(QStringLiteral("Quorvane - Initializing"), pictures::programIcon(), true);
    shownote("Quorvane started\r\nLoading Trusted applications list ..");
    m_busy.set(false);

    const QString dataFolder = QFile::decodeName(QByteArray::fromStdString(m_places.dataFolder));
    m_instance = std::make_unique<InstanceGuard>(QFile::decodeName(QByteArray::fromStdString(inFolder(
                                                     m_services.flavour, m_places.dataFolder, "qvmon.lock"))),
                                                 InstanceGuard::socketPathFor(dataFolder));
    switch (m_instance->acquire()) {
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
        // Said on standard error first: the box waits for a user who may not be there.
        const QString problem = m_instance->problem();
        std::fprintf(stderr, "qvmon: %s\n", problem.toLocal8Bit().constData());
        std::fflush(stderr);
        m_services.prompter.error(nullptr, QStringLiteral("Quorvane"), problem);
        return StartUp::Failed;
    }
    }
    connect(m_instance.get(), &InstanceGuard::showRequested, this, &Monitor::showMain);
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
        shownote(*std::exchange(m_seedingNote, std::nullopt));
    }
    m_window.blendMessageBox();
    restoreLevel();
    m_tcpTimer.start();

    // The timers tick only once start-up is done, so the first scan comes before any other.
    m_notifyTimer.start();
    m_fallbackTimer.start();
    m_stage = Stage::Running;
    if (m_heldEnd) {
        (this->*m_heldEnd)();
    }
    return StartUp::Started;
}

void Monitor::createtrusted() {
    showTour();
    const SeedOutcome outcome = qv::createtrusted(m_services.firstRun, m_trusted, m_services.launcher);
    if (outcome.listError) {
        m_services.prompter.error(
            nullptr, QStringLiteral("Quorvane"),
            QStringLiteral("unexpected failure while creating the trusted list. Error ") +
                QString::fromStdString(outcome.listError.message()));
    }
    m_seedingNote = seedingNote(outcome);
}

void Monitor::showTour() {
    if (!m_tour) {
        m_tour = new ui::TourWindow();
    }
    m_tour->show();
    m_tour->raise();
    m_tour->activateWindow();
}

void Monitor::panelClick() {
    const auto row = m_window.selectedRow();
    if (!row) {
        return;
    }
    const DeleteLink link = deleteLinkFor(row->icon);
    m_window.setDeleteLink(QString::fromLatin1(link.caption), QString::fromLatin1(link.tooltip));
    m_window.setPanelPath(ui::shownText(row->image.path));
    // The actions take the path's bytes, never the label's text.
    m_panel = PanelTarget{row->image.path, row->image.fileRoot, row->image.mountNamespace, row->entry,
                          link.caption};
    m_connectionsOf = row->image;
    fillConnectionView(m_connections.showconnections(row->image, m_services.flavour));
    VersionStrings fields;
    if (readVersionStrings(m_services.desktopEntries, row->image.path, fields) != 2) {
        m_window.setProgramName(ui::shownText(fields.FileDescription));
    } else {
        m_window.setProgramName(ui::shownText(row->image.name));
    }
    m_window.setPanelIcon(drawpix(row->image.path));
    m_window.showdialog();
}

QIcon Monitor::drawpix(const std::string& path) {
    QIcon icon;
    if (const auto entry = m_services.desktopEntries.entryFor(path); entry && !entry->icon.empty()) {
        icon = entry->icon.front() == '/' ? QIcon(filePath(entry->icon))
                                          : QIcon::fromTheme(filePath(entry->icon));
    }
    if (icon.isNull()) {
        const QFileInfo file(filePath(path));
        if (file.exists()) {
            icon = QFileIconProvider().icon(file);
        }
    }
    return icon;
}

void Monitor::restoreTick() {
    m_restoreTimer.stop();
    m_actions.restoreTick();
}

void Monitor::notifyTick() {
    if (!m_events) {
        return;
    }
    if (ScanTriggers::startsBurst(m_events->takeEvents())) {
        startBurst();
        m_tray.systray(QStringLiteral("Checking"), pictures::checkingIcon());
    }
}

void Monitor::startBurst() {
    // Arming a burst that is under way changes nothing: it still ends after its second tick.
    if (!m_burstTimer.isActive()) {
        m_burstTimer.start();
    }
}

void Monitor::burstTick() {
    const ScanTriggers::BurstStep step = m_triggers.burstTick();
    if (step.scan) {
        runScan(ScanKind::Routine);
    }
    if (step.burstIsOver) {
        m_burstTimer.stop();
    }
}

void Monitor::fallbackTick() {
    if (m_triggers.fallbackTick()) {
        runScan(ScanKind::Fallback);
    }
}

void Monitor::tcpTick() {
    // The panel's view follows the list, so that it never shows connections that are gone.
    if (!m_connections.tick() || !m_connectionsOf) {
        return;
    }
    std::vector<ProgramConnection> connections =
        m_connections.showconnections(*m_connectionsOf, m_services.flavour);
    // Filled again only when its rows changed, so that it keeps its selection and scroll position
    // through rebuilds for other programs' connections.
    if (connections != m_shownConnections) {
        fillConnectionView(std::move(connections));
    }
}

void Monitor::fillConnectionView(std::vector<ProgramConnection> connections) {
    m_shownConnections = std::move(connections);
    m_window.showConnections(m_shownConnections);
}

void Monitor::letEventsRun() {
    constexpr qint64 kEveryMs = 10;
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= kEveryMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
}

void Monitor::runScan(ScanKind kind) {
    checkCacheFolder();
    const bool listed = m_scanner.scan(kind);
    m_window.showRows(m_scanner.results().rows);
    if (listed) {
        appendToReportLog(m_scanner.results());
        presentVerdict(m_scanner.results(), *this);
    }
}

void Monitor::appendToReportLog(const ScanResults& results) {
    if (m_places.reportLog.empty()) {
        return;
    }
    std::string lines;
    for (const ProcessRow& row : results.rows) {
        if (row.icon != RowIcon::Trusted) {
            lines += (row.icon == RowIcon::Unknown ? "unknown " : "changed ") + row.image.path + '\n';
        }
    }
    if (lines.empty()) {
        return;
    }
    // One write of whole lines, so a reader never sees half a line.
    QFile log(filePath(m_places.reportLog));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        log.write(lines.data(), static_cast<qint64>(lines.size()));
    }
}

void Monitor::exit() {
    if (holdEnd(&Monitor::exit)) {
        return;
    }
    m_tray.remove();
    saveLevel();
    finish();
}

void Monitor::endSession() {
    if (holdEnd(&Monitor::endSession)) {
        return;
    }
    saveLevel();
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
    m_services.prompter.dismiss();
    if (m_stage == Stage::Starting && m_heldEnd == nullptr) {
        m_heldEnd = end;
    }
    return true;
}

void Monitor::finish() {
    m_stage = Stage::Ended;
    m_services.prompter.dismiss();
    Q_EMIT finished(0);
}

void Monitor::about() {
    const BusyFlag::Hold busy(m_busy);
    m_services.prompter.information(
        &m_window, QStringLiteral("About Quorvane"),
        QStringLiteral("Quorvane Application Monitor, by the Quorvane developers.\n"
                       "Visit the project's page at ") +
            m_places.webAddress);
}

void Monitor::webLink() {
    m_services.openUrl(QUrl(m_places.webAddress));
}

void Monitor::showMain() {
    m_window.showMainWindow();
}

void Monitor::programshow() {
    m_window.prepareTrustedList();
    const BusyFlag::Hold busy(m_busy);
    // A list that cannot be read shows empty.
    if (const auto list = m_trusted.read()) {
        for (const std::string& line : list->lines) {
            m_window.addTrustedEntry(std::string(m_services.flavour.trimmed(line)));
        }
    }
}

void Monitor::removeThese() {
    if (const auto note = qv::removeThese(m_trusted, m_window.tickedEntries())) {
        shownote(*note);
    }
    programshow();
    startBurst();
}

void Monitor::checkCacheFolder() {
    const std::error_code problem = m_snapshots.cacheFolderProblem();
    if (problem == m_cacheProblem) {
        return;
    }
    m_cacheProblem = problem;
    if (!problem) {
        return;
    }
    QString what;
    if (problem == std::errc::too_many_symbolic_link_levels) {
        what = QStringLiteral("it is a symbolic link, which Quorvane does not follow");
    } else if (problem == std::errc::not_a_directory) {
        what = QStringLiteral("it is not a folder");
    } else if (problem == std::errc::no_such_file_or_directory) {
        what = QStringLiteral("it is missing, and the trusted copies with it");
    } else {
        what = QStringLiteral("it cannot be opened (%1)").arg(QString::fromStdString(problem.message()));
    }
    const QString text =
        QStringLiteral("Quorvane cannot use its folder of trusted copies, %1: %2. Every trusted "
                       "program reads as changed until the folder is mended.")
            .arg(ui::shownText(m_snapshots.cacheFolder()), what);
    // Once, and never in the middle of a scan: the box lets timers run while it is open.
    QMetaObject::invokeMethod(
        this, [this, text] { m_services.prompter.error(&m_window, QStringLiteral("Quorvane"), text); },
        Qt::QueuedConnection);
}

void Monitor::restoreLevel() {
    const QSettings settings(QStringLiteral("Quorvane"), settingsApplication());
    const QString value = settings.value(QStringLiteral("a/type"), QStringLiteral("high")).toString();
    if (const auto level = ui::HiddenMenus::levelNamed(value)) {
        m_menus.choose(*level);
    }
}

void Monitor::saveLevel() {
    QSettings settings(QStringLiteral("Quorvane"), settingsApplication());
    settings.setValue(QStringLiteral("a/type"), m_menus.valueToSave());
    settings.sync();
}

void Monitor::systray(const std::string& tip) {
    // The tip takes the lists as they are, their CR LF pairs included, before it is cut to its length.
    m_tray.systray(ui::shownText(tip, ui::LineBreaks::KeptCrLf), pictures::programIcon());
}

void Monitor::showLook(const VerdictLook& look) {
    m_window.showLook(look);
}

void Monitor::shownote(const std::string& text) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock.now().time_since_epoch());
    const QTime time = QDateTime::fromMSecsSinceEpoch(now.count()).time();
    m_window.setMessage(ui::messageTime(time) + QStringLiteral("\n\n") + coreText(text));
}

ui::AlertPopup& Monitor::popup() {
    if (!m_popup) {
        m_popup = new ui::AlertPopup();
        connect(m_popup, &ui::AlertPopup::openMainWindow, this, &Monitor::showMain);
        connect(m_popup, &ui::AlertPopup::closing, this, [this] { m_popup = nullptr; });
    }
    return *m_popup;
}

void Monitor::help(const std::string& list, const std::string& title, const std::string& advice) {
    popup().help(coreText(list), coreText(title), coreText(advice));
}

void Monitor::warn(AlertPicture picture) {
    popup().warn(picture);
}

void Monitor::showAlertUnlessMainVisible() {
    if (!m_window.isVisible()) {
        popup().show();
    }
}

void Monitor::closeAlert() {
    if (m_popup) {
        m_popup->dismiss();
    }
}

} // namespace qv::app
