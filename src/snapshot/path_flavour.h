#pragma once

#include <string>
#include <string_view>

namespace qv {

// Replaces occurrences of `find` in `source`, the rightmost first, at most 50 of them; `source` is
// left holding the result, which is also returned.
std::string replaceFromRight(std::string& source, std::string_view find, std::string_view replacement);

// How a program's path identifies it, how trusted-list lines end, and how its snapshot is named.
// The platform chooses the flavour that fits its file system.
class PathFlavour {
public:
    virtual ~PathFlavour() = default;

    // The text under which a path is listed and looked up in the trusted list.
    virtual std::string identity(std::string_view path) const = 0;
    // The path as the trusted list stores it when the user trusts it.
    virtual std::string_view trimmed(std::string_view path) const = 0;
    // Whether a LF alone ends a trusted-list line (CR LF and a CR alone always do).
    virtual bool lfEndsLine() const = 0;

    // The path of the executable's file as the file system knows it.
    virtual std::string normalisePath(std::string_view path) const = 0;
    // The file name of the snapshot of the executable at `path`.
    virtual std::string snapshotName(std::string_view path) const = 0;
    // What separates a folder from a name.
    virtual char separator() const = 0;

    // The folder of the snapshots in `programFolder`.
    std::string cacheFolder(std::string_view programFolder) const {
        return std::string(programFolder) + separator() + "cache";
    }
    // The snapshot path of `path`: the cache folder of `programFolder`, then the snapshot name.
    std::string snapshotPath(std::string_view programFolder, std::string_view path) const {
        return cacheFolder(programFolder) + separator() + snapshotName(path);
    }
};

// The rules of a Windows file system: paths compared in lowercase, the kernel's "\??\" and
// "\systemroot\" forms, and flat names with "\" and ":" turned into "_". The tests run the rules over
// them too, so that nothing outside the flavours takes POSIX paths for granted.
class WindowsFlavour final : public PathFlavour {
public:
    // `winDir` is the Windows folder with a trailing "\", as the system reports it.
    explicit WindowsFlavour(std::string winDir)
        : m_winDir(std::move(winDir)) {}

    std::string identity(std::string_view path) const override;
    std::string_view trimmed(std::string_view path) const override;
    bool lfEndsLine() const override { return false; }
    std::string normalisePath(std::string_view path) const override;
    std::string snapshotName(std::string_view path) const override;
    char separator() const override { return '\\'; }

private:
    std::string m_winDir;
};

// Linux file systems tell case apart and allow any byte but "/" and NUL in a name, so a path is its
// own identity, never trimmed, and maps to exactly one snapshot name.
class PosixFlavour final : public PathFlavour {
public:
    std::string identity(std::string_view path) const override { return std::string(path); }
    std::string_view trimmed(std::string_view path) const override { return path; }
    bool lfEndsLine() const override { return true; }
    std::string normalisePath(std::string_view path) const override { return std::string(path); }
    // "%" becomes "%25", "_" "%5F" and "/" "_", then ".dat". A name beyond the 255 bytes a file
    // system allows keeps its first 200 bytes, then "~", 16 hex digits of a hash of the whole path.
    std::string snapshotName(std::string_view path) const override;
    char separator() const override { return '/'; }
};

} // namespace qv
