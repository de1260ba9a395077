#pragma once

#include "platform/clock.h"
#include "platform/processes.h"
#include "snapshot/comparison_memo.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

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

// What one scan found, for the process list and the verdict.
struct ScanResults {
    std::vector<ProcessRow> rows; // in the order the system handed out the ids
    std::string unknownList; // paths of the unknown rows as shown (displayText), joined by two CR LF pairs
    std::string changedList; // paths of the changed rows, the same way
    bool unknownFound = false;
    bool changedFound = false;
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
    using Note = std::function<void(const std::string&)>;

    // `ownPath` is the monitor's own executable, never reported as unknown; `shownote` receives the
    // message for each changed program.
    Scanner(ProcessServices& processes, TrustedList& trusted, SnapshotStore& snapshots,
            const PathFlavour& flavour, std::string ownPath, Note shownote);

    // From now on routine scans take over comparisons that still hold for both files.
    void rememberComparisons(const Clock& clock);

    // Rebuilds the rows and the results. When the processes cannot be listed the rows are left empty
    // and the results of the last scan stay: false then.
    bool scan(ScanKind kind = ScanKind::Routine);

    const ScanResults& results() const { return m_results; }
    // The verdict display clears the found flags once it has shown them.
    ScanResults& results() { return m_results; }

private:
    void printProcessNameAndID(ProcessId id, const TrustedSet& trusted);
    // Adds `path` to a list of paths and sets the list's found flag.
    static void appendPath(std::string& list, bool& found, const std::string& path);

    ProcessServices& m_processes;
    TrustedList& m_trusted;
    SnapshotStore& m_snapshots;
    const PathFlavour& m_flavour;
    std::string m_ownIdentity;
    Note m_shownote;
    std::unique_ptr<ComparisonMemo> m_memo;
    ScanResults m_results;
};

} // namespace qv
