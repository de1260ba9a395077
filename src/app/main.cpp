#include "app/linux_services.h"
#include "app/monitor.h"
#include "app/signal_watcher.h"
#include "platform/linux/xdg_autostart.h"
#include "ui/link_label.h"
#include "ui/prompter.h"

#include <signal.h>

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv) {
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

    if (!monitor.create()) {
        return 1;
    }
    if (!monitor.load()) {
        return 0;
    }

    qv::app::SignalWatcher stop({SIGTERM, SIGHUP});
    QObject::connect(&stop, &qv::app::SignalWatcher::received, &monitor, &qv::app::Monitor::endSession);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &monitor,
                     [&monitor](QSessionManager&) { monitor.endSession(); });
    return QApplication::exec();
}
