#pragma once

#include "reliability/file_operation.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::test {

// A file's bytes and permission bits; something else than a regular file shows as kNotAFile.
struct FileState {
    std::string bytes;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};
inline const FileState kNotAFile{"<not a regular file>", 0};
void PrintTo(const FileState& state, std::ostream* out);

// What stands at `path` now; nothing when nothing does.
std::optional<FileState> stateOf(const std::string& path);

enum class Outcome { Old, New, Mixed };
const char* nameOf(Outcome outcome);

// A file an operation may change, with what it holds before and what it should hold after.
struct WatchedFile {
    std::string name; // "trusted.txt", "snapshot", "executable"
    std::string path;
    std::optional<FileState> before;
    std::optional<FileState> after;

    bool changes() const { return before != after; }
    // The before state wins when both are the same.
    Outcome outcome() const;
    // What it holds now against both states, for a failure message.
    std::string describe() const;
};

// A data folder, an executable and what one file operation does to them.
struct Scene {
    std::string operation; // as the helper takes it
    std::string root;      // everything below it is the scene's
    std::string programFolder;
    std::string executable;
    std::vector<WatchedFile> files;
    // A file size limit below the operation's largest write, so that write fails part way.
    unsigned long long cuttingLimit = 0;

    // Lays out every file in its before state, with nothing else in the folders.
    void lay() const;
    // Files in the data folder, the cache and the executable's folder that are none of the watched ones
    // (temporary files a killed run left).
    std::vector<std::string> strayFiles() const;
    const WatchedFile& file(const std::string& name) const;
};

// The operations over the same files: trust over an old snapshot and a first trust, revoke, a snapshot
// over an old one and a first snapshot, and a restore. `name` names the case in test names and figures.
struct SceneCase {
    std::string name;
    std::string operation;
    bool snapshotBefore = true;
};
const std::vector<SceneCase>& sceneCases();
inline void PrintTo(const SceneCase& sceneCase, std::ostream* out) {
    *out << sceneCase.name;
}
inline std::string caseName(const testing::TestParamInfo<SceneCase>& param) {
    return param.param.name;
}
// The case laid out under `root`.
Scene sceneFor(const SceneCase& sceneCase, const std::string& root);

// Empty when every watched file is in its old or new state and agrees with `report`: a write reported
// done left the new state, a failed one or none at all the old one. Otherwise what is wrong.
std::string checkAgainstReport(const Scene& scene, const WriteReport& report);
// Empty when every watched file is in its old or new state, whichever; otherwise what is wrong.
std::string checkOldOrNew(const Scene& scene);
// Empty unless a trust left its program listed without the copy it took; otherwise what is wrong.
std::string checkListedHaveTheirCopies(const Scene& scene);

} // namespace qv::test
