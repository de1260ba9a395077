#include "app/linux_services.h"

#include "app/signal_watcher.h"
#include "platform/linux/data_folder.h"
#include "platform/linux/open_process_events.h"
#include "platform/linux/system_check.h"
#include "platform/linux/xdg_folders.h"
#include "ui/link_label.h"

#include <signal.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::app {

LinuxServices::LinuxServices(std::string autostartFolder)
    : autostart(std::move(autostartFolder)) {}

Services LinuxServices::services(ui::Prompter& prompter) {
    return Services{processes,
                    tcpTable,
                    files,
                    launcher,
                    autostart,
                    flavour,
                    clock,
                    prompter,
                    desktopEntries,
                    iconFiles,
                    history,
                    posixFirstRun(),
                    [this] { return openProcessEvents(takeAtExec()); },
                    [] { return systemSupported(); },
                    [](const QUrl& address) { QDesktopServices::openUrl(address); }};
}

ExecHook LinuxServices::takeAtExec() {
    return [this](ProcessId id) { captures.take(id); };
}

Places LinuxServices::places() {
    Places places;
    places.ownPath = processes.ownExecutable().value_or(std::string());
    places.dataFolder = defaultDataFolder(places.ownPath).value_or(std::string());
    places.webAddress = webAddress();
    if (const char* log = std::getenv("QV_REPORT_LOG")) {
        places.reportLog = log;
    }
    return places;
}

QString webAddress() {
    QString chosen = QStringLiteral(QV_WEB_ADDRESS);
    if (!chosen.isEmpty()) {
        return chosen;
    }
    const QString installed = QStringLiteral(QV_INSTALLED_README);
    return QUrl::fromLocalFile(QFileInfo::exists(installed) ? installed : QStringLiteral(QV_SOURCE_README))
        .toString();
}

QByteArray windowSystemsFor(const QByteArray& chosen, const QByteArray& waylandDisplay,
                            const QByteArray& display) {
    if (!chosen.isEmpty() || waylandDisplay.isEmpty()) {
        return {};
    }
    // Qt tries each in turn; Wayland after X11 when the X display cannot be reached.
    return display.isEmpty() ? QByteArrayLiteral("wayland") : QByteArrayLiteral("xcb;wayland");
}

void chooseWindowSystem() {
    const QByteArray systems =
        windowSystemsFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!systems.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", systems);
    }
}

int runQvmon(int argc, char** argv, const Timings& timings) {
    // Log-off may come at any moment, also while the window system is still being reached: from here
    // on SIGTERM and SIGHUP wait until the monitor can save the refresh level and end.
    if (!SignalWatcher::catchSignals({SIGTERM, SIGHUP})) {
        std::fprintf(stderr,
                     "qvmon: SIGTERM and SIGHUP will end the monitor without saving its refresh level: %s\n",
                     std::strerror(errno));
    }
    chooseWindowSystem();
    QApplication application(argc, argv);
    // The window hides on close; only Exit, the session's end or a signal ends the monitor.
    QApplication::setQuitOnLastWindowClosed(false);
    // Wayland compositors find the menu entry, and with it the icon and name, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(QV_APP_ID));
    qv::ui::registerLinkLabelAccessibility();
    // Qt 6.4 would take a relative $XDG_CONFIG_HOME as it is, relative to wherever qvmon was started.
    if (const auto folder = configHomeFolder(std::getenv("XDG_CONFIG_HOME"), homeFolder())) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFile::decodeName(folder->c_str()));
    }

    LinuxServices linux(qv::defaultAutostartFolder().value_or(std::string()));
    qv::ui::MessageBoxPrompter prompter;
    Monitor monitor(linux.services(prompter), linux.places(), timings);
    QObject::connect(&monitor, &Monitor::finished, &application, &QApplication::exit, Qt::QueuedConnection);
    // Made before start-up, so that a signal also closes a box of start-up that waits for a user.
    SignalWatcher stop;
    QObject::connect(&stop, &SignalWatcher::received, &monitor, &Monitor::endSession);

    if (!monitor.create()) {
        return 1;
    }
    switch (monitor.load()) {
    case Monitor::StartUp::Started:
        return QApplication::exec();
    case Monitor::StartUp::OtherShown:
        return 0;
    case Monitor::StartUp::Failed:
        break;
    }
    return 1;
}

} // namespace qv::app
