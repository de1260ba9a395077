#pragma once

#include "base/busy_flag.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/list_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace qv {

// What stands before the path in the entry of a program that runs in a container or a sandbox from a
// file that is not this system's file at that path. Such an entry is trusted apart from this
// system's program of the same path, and no path of this system can begin so.
inline constexpr std::string_view kContainerEntryPrefix = "container:";

inline bool isContainerEntry(std::string_view entry) {
    return entry.starts_with(kContainerEntryPrefix);
}

// How lists and messages name the program at `path` whose entry is `entry`: its path, after the
// prefix for a container's, so that it is not taken for this system's program.
inline std::string programShownAs(const std::string& entry, const std::string& path) {
    return isContainerEntry(entry) ? std::string(kContainerEntryPrefix) + path : path;
}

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

// What trusting a program did: nothing failed, or the step that failed and why.
struct TrustOutcome {
    enum class Step { None, Snapshot, List };
    Step failed = Step::None;
    std::error_code error;

    bool done() const { return failed == Step::None; }
};

// What seeding a new list did.
struct SeedOutcome {
    std::error_code listError;          // the list could not be written, and nothing of it was
    std::vector<std::string> notCopied; // entries whose file is there but could not be copied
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

    // The entry that stands for the program a process runs: its path under the flavour's rule. A
    // process in another mount namespace that does not run this system's file at that path has its
    // path after kContainerEntryPrefix, so that trusting one never touches the other.
    std::string entryFor(const ProcessImage& image);

    // True when a line equals `path` exactly.
    bool isTrusted(const std::string& path);
    // Takes a fresh snapshot of `entry`'s program from the file at `source`, then lists `entry` unless
    // its identity is listed, so trusting a changed program accepts the change. The snapshot comes
    // first: a crash in between leaves an unused copy, never a listed program without its own. Nothing
    // is listed when no snapshot could be taken.
    TrustOutcome trust(const std::string& entry, const std::string& source);
    // The same for the executable at `path`.
    TrustOutcome trust(const std::string& path) { return trust(path, m_flavour.normalisePath(path)); }
    // The same for the program a process runs, under its entry (entryFor).
    TrustOutcome trust(const ProcessImage& image);
    // Where the snapshot of `entry`, the entry of a program at `path`, is copied from: a container's
    // file through the process's `fileRoot`, this system's at its path.
    std::string snapshotSource(const std::string& entry, const std::string& path,
                               const std::string& fileRoot) const;
    // Removes every line equal to `path`; the other lines keep their order. Snapshots stay. A path that
    // is not listed is no error; a list that cannot be read whole is left as it is.
    std::error_code revoke(const std::string& path);
    // Makes a new list of the identities of `paths`, in order, in one write, after taking their
    // snapshots; a path whose file is missing is listed without one. The list is there whole or not at
    // all. After them come the identities of `checked` not listed yet, each only when its snapshot was
    // taken from the file as checked: one changed since, or that cannot be copied, is left out.
    SeedOutcome seed(const std::vector<std::string>& paths, const std::vector<StampedFile>& checked = {});
    // Removes what a write that was killed left beside a whole list: the list's next version, which a
    // removal writes before it renames it over the list.
    void clearLeftovers();

    const std::string& path() const { return m_listPath; }

private:
    // The bytes of `lines` as lines of the list, after a line end for an unended last line.
    static std::string asLines(const std::vector<std::string_view>& lines, bool lastLineEnded);

    FileSystem& m_files;
    const PathFlavour& m_flavour;
    SnapshotStore& m_snapshots;
    BusyFlag& m_busy;
    std::string m_listPath;
    std::string m_tempPath;
};

} // namespace qv
