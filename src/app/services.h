#pragma once

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/desktop_entries.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/icon_files.h"
#include "platform/launcher.h"
#include "platform/process_events.h"
#include "platform/processes.h"
#include "platform/tcp_table.h"
#include "snapshot/path_flavour.h"
#include "trust/first_run.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::app {

// What the monitor takes from the system. main() gives it the Linux services; tests give fakes.
struct Services {
    ProcessServices& processes;
    TcpTable& tcpTable;
    FileSystem& files;
    Launcher& launcher;
    Autostart& autostart;
    const PathFlavour& flavour;
    const Clock& clock;
    DesktopEntries& desktopEntries;
    // The icons that desktop entries name; read off the window thread.
    const IconFiles& iconFiles;
    // The history of what the scans found and the user did.
    EventLog& history;
    // What a first run starts and trusts.
    FirstRun firstRun;
    // Opens and starts the process events; null when there is no source at all.
    std::function<std::unique_ptr<ProcessEventSource>()> openEvents;
    // What keeps this system from being monitored, for the user; none when nothing does.
    std::function<std::optional<std::string>()> systemCheck;
};

// Where things are.
struct Places {
    std::string ownPath;    // the running monitor's executable
    std::string dataFolder; // trusted list, snapshots, lock file; empty when none can be told
    std::string webAddress; // what the web link opens
    // For tests and the stress script, which have no display to read the verdicts from: when not empty,
    // every shown verdict appends each unknown and changed program to this file, a line each
    // ("unknown PATH" or "changed PATH"). qvmon takes it from $QV_REPORT_LOG.
    std::string reportLog;
};

} // namespace qv::app
