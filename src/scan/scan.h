#pragma once

#include "platform/clock.h"
#include "platform/processes.h"
#include "snapshot/comparison_memo.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/first_run.h"
#include "trust/trusted_list.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The ids that a system may give its idle and system processes: never listed, never stopped.
constexpr bool isReservedId(ProcessId id) {
    return id == 0 || id == 2;
}

// The small icon of a process row, which shows its state; rows keep it as its number.
enum class RowIcon { Trusted = 1, Changed = 2, Unknown = 3 };

struct ProcessRow {
    ProcessId id = 0;
    ProcessImage image;
    RowIcon icon = RowIcon::Trusted;
    std::string entry; // the trusted-list entry that stands for its program (TrustedList::entryFor)

    // "P" and the id in decimal.
    std::string key() const { return "P" + std::to_string(id); }
};

// A program that was taken at its exec and ran and ended before a scan could show it, unknown or changed.
struct EndedRun {
    ProcessId id = 0;
    std::string program; // as the user knows it (programShownAs)
    RowIcon icon = RowIcon::Unknown;

    bool operator==(const EndedRun&) const = default;
};

// What a row's tip says of a process that hides its file, after its path; empty for one that does not.
std::string_view hiddenFileNote(ImageSource source);

// What one scan found: the rows for the process list, and the programs for the verdict.
struct ScanResult {
    std::vector<ProcessRow> rows; // in the order the system handed out the ids
    // The unknown and the changed programs, one per row, as the user knows them (programShownAs): the
    // bytes the system reported, to be made display text where they are shown.
    std::vector<std::string> unknown;
    std::vector<std::string> changed;
    // The unknown and changed programs that ran and ended since the last scan, in the order they began,
    // each program once with its first process, and none that a row shows running: no row stands for
    // them, and they leave the verdict to the running ones.
    std::vector<EndedRun> ended;
};

enum class ScanKind {
    Routine,  // may take over remembered comparisons
    Fallback, // compares every trusted executable in full
};

// Lists the running processes and classifies each: trusted (listed, and the file it runs equal to its
// snapshot), changed (listed, but the file it runs differs from its snapshot or cannot be compared) or
// unknown (not listed). The file a process runs is read through its running file, so a file put back
// at its path after it started proves nothing. A process that hides its file is judged by what was taken
// at its exec; one that was not seen begin is unknown, unless systemPrograms() lets it be trusted on its
// word.
class Scanner {
public:
    // `ownPath` is the monitor's own executable, never reported as unknown.
    Scanner(ProcessServices& processes, TrustedList& trusted, SnapshotStore& snapshots,
            const PathFlavour& flavour, const std::string& ownPath);

    // From now on routine scans take over comparisons that still hold for both files.
    void rememberComparisons(const Clock& clock);
    // From now on a process that hides its file and was not seen begin counts as trusted when the path
    // it names for itself is trusted and `system` keeps that file (keptBySystem): the first run's rule.
    void trustSystemProgramsOnTheirWord(const SystemPrograms& system, FileSystem& files);

    // Lists and classifies the running processes; nothing when they cannot be listed.
    std::optional<ScanResult> scan(ScanKind kind = ScanKind::Routine);

private:
    // Adds the process's row, and its program to the unknown or changed ones, unless it is not listed.
    void classify(ProcessId id, const TrustedSet& trusted, ScanResult& result);
    // Adds the programs that ran and ended unseen, unknown or changed, to the result.
    void classifyEnded(const TrustedSet& trusted, ScanResult& result);
    // How the program of `image`, listed under `entry`, stands. Nothing when it cannot be compared
    // because its process ended while it was being read.
    std::optional<RowIcon> judge(ProcessId id, const ProcessImage& image, const std::string& entry,
                                 const TrustedSet& trusted, bool mayHaveEnded);

    ProcessServices& m_processes;
    TrustedList& m_trusted;
    SnapshotStore& m_snapshots;
    const PathFlavour& m_flavour;
    std::string m_ownIdentity;
    std::unique_ptr<ComparisonMemo> m_memo;
    std::optional<SystemPrograms> m_systemPrograms;
    FileSystem* m_files = nullptr;
};

} // namespace qv
