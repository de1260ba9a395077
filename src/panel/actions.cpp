#include "panel/actions.h"

#include "panel/detail_panel.h"
#include "scan/display_text.h"

#include <cstdio>

namespace qv {
namespace {

std::string hexId(ProcessId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
    return text;
}

} // namespace

PanelActions::PanelActions(ProcessServices& processes, FileSystem& files, const PathFlavour& flavour,
                           TrustedList& trusted, SnapshotStore& snapshots, Launcher& launcher, BusyFlag& busy,
                           Effects effects)
    : m_processes(processes)
    , m_files(files)
    , m_flavour(flavour)
    , m_trusted(trusted)
    , m_snapshots(snapshots)
    , m_launcher(launcher)
    , m_busy(busy)
    , m_effects(std::move(effects)) {}

void PanelActions::trustThis(const PanelTarget& target) {
    m_effects.shownote(displayText(target.path) + " added to trusted list");
    m_effects.hidedialog();
    m_trusted.trust(m_flavour.identity(target.path), target.fileRoot);
    m_effects.startBurst();
}

void PanelActions::notTrusted(const PanelTarget& target) {
    m_effects.shownote(displayText(target.path) + " removed from trusted list");
    m_effects.hidedialog();
    m_trusted.revoke(m_flavour.identity(target.path));
    m_snapshots.delSign(target.path);
    m_effects.startBurst();
}

void PanelActions::unloadThis(const PanelTarget& target) {
    m_effects.shownote(displayText(target.path) + " Unload");
    {
        const BusyFlag::Hold busy(m_busy);
        if (const auto ids = m_processes.processIds()) {
            m_list1.clear();
            for (const ProcessId id : *ids) {
                listInstances(id);
            }
            const std::string wanted = m_flavour.identity(target.path);
            for (const std::string& line : m_list1) {
                const auto hash = line.find('#');
                const std::string path = line.substr(hash + 1); // a path may hold "#" itself
                if (m_flavour.identity(path) == wanted) {
                    const auto id = static_cast<ProcessId>(std::stoul(line.substr(0, hash)));
                    deleteProcess(id, path);
                    m_effects.shownote("Removing process with ID Ox" + hexId(id));
                }
            }
        }
        m_effects.hidedialog();
    }
    m_effects.startBurst();
}

void PanelActions::listInstances(ProcessId id) {
    if (id == 0 || id == 2) {
        return;
    }
    if (const auto image = m_processes.image(id)) {
        m_list1.push_back(std::to_string(id) + "#" + image->path);
    }
}

void PanelActions::deleteProcess(ProcessId id, const std::string& path) {
    // The kill goes only to a process that still runs this path; a reused id is left alone.
    m_processes.terminate(id, path);
}

void PanelActions::deleteOrRecover(const PanelTarget& target) {
    unloadThis(target);
    if (target.deleteCaption == kDeleteThis) {
        const bool yes = m_effects.askYesNo("Are you sure you want to delete the file" +
                                            displayText(target.path) + " permanently ?");
        if (yes && !target.inOtherMountNamespace()) {
            m_files.remove(std::string(m_flavour.trimmed(target.path)), Links::DoNotFollow);
        }
    } else if (target.deleteCaption == kRecoverThis && !target.inOtherMountNamespace()) {
        restore(target.path);
    }
    m_effects.startBurst();
}

void PanelActions::restore(const std::string& path) {
    m_restorePath = path;
    m_effects.armRestoreTimer();
}

void PanelActions::restoreTick() {
    m_snapshots.restoreNow(m_restorePath, m_launcher);
}

} // namespace qv
