#pragma once

// What tests, benchmarks and tools read off a running monitor, through its named parts and its
// windows rather than its insides.

#include "app/monitor.h"
#include "app/timer_roles.h"
#include "base/busy_flag.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"
#include "ui/main_window.h"
#include "ui/qt_ports.h"

#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// The paths of the process list's rows that carry `icon`, from the top.
inline std::vector<std::string> pathsShown(const ui::MainWindow& window, RowIcon icon) {
    std::vector<std::string> paths;
    for (const ProcessRow& row : window.processList()->rowModel().rows()) {
        if (row.icon == icon) {
            paths.push_back(row.image.path);
        }
    }
    return paths;
}

inline bool isShown(const ui::MainWindow& window, RowIcon icon, const std::string& path) {
    const std::vector<std::string> paths = pathsShown(window, icon);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The remote ends the detail panel's connection view shows, from the top.
inline QStringList remoteEnds(const ui::MainWindow& window) {
    QStringList ends;
    for (int i = 0; i < window.connectionView()->topLevelItemCount(); ++i) {
        ends.append(window.connectionView()->topLevelItem(i)->text(2));
    }
    return ends;
}

// A timer of the monitor, found by its role's name among the front end's.
inline QTimer& timer(ui::QtTimers& timers, app::TimerRole role) {
    const std::string name(app::timerName(role));
    auto* found = timers.findChild<QTimer*>(QString::fromStdString(name));
    if (found == nullptr) {
        throw std::logic_error("the monitor has no timer " + name);
    }
    return *found;
}

// A tick of the monitor's timer, as if its interval had passed.
inline void elapse(ui::QtTimers& timers, app::TimerRole role) {
    QMetaObject::invokeMethod(&timer(timers, role), "timeout", Qt::DirectConnection);
}

// The trusted list of a data folder, as a monitor of that folder keeps it: for trusting programs
// beside a running monitor the way "Trust This" would.
class FolderList {
public:
    FolderList(FileSystem& files, const PathFlavour& flavour, const std::string& dataFolder)
        : m_snapshots(files, flavour, dataFolder)
        , m_list(files, flavour, m_snapshots, m_busy, dataFolder + flavour.separator() + "trusted.txt",
                 dataFolder + flavour.separator() + "trustedb.txt") {}

    TrustedList& list() { return m_list; }

private:
    BusyFlag m_busy;
    SnapshotStore m_snapshots;
    TrustedList m_list;
};

} // namespace qv::test
