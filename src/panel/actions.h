#pragma once

#include "base/busy_flag.h"
#include "base/history.h"
#include "panel/detail_panel.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/processes.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

// The program the last click put in the detail panel, as the actions take it.
struct PanelTarget {
    std::string path;           // the executable's path as the system reported it, bytes unchanged
    std::string fileRoot;       // where its file is reached from here; see ProcessImage
    std::string mountNamespace; // see ProcessImage
    std::string entry;          // its trusted-list entry as the scan found it; empty: the path's identity
    // What the fourth link does, as the click chose it; before any click, what the window shows first.
    FourthAction fourthAction = FourthAction::Delete;
    // How the scan learnt its program: one that hides its file may not be judged by it.
    ImageSource source = ImageSource::Running;

    // A file seen through another mount namespace is not ours to delete or restore.
    bool inOtherMountNamespace() const { return !fileRoot.empty(); }
};

// One process that "Unload This" could examine.
struct ListedInstance {
    ProcessId id = 0;
    std::string path;
    std::string mountNamespace;
};

// The panel's actions on the program it shows: trust, untrust, stop, delete or restore it. Each says
// in the message box what it did, or what failed and why, writes that to the history, and ends by
// asking for a rescan.
class PanelActions {
public:
    // What the actions ask of the window.
    struct Effects {
        std::function<void(const std::string&)> shownote;
        std::function<void()> closePanel;
        std::function<void()> startBurst;
        // The delete question; true for Yes.
        std::function<bool(const std::string&)> askYesNo;
        // Starts the one-second timer whose tick calls restoreTick().
        std::function<void()> armRestoreTimer;
    };

    PanelActions(ProcessServices& processes, FileSystem& files, const PathFlavour& flavour,
                 TrustedList& trusted, SnapshotStore& snapshots, Launcher& launcher, EventLog& history,
                 BusyFlag& busy, Effects effects);

    void trustThis(const PanelTarget& target);
    void notTrusted(const PanelTarget& target);
    // Stops every process that runs the panel's program: its path, in its mount namespace. When the
    // processes cannot be listed, none is stopped: ids from an earlier listing may belong to other
    // processes by now. The message box says which processes were not stopped and why, or that the
    // listing failed; when all went well it is left with the last removal.
    void unloadThis(const PanelTarget& target);
    // Stops the program, then deletes its file after asking, or puts its snapshot back.
    void deleteOrRecover(const PanelTarget& target);

    // Asks for the snapshot of the target's program to be written back one second from now.
    void restore(const PanelTarget& target);
    // The timer's tick: the snapshot over the executable, then the program started, only when it was
    // written back whole.
    void restoreTick();

    // The processes the last listing found.
    const std::vector<ListedInstance>& instances() const { return m_instances; }
    const std::string& restorePath() const { return m_restore.path; }

private:
    void listInstances(ProcessId id);
    Termination stopProcess(ProcessId id, const std::string& path);
    std::string entryOf(const PanelTarget& target) const;
    // The target as the history names it: its path, or its container's entry.
    std::string programOf(const PanelTarget& target) const;
    // Shows `note` and writes the action's entry to the history.
    void tell(HistoryAction action, const PanelTarget& target, ActionResult result, const std::string& note,
              const std::string& reason = {});

    ProcessServices& m_processes;
    FileSystem& m_files;
    const PathFlavour& m_flavour;
    TrustedList& m_trusted;
    SnapshotStore& m_snapshots;
    Launcher& m_launcher;
    EventLog& m_history;
    BusyFlag& m_busy;
    Effects m_effects;
    std::vector<ListedInstance> m_instances;
    PanelTarget m_restore;
};

} // namespace qv
