#pragma once

#include "platform/clock.h"
#include "platform/processes.h"
#include "snapshot/comparison_memo.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The ids the system of the original design gave its idle and system processes: never listed, never
// stopped.
constexpr bool isReservedId(ProcessId id) {
    return id == 0 || id == 2;
}

// The small icon of a process row; the numbers are the image list's.
enum class RowIcon { Trusted = 1, Changed = 2, Unknown = 3 };

struct ProcessRow {
    ProcessId id = 0;
    ProcessImage image;
    RowIcon icon = RowIcon::Trusted;
    std::string entry; // the trusted-list entry that stands for its program (TrustedList::entryFor)

    // "P" and the id in decimal.
    std::string key() const { return "P" + std::to_string(id); }
};

// What one scan found: the rows for the process list, and the programs for the verdict.
struct ScanResult {
    std::vector<ProcessRow> rows; // in the order the system handed out the ids
    // The unknown and the changed programs, one per row, as the user knows them (programShownAs): the
    // bytes the system reported, to be made display text where they are shown.
    std::vector<std::string> unknown;
    std::vector<std::string> changed;
};

enum class ScanKind {
    Routine,  // may take over remembered comparisons
    Fallback, // compares every trusted executable in full
};

// Lists the running processes and classifies each: trusted (listed, and the file it runs equal to its
// snapshot), changed (listed, but the file it runs differs from its snapshot or cannot be compared) or
// unknown (not listed). The file a process runs is read through its running file, so a file put back
// at its path after it started proves nothing.
class Scanner {
public:
    // `ownPath` is the monitor's own executable, never reported as unknown.
    Scanner(ProcessServices& processes, TrustedList& trusted, SnapshotStore& snapshots,
            const PathFlavour& flavour, std::string ownPath);

    // From now on routine scans take over comparisons that still hold for both files.
    void rememberComparisons(const Clock& clock);

    // Lists and classifies the running processes; nothing when they cannot be listed.
    std::optional<ScanResult> scan(ScanKind kind = ScanKind::Routine);

private:
    // Adds the process's row, and its program to the unknown or changed ones, unless it is not listed.
    void classify(ProcessId id, const TrustedSet& trusted, ScanResult& result);

    ProcessServices& m_processes;
    TrustedList& m_trusted;
    SnapshotStore& m_snapshots;
    const PathFlavour& m_flavour;
    std::string m_ownIdentity;
    std::unique_ptr<ComparisonMemo> m_memo;
};

} // namespace qv
