#include "app/linux_services.h"
#include "app/monitor.h"
#include "app/signal_watcher.h"
#include "platform/linux/xdg_autostart.h"
#include "ui/link_label.h"
#include "ui/prompter.h"

#include <signal.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Log-off may come at any moment, also while the window system is still being reached: from here
    // on SIGTERM and SIGHUP wait until the monitor can save the refresh level and end.
    if (!qv::app::SignalWatcher::catchSignals({SIGTERM, SIGHUP})) {
        std::fprintf(stderr,
                     "qvmon: SIGTERM and SIGHUP will end the monitor without saving its refresh level: %s\n",
                     std::strerror(errno));
    }
    qv::app::preferX11();
    QApplication application(argc, argv);
    // The window hides on close; only Exit, the session's end or a signal ends the monitor.
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ui::registerLinkLabelAccessibility();

    qv::app::LinuxServices linux(qv::defaultAutostartFolder().value_or(std::string()));
    qv::ui::MessageBoxPrompter prompter;
    qv::app::Monitor monitor(linux.services(prompter), linux.places());
    QObject::connect(&monitor, &qv::app::Monitor::finished, &application, &QApplication::exit,
                     Qt::QueuedConnection);
    // Made before start-up, so that a signal also closes a box of start-up that waits for a user.
    qv::app::SignalWatcher stop;
    QObject::connect(&stop, &qv::app::SignalWatcher::received, &monitor, &qv::app::Monitor::endSession);

    if (!monitor.create()) {
        return 1;
    }
    switch (monitor.load()) {
    case qv::app::Monitor::StartUp::Started:
        return QApplication::exec();
    case qv::app::Monitor::StartUp::OtherShown:
        return 0;
    case qv::app::Monitor::StartUp::Failed:
        break;
    }
    return 1;
}
