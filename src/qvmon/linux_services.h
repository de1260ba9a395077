#pragma once

#include "app/services.h"
#include "app/timings.h"
#include "platform/linux/exec_captures.h"
#include "platform/linux/exec_hook.h"
#include "platform/linux/journal_log.h"
#include "platform/linux/linux_tcp_table.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/posix_launcher.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_desktop_entries.h"
#include "platform/linux/xdg_icon_files.h"

#include <QByteArray>

namespace qv::app {

// The Linux services the monitor runs on, as qvmon puts them together.
class LinuxServices {
public:
    // `autostartFolder` where the session looks for autostart entries.
    explicit LinuxServices(std::string autostartFolder);

    Services services();
    // What an event source calls at each exec: the program is taken hold of for the scan.
    ExecHook takeAtExec();
    // The running executable, its data folder, and the address the web link opens.
    Places places();

    // The programs taken at their exec by the event source's thread, read by the scan.
    ExecCaptures captures;
    LinuxProcesses processes{"/proc", &captures};
    LinuxTcpTable tcpTable;
    PosixFileSystem files;
    PosixLauncher launcher;
    XdgAutostart autostart;
    XdgDesktopEntries desktopEntries{defaultApplicationFolders()};
    XdgIconFiles iconFiles;
    PosixFlavour flavour;
    SystemClock clock;
    JournalLog history;
};

// Where the web link leads: the address chosen at build time, else the installed README, else the
// source tree's.
std::string webAddress();

// The window systems Qt is to try, in order, as QT_QPA_PLATFORM names them, for a session with these
// values of QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY; empty to leave Qt's own choice. Wayland
// forbids placing windows and keeping them on top, which the alert needs: X11 first where there is an
// X display (XWayland), Wayland where there is none, rather than no window at all.
QByteArray windowSystemsFor(const QByteArray& chosen, const QByteArray& waylandDisplay,
                            const QByteArray& display);
// Points Qt at windowSystemsFor the environment. Called before the QApplication.
void chooseWindowSystem();

// qvmon: the monitor over the Linux services, from the signals caught first to the end of its event
// loop; the program's exit code.
int runQvmon(int argc, char** argv, const Timings& timings = {});

} // namespace qv::app
