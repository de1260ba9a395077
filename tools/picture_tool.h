#pragma once

// What both picture makers share: their command line and output, and the desktop session a real
// monitor runs over while its windows are drawn.

#include "app/monitor.h"
#include "app/timings.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/xdg_icon_files.h"
#include "support/fake_front_end.h"
#include "support/fake_platform.h"
#include "support/monitor_probe.h"
#include "support/temp_folder.h"
#include "ui/alert_popup.h"
#include "ui/link_label.h"
#include "ui/plain_text.h"
#include "ui/qt_monitor.h"
#include "ui/qt_ports.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QSettings>
#include <QString>
#include <QTextStream>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::tools {

// The offscreen platform notes every window-system request it cannot carry out (raise, masks,
// grabs); none of them changes what grab() draws.
inline void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Nor does the tray icon, which looks for a signal the platform lacks.
    if (message.startsWith(QStringLiteral("This plugin does not support")) ||
        message.contains(QStringLiteral("systemTrayWindowChanged"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The folder the pictures go to, the one argument, made if need be; nothing after a usage or a
// folder problem was said.
inline std::optional<QDir> outputFolder(int argc, char** argv, const char* tool) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", tool);
        return std::nullopt;
    }
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot make %s\n", tool, argv[1]);
        return std::nullopt;
    }
    return QDir(folder);
}

// Writes `image` as PNG, packed tightest, and says where; false when it could not.
inline bool savePicture(const QImage& image, const QString& path, const char* tool) {
    if (image.save(path, "PNG", 0)) {
        QTextStream(stdout) << path << Qt::endl;
        return true;
    }
    QTextStream(stderr) << tool << ": cannot write " << path << Qt::endl;
    return false;
}

// A click of the left button at `at` in `widget`.
inline void click(QWidget& widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget.mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    QApplication::processEvents();
}

// A click on the link named `name` of `window`.
inline void clickLink(QWidget& window, const QString& name) {
    auto* link = window.findChild<ui::LinkLabel*>(name);
    if (link == nullptr) {
        throw std::runtime_error("no link " + name.toStdString());
    }
    link->click();
    QApplication::processEvents();
}

// The monitor's own executable on the pictures' desktop.
inline const std::string kOwnPath = "/usr/local/bin/qvmon";

// A desktop session as the system lists it, in the order of the ids; the monitor among them.
inline std::vector<std::pair<ProcessId, std::string>> desktopSession() {
    return {
        {1187, "/usr/lib/systemd/systemd"},
        {1203, "/usr/bin/pipewire"},
        {1219, "/usr/bin/dbus-daemon"},
        {1254, "/usr/lib/xorg/Xorg"},
        {1301, "/usr/bin/gnome-shell"},
        {1388, "/usr/libexec/gnome-terminal-server"},
        {1402, "/usr/bin/bash"},
        {1466, kOwnPath},
        {1530, "/usr/bin/nautilus"},
        {2214, "/usr/lib/firefox-esr/firefox-esr"},
    };
}

// A desktop for a real monitor to run on: processes whose programs lie in a temporary folder under
// the paths they have on a user's desktop, a data folder with the trusted list and its snapshots,
// settings of its own, and a clock that stands still at the pictures' time. Nothing ticks by itself:
// the timers wait an hour, and a rescan comes when asked for.
class Desktop {
public:
    Desktop(app::Prompter& prompter, QTime time)
        : m_frontEnd(prompter) {
        // The monitor's settings and the socket that finds another monitor of its data folder stay in
        // the desktop's folder, away from the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           ui::filePath(m_folder / "settings"));
        m_real.makeFolder(m_folder / "runtime", 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_folder / "runtime"));
        m_real.makeFolder(m_folder / "programs", 0700);
        m_tcpTable.current.emplace();
        setTime(time);
    }

    // Puts `bytes` into the program at `path`, a new one or one that changed.
    void install(const std::string& path, std::string_view bytes) {
        if (m_files.fileAt(path) == path) {
            m_files.map(path, m_folder / ("programs/" + std::to_string(++m_programs)));
        }
        test::writeFile(m_files.fileAt(path), bytes);
    }

    // A process of the program at `path`, which holds bytes of its own unless it was installed.
    void run(ProcessId id, const std::string& path) {
        if (m_files.fileAt(path) == path) {
            install(path, "bytes of " + path);
        }
        m_processes.add(id, path);
    }

    // Lists the program at `path` as trusted, its snapshot taken from its file as it is now.
    void trust(const std::string& path) {
        test::FolderList folder(m_files, m_flavour, dataFolder());
        const TrustOutcome outcome = folder.list().trust(path);
        if (!outcome.done()) {
            throw std::runtime_error("cannot trust " + path + ": " + outcome.error.message());
        }
    }

    // An open connection of the process `owner` from `localPort` to `remote`:`remotePort`.
    void connect(ProcessId owner, std::uint16_t localPort, const char* remote, std::uint16_t remotePort,
                 TcpState state) {
        TcpEntry entry;
        entry.state = state;
        ::inet_pton(AF_INET, "192.168.1.23", &entry.localAddress);
        entry.localPort = htons(localPort);
        if (::inet_pton(AF_INET, remote, &entry.remoteAddress) != 1) {
            throw std::invalid_argument(std::string("not an address: ") + remote);
        }
        entry.remotePort = htons(remotePort);
        entry.inode = 40000 + m_tcpTable.current->size();
        m_tcpTable.current->push_back(entry);
        m_tcpTable.owner[entry.inode] = owner;
    }

    // The time the monitor's messages are stamped with, on a day that never shows.
    void setTime(QTime time) {
        const QDateTime at(QDate(2024, 5, 14), time);
        m_clock.time =
            std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
    }

    // Starts the monitor as qvmon does, up to its first verdict, its window still hidden.
    ui::QtMonitor& start() {
        app::Timings waiting;
        waiting.notify = std::chrono::hours(1);
        waiting.burst = std::chrono::hours(1);
        waiting.minute = std::chrono::hours(1);
        waiting.tcpPoll = std::chrono::hours(1);
        waiting.restore = std::chrono::hours(1);
        m_monitor = std::make_unique<ui::QtMonitor>(services(), m_frontEnd.ports(), places(), waiting);
        if (!m_monitor->create() || m_monitor->load() != app::Monitor::StartUp::Started) {
            throw std::runtime_error("the monitor did not start");
        }
        QApplication::processEvents();
        return *m_monitor;
    }

    ui::QtMonitor& monitor() { return *m_monitor; }
    ui::MainWindow& window() { return m_monitor->window(); }

    // A double click on the tray icon: the window comes up.
    void showWindow() {
        m_monitor->tray().activate(QSystemTrayIcon::DoubleClick);
        QApplication::processEvents();
    }

    // A rescan burst, both of its ticks.
    void rescan() {
        test::elapse(m_frontEnd.timers(), app::TimerRole::Burst);
        test::elapse(m_frontEnd.timers(), app::TimerRole::Burst);
        QApplication::processEvents();
    }

    // A click on the process row of `path`, which opens the detail panel; the TCP table's poll has
    // ticked since the connections opened, as it does ten times a second.
    void clickRow(const std::string& path) {
        test::elapse(m_frontEnd.timers(), app::TimerRole::TcpPoll);
        ui::ProcessList* list = window().processList();
        for (int i = 0; i < list->rowModel().rowCount(); ++i) {
            if (list->rowModel().row(i).image.path == path) {
                click(*list->viewport(), list->visualRect(list->model()->index(i, 0)).center());
                // The panel's icon is that of the program's file, which here lies elsewhere.
                window().setPanelIcon(
                    QFileIconProvider().icon(QFileInfo(ui::filePath(m_files.fileAt(path)))));
                QApplication::processEvents();
                return;
            }
        }
        throw std::runtime_error("no row for " + path);
    }

    // Says so when the process list does not show the program at `path` with `icon`.
    void expectRow(RowIcon icon, const std::string& path) {
        if (!test::isShown(window(), icon, path)) {
            throw std::runtime_error("the process list does not show " + path + " as expected");
        }
    }

    // The alert, when it is up.
    static ui::AlertPopup& alert() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* popup = qobject_cast<ui::AlertPopup*>(widget); popup != nullptr && popup->isVisible()) {
                return *popup;
            }
        }
        throw std::runtime_error("no alert is up");
    }

private:
    std::string dataFolder() const { return m_folder / "data"; }

    app::Services services() {
        // No first run, no history kept, no process events (a rescan comes when asked for), a system that
        // passes its check, and a web link that opens nothing.
        return app::Services{m_processes,
                             m_tcpTable,
                             m_files,
                             m_launcher,
                             m_autostart,
                             m_flavour,
                             m_clock,
                             m_desktopEntries,
                             m_iconFiles,
                             m_history,
                             FirstRun{},
                             {},
                             [] { return std::optional<std::string>(); }};
    }

    app::Places places() const {
        return app::Places{kOwnPath, dataFolder(), "file:///usr/local/share/doc/Quorvane/README.md", {}};
    }

    test::TempFolder m_folder;
    PosixFileSystem m_real;
    test::MappedFileSystem m_files{m_real};
    int m_programs = 0;
    test::FakeProcesses m_processes;
    test::FakeTcpTable m_tcpTable;
    test::FakeLauncher m_launcher;
    test::FakeAutostart m_autostart;
    test::FakeDesktopEntries m_desktopEntries;
    XdgIconFiles m_iconFiles;
    test::FakeEventLog m_history;
    PosixFlavour m_flavour;
    test::FakeClock m_clock;
    ui::QtFrontEnd m_frontEnd;
    std::unique_ptr<ui::QtMonitor> m_monitor;
};

// A picture maker's main: the application on the offscreen platform's terms and a fixed locale, the
// output folder, and `make`, which writes the pictures into it and says whether all were written.
// 0 when they were, 1 when one was not or a box came up, 2 on a usage or folder problem.
inline int runTool(int argc, char** argv, const char* tool,
                   const std::function<bool(const QDir&, app::Prompter&)>& make) {
    qInstallMessageHandler(quietOffscreenNotes);
    QApplication application(argc, argv);
    const auto folder = outputFolder(argc, argv, tool);
    if (!folder) {
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // No one is there to answer a box: each is said on standard error and answered at once. A picture
    // taken after one is not the picture wanted.
    test::RecordingPrompter prompter(tool);
    try {
        return make(*folder, prompter) && !prompter.anyBox() ? 0 : 1;
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "%s: %s\n", tool, problem.what());
        return 1;
    }
}

} // namespace qv::tools
