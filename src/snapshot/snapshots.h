#pragma once

#include "platform/files.h"
#include "platform/launcher.h"
#include "snapshot/comparison_memo.h"
#include "snapshot/path_flavour.h"

#include <string>
#include <vector>

namespace qv {

// The byte-for-byte copies of trusted executables in the cache folder, and their comparison with
// the executables.
class SnapshotStore {
public:
    // `programFolder` holds the cache folder.
    SnapshotStore(FileSystem& files, const PathFlavour& flavour, std::string programFolder);

    // The snapshot path of the executable at `path`.
    std::string signPath(std::string_view path) const;
    // True when `path` names a regular file.
    bool fileExists(const std::string& path);

    // Takes a snapshot of the executable at `path`, read under `fileRoot` (see ProcessImage). A copy
    // that fails leaves the earlier snapshot. A cache folder deleted meanwhile is made again.
    void writeSign(const std::string& path, const std::string& fileRoot = {});
    // How the executable at `path`, read under `fileRoot`, stands to its snapshot: 1 equal, 0 different,
    // -1 not comparable (either file missing or unreadable). With a memo, a comparison still valid
    // for both files is taken over instead of read again.
    int signState(const std::string& path, const std::string& fileRoot = {}, ComparisonMemo* memo = nullptr);
    // True only when the executable equals its snapshot.
    bool getSign(const std::string& path, const std::string& fileRoot = {}, ComparisonMemo* memo = nullptr) {
        return signState(path, fileRoot, memo) == 1;
    }
    // Deletes the snapshot of `path`, if there is one.
    void delSign(const std::string& path);
    // Writes the snapshot of `path` back over the executable, then starts it, also when the copy
    // failed. The executable keeps its mode, owner, group and extended attributes where we may set them.
    void restoreNow(const std::string& path, Launcher& launcher);

    // 1 when both files exist with the same bytes, 0 when they differ, -1 when either is missing or
    // cannot be read. Lengths are compared first, so files of different length are never read.
    int compareFiles(const std::string& first, const std::string& second);

private:
    struct Comparison {
        int result = -1;
        FileStamp first;
        FileStamp second;
    };

    Comparison compare(const std::string& first, const std::string& second, Links links);
    // Reads until `size` bytes are in `buffer` or the file ends; -1 on an error.
    static std::ptrdiff_t readFully(InputFile& file, char* buffer, std::size_t size);

    FileSystem& m_files;
    const PathFlavour& m_flavour;
    std::string m_programFolder;
    std::string m_cacheFolder;
    std::vector<char> m_buffers; // two chunks, kept between comparisons
};

} // namespace qv
