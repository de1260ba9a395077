#include "scan/scan.h"

#include "scan/display_text.h"

namespace qv {
namespace {

// The ids the system of the original design gave its idle and system processes; never listed.
bool isReservedId(ProcessId id) {
    return id == 0 || id == 2;
}

} // namespace

Scanner::Scanner(ProcessServices& processes, TrustedList& trusted, SnapshotStore& snapshots,
                 const PathFlavour& flavour, std::string ownPath, Note shownote)
    : m_processes(processes)
    , m_trusted(trusted)
    , m_snapshots(snapshots)
    , m_flavour(flavour)
    , m_ownIdentity(flavour.identity(ownPath))
    , m_shownote(std::move(shownote)) {}

void Scanner::rememberComparisons(const Clock& clock) {
    m_memo = std::make_unique<ComparisonMemo>(clock);
}

bool Scanner::scan(ScanKind kind) {
    m_results.rows.clear();
    const auto ids = m_processes.processIds();
    if (!ids) {
        return false;
    }
    m_results.unknownList.clear();
    m_results.changedList.clear();
    m_results.unknownFound = false;
    m_results.changedFound = false;

    const TrustedSet trusted = m_trusted.load();
    if (m_memo) {
        m_memo->beginPass(kind == ScanKind::Routine);
    }
    for (const ProcessId id : *ids) {
        printProcessNameAndID(id, trusted);
    }
    if (m_memo) {
        m_memo->endPass();
    }
    return true;
}

void Scanner::printProcessNameAndID(ProcessId id, const TrustedSet& trusted) {
    if (isReservedId(id)) {
        return;
    }
    auto image = m_processes.image(id);
    if (!image) {
        return;
    }
    ProcessRow row{id, std::move(*image), RowIcon::Trusted, {}};
    row.entry = m_trusted.entryFor(row.image);
    const std::string& path = row.image.path;
    const std::string shown = programShownAs(row.entry, path);
    if (trusted.contains(row.entry)) {
        const Executable executable =
            row.image.runningFile.empty()
                ? Executable{row.image.fileRoot + m_flavour.normalisePath(path), false}
                : Executable{row.image.runningFile, true};
        const Match state = m_snapshots.compareWithSnapshot(row.entry, executable, m_memo.get());
        if (state == Match::NotComparable) {
            // A process that ended since it was listed takes its file's readability with it.
            const auto again = m_processes.image(id);
            if (!again || again->path != path) {
                return;
            }
        }
        if (state != Match::Equal) {
            row.icon = RowIcon::Changed;
            if (m_shownote) {
                m_shownote("WARNING Application Changed " + displayText(shown));
            }
            appendPath(m_results.changedList, m_results.changedFound, shown);
        }
    } else if (row.entry != m_ownIdentity) {
        row.icon = RowIcon::Unknown;
        appendPath(m_results.unknownList, m_results.unknownFound, shown);
    }
    m_results.rows.push_back(std::move(row));
}

void Scanner::appendPath(std::string& list, bool& found, const std::string& path) {
    if (found) {
        list += "\r\n\r\n";
    }
    // Shown as they are made: a line end inside a path is escaped, so only the separators break lines.
    list += displayText(path);
    found = true;
}

} // namespace qv
