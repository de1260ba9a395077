#include "panel/actions.h"

#include "base/display_text.h"
#include "panel/detail_panel.h"
#include "snapshot/refusal.h"

#include <cstdio>

namespace qv {
namespace {

std::string hexId(ProcessId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
    return text;
}

// The program as the messages name it.
std::string shown(const PanelTarget& target, const std::string& entry) {
    return displayText(programShownAs(entry, target.path));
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

std::string PanelActions::entryOf(const PanelTarget& target) const {
    return target.entry.empty() ? m_flavour.identity(target.path) : target.entry;
}

void PanelActions::trustThis(const PanelTarget& target) {
    m_effects.hidedialog();
    const std::string entry = entryOf(target);
    const TrustOutcome outcome =
        m_trusted.trust(entry, m_trusted.snapshotSource(entry, target.path, target.fileRoot));
    if (outcome.done()) {
        m_effects.shownote(shown(target, entry) + " added to trusted list");
    } else {
        const char* what = outcome.failed == TrustOutcome::Step::Snapshot
                               ? "its file could not be copied"
                               : "the trusted list could not be written";
        m_effects.shownote(shown(target, entry) +
                           " was not added to trusted list: " + reasonOf(outcome.error, what));
    }
    m_effects.startBurst();
}

void PanelActions::notTrusted(const PanelTarget& target) {
    m_effects.hidedialog();
    const std::string entry = entryOf(target);
    // The copy goes only once the list no longer names the program: a listed program without its
    // copy would read as changed.
    if (const std::error_code error = m_trusted.revoke(entry)) {
        m_effects.shownote(shown(target, entry) + " was not removed from trusted list: " +
                           reasonOf(error, "the trusted list could not be written"));
    } else if (const std::error_code copyError =
                   m_snapshots.deleteSnapshot(isContainerEntry(entry) ? entry : target.path)) {
        m_effects.shownote(shown(target, entry) + " removed from trusted list, but " +
                           reasonOf(copyError, "its trusted copy could not be deleted"));
    } else {
        m_effects.shownote(shown(target, entry) + " removed from trusted list");
    }
    m_effects.startBurst();
}

void PanelActions::unloadThis(const PanelTarget& target) {
    m_effects.shownote(shown(target, entryOf(target)) + " Unload");
    {
        const BusyFlag::Hold busy(m_busy);
        if (const auto ids = m_processes.processIds()) {
            m_instances.clear();
            for (const ProcessId id : *ids) {
                listInstances(id);
            }
            // A container's program of the same path is another program.
            const std::string wanted = m_flavour.identity(target.path);
            for (const ListedInstance& instance : m_instances) {
                if (m_flavour.identity(instance.path) == wanted &&
                    instance.mountNamespace == target.mountNamespace) {
                    deleteProcess(instance.id, instance.path);
                    m_effects.shownote("Removing process with ID Ox" + hexId(instance.id));
                }
            }
        }
        m_effects.hidedialog();
    }
    m_effects.startBurst();
}

void PanelActions::listInstances(ProcessId id) {
    if (isReservedId(id)) {
        return;
    }
    if (const auto image = m_processes.image(id)) {
        m_instances.push_back(ListedInstance{id, image->path, image->mountNamespace});
    }
}

void PanelActions::deleteProcess(ProcessId id, const std::string& path) {
    // The kill goes only to a process that still runs this path; a reused id is left alone.
    m_processes.terminate(id, path);
}

void PanelActions::deleteOrRecover(const PanelTarget& target) {
    unloadThis(target);
    const std::string name = shown(target, entryOf(target));
    switch (target.fourthAction) {
    case FourthAction::Delete:
        if (target.inOtherMountNamespace()) {
            m_effects.shownote(
                name + " was not deleted: " + make_error_code(Refusal::OtherMountNamespace).message());
        } else if (m_effects.askYesNo("Are you sure you want to delete the file" + name + " permanently ?")) {
            const std::error_code error =
                m_files.remove(std::string(m_flavour.trimmed(target.path)), Links::DoNotFollow);
            m_effects.shownote(error ? name + " was not deleted (" + error.message() + ")"
                                     : name + " deleted");
        }
        break;
    case FourthAction::Recover:
        if (target.inOtherMountNamespace()) {
            m_effects.shownote(name + " was not recovered, and not started: " +
                               make_error_code(Refusal::OtherMountNamespace).message());
        } else {
            restore(target);
        }
        break;
    }
    m_effects.startBurst();
}

void PanelActions::restore(const PanelTarget& target) {
    m_restore = target;
    m_effects.armRestoreTimer();
}

void PanelActions::restoreTick() {
    const std::string name = shown(m_restore, entryOf(m_restore));
    if (const std::error_code error = m_snapshots.writeBack(m_restore.path, m_restore.path)) {
        m_effects.shownote(name + " was not recovered, and not started: " +
                           reasonOf(error, "its trusted copy could not be written over it"));
    } else if (!m_launcher.start(m_restore.path)) {
        m_effects.shownote(name + " was recovered from its trusted copy, but could not be started");
    } else {
        m_effects.shownote(name + " recovered from its trusted copy and started");
    }
}

} // namespace qv
