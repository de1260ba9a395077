#include "app/linux_services.h"

#include "platform/linux/data_folder.h"
#include "platform/linux/open_process_events.h"
#include "platform/linux/system_check.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <cstdlib>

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
                    posixFirstRun(),
                    [] { return openProcessEvents(); },
                    [] { return systemSupported(); },
                    [](const QUrl& address) { QDesktopServices::openUrl(address); }};
}

Places LinuxServices::places() {
    Places places;
    places.ownPath = processes.ownExecutable().value_or(std::string());
    const auto home = homeFolder();
    if (places.ownPath.empty() && home) {
        places.dataFolder = chooseDataFolder({}, *home);
    } else {
        places.dataFolder =
            chooseDataFolder(folderOf(places.ownPath), home.value_or(folderOf(places.ownPath)));
    }
    places.webAddress = webAddress();
    if (const char* log = std::getenv("QV_REPORT_LOG")) {
        places.reportLog = log;
    }
    return places;
}

QString webAddress() {
    const QString chosen = QStringLiteral(QV_WEB_ADDRESS);
    if (!chosen.isEmpty()) {
        return chosen;
    }
    const QString installed = QStringLiteral(QV_INSTALLED_README);
    return QUrl::fromLocalFile(QFileInfo::exists(installed) ? installed : QStringLiteral(QV_SOURCE_README))
        .toString();
}

void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

} // namespace qv::app
