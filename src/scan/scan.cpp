#include "scan/scan.h"

namespace qv {
Scanner::Scanner(ProcessServices& processes, TrustedList& trusted, SnapshotStore& snapshots,
                 const PathFlavour& flavour, std::string ownPath)
    : m_processes(processes)
    , m_trusted(trusted)
    , m_snapshots(snapshots)
    , m_flavour(flavour)
    , m_ownIdentity(flavour.identity(ownPath)) {}

void Scanner::rememberComparisons(const Clock& clock) {
    m_memo = std::make_unique<ComparisonMemo>(clock);
}

std::optional<ScanResult> Scanner::scan(ScanKind kind) {
    const auto ids = m_processes.processIds();
    if (!ids) {
        return std::nullopt;
    }
    ScanResult result;
    const TrustedSet trusted = m_trusted.load();
    if (m_memo) {
        m_memo->beginPass(kind == ScanKind::Routine);
    }
    for (const ProcessId id : *ids) {
        classify(id, trusted, result);
    }
    if (m_memo) {
        m_memo->endPass();
    }
    return result;
}

void Scanner::classify(ProcessId id, const TrustedSet& trusted, ScanResult& result) {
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
            result.changed.push_back(programShownAs(row.entry, path));
        }
    } else if (row.entry != m_ownIdentity) {
        row.icon = RowIcon::Unknown;
        result.unknown.push_back(programShownAs(row.entry, path));
    }
    result.rows.push_back(std::move(row));
}

} // namespace qv
