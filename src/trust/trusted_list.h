#pragma once

#include "platform/files.h"
#include "scan/busy_flag.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/list_reader.h"

#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

namespace qv {

// The entries of a trusted list, for looking up many paths against one reading of the file.
class TrustedSet {
public:
    TrustedSet() = default;
    explicit TrustedSet(const ListLines& lines)
        : m_entries(lines.lines.begin(), lines.lines.end()) {}

    bool contains(const std::string& entry) const { return m_entries.contains(entry); }

private:
    std::unordered_set<std::string> m_entries;
};

// The list of trusted executables, a text file with one path per line. Nothing of it is kept in memory
// between operations: each one reads the file as it is now.
class TrustedList {
public:
    TrustedList(FileSystem& files, const PathFlavour& flavour, SnapshotStore& snapshots, BusyFlag& busy,
                std::string listPath, std::string tempPath);

    // The lines of the list, or nothing when the file cannot be opened or read.
    std::optional<ListLines> read();
    // The list for a scan's lookups; a list that cannot be read trusts nothing.
    TrustedSet load();

    // True when a line equals `path` exactly.
    bool isTrusted(const std::string& path);
    // Lists `path` unless its identity is listed, then takes a fresh snapshot of it in any case, so
    // trusting a changed program accepts the change. `fileRoot` as in ProcessImage.
    void trust(const std::string& path, const std::string& fileRoot = {});
    // Removes every line equal to `path`; the other lines keep their order. Snapshots stay.
    void revoke(const std::string& path);
    // Appends the identity of `path` without looking for it, then takes its snapshot. Only for seeding
    // a list that did not exist; a failure to write the list is returned and no snapshot is taken.
    std::error_code printtofile(const std::string& path);

    const std::string& path() const { return m_listPath; }

private:
    std::error_code appendLine(std::string_view line, bool lastLineEnded);

    FileSystem& m_files;
    const PathFlavour& m_flavour;
    SnapshotStore& m_snapshots;
    BusyFlag& m_busy;
    std::string m_listPath;
    std::string m_tempPath;
};

} // namespace qv
