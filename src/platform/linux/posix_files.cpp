#include "platform/linux/posix_files.h"

#include "platform/linux/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

namespace qv {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    stamp.owner = st.st_uid;
    stamp.permissions = st.st_mode & 07777;
    return stamp;
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(UniqueFd fd, const FileStamp& stamp)
        : m_fd(std::move(fd))
        , m_stamp(stamp) {}

    const FileStamp& stamp() const override { return m_stamp; }

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

private:
    UniqueFd m_fd;
    FileStamp m_stamp;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct FolderAndName {
    std::string folder;
    std::string name;
};

FolderAndName splitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder itself must not be a link: a planted link would send the write elsewhere.
UniqueFd openFolder(const std::string& folder) {
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens `path` with `flags`, following the links `links` allows.
UniqueFd openFile(const std::string& path, int flags, Links links) {
    if (links == Links::Follow) {
        return UniqueFd(::open(path.c_str(), flags));
    }
    if (links == Links::DoNotFollow) {
        return UniqueFd(::open(path.c_str(), flags | O_NOFOLLOW));
    }
    const FolderAndName place = splitPath(path);
    const UniqueFd folder = openFolder(place.folder);
    if (!folder) {
        return {};
    }
    return UniqueFd(::openat(folder.get(), place.name.c_str(), flags | O_NOFOLLOW));
}

std::uint64_t randomNumber() {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
        return value;
    }
    static std::atomic<std::uint64_t> counter{0};
    return (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(::time(nullptr)) ^
           (++counter * 0x9E3779B97F4A7C15ULL);
}

constexpr std::string_view kTemporaryPrefix = ".qv-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A new file of our own beside the target; its name never ends in ".dat" or ".txt", so it cannot be
// taken for a snapshot or a list. `beforeName` learns each name before it is tried, and may stop it.
UniqueFd createTemporary(int folderFd, std::string& name, std::error_code& error, mode_t mode = 0600,
                         const std::function<std::error_code(const std::string&)>& beforeName = {}) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ".qv-%016llx.tmp",
                      static_cast<unsigned long long>(randomNumber()));
        if (beforeName) {
            if ((error = beforeName(buffer))) {
                return {};
            }
        }
        const int fd = ::openat(folderFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = buffer;
            return UniqueFd(fd);
        }
        if (errno != EEXIST) {
            error = lastError();
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

// `name` in `folder` as one path.
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Flushes the temporary file, renames it over `name` in the same folder and flushes the folder. An
// `error` already met, or one on the way, removes the temporary file instead.
std::error_code putInPlace(int folderFd, const std::string& tempName, UniqueFd temp, const std::string& name,
                           std::error_code error) {
    if (!error && ::fsync(temp.get()) != 0) {
        error = lastError();
    }
    temp.reset();
    if (!error && ::renameat(folderFd, tempName.c_str(), folderFd, name.c_str()) != 0) {
        error = lastError();
    }
    if (error) {
        ::unlinkat(folderFd, tempName.c_str(), 0);
        return error;
    }
    ::fsync(folderFd);
    return {};
}

bool copyContents(int from, int to) {
    // copy_file_range lets the file system share blocks; plain reads where it cannot cross.
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) {
            return true;
        }
        if (n > 0) {
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            break;
        }
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

void copyExtendedAttributes(int from, int to) {
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0) {
        return;
    }
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
        if (read >= 0) {
            // Attributes we may not set (security.*, trusted.* for a user) are left out.
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
        }
    }
}

// The regular file a restore replaces, as it stands before the rename.
struct ReplacedFile {
    bool present = false;
    struct stat status {};
    UniqueFd fd; // for its extended attributes; closed when it cannot be read
};

// A file that cannot be looked at is an error, not a missing file: its mode would be lost.
std::error_code inspectReplaced(int folderFd, const std::string& name, ReplacedFile& replaced) {
    if (::fstatat(folderFd, name.c_str(), &replaced.status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::error_code() : lastError();
    }
    if (!S_ISREG(replaced.status.st_mode)) {
        return {};
    }
    replaced.present = true;
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd && ::fstat(fd.get(), &opened) == 0 && opened.st_ino == replaced.status.st_ino &&
        opened.st_dev == replaced.status.st_dev) {
        replaced.fd = std::move(fd);
    }
    return {};
}

// Owner and attributes only where we may set them; the mode always, or the copy keeps the temporary
// file's 0600 and a restored program could not be run.
bool applyMetadata(int to, const struct stat& source, const ReplacedFile& replaced, CopyMetadata metadata) {
    if (metadata == CopyMetadata::FromReplaced && replaced.present) {
        // Owner first: a change of owner clears the set-id bits and file capabilities set before it.
        ::fchown(to, replaced.status.st_uid, replaced.status.st_gid);
        if (::fchmod(to, replaced.status.st_mode & 07777) != 0) {
            return false;
        }
        if (replaced.fd) {
            copyExtendedAttributes(replaced.fd.get(), to);
        }
        return true;
    }
    return ::fchmod(to, source.st_mode & 0777) == 0;
}

} // namespace

bool PosixFileSystem::isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileStamp> PosixFileSystem::stamp(const std::string& path, Links links) {
    struct stat st {};
    int rc = -1;
    if (links == Links::NotEvenInFolder) {
        const FolderAndName place = splitPath(path);
        const UniqueFd folder = openFolder(place.folder);
        rc = folder ? ::fstatat(folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) : -1;
    } else {
        rc = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    }
    if (rc != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return stampOf(st);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(const std::string& path, Links links) {
    // Non-blocking so that a pipe put where a file was expected cannot hang the open.
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, links);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return nullptr;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<PosixInputFile>(std::move(fd), stampOf(st));
}

std::error_code PosixFileSystem::append(const std::string& path, std::string_view bytes) {
    // The file so far and the new bytes go to a temporary file that replaces it. Appended in place, a
    // crash between a write cut short and taking it back would leave part of a line.
    const FolderAndName place = splitPath(path);
    // Links on the way are followed, as an append in place followed them.
    UniqueFd folder(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return lastError();
    }
    UniqueFd from(::openat(folder.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (from) {
        if (::fstat(from.get(), &st) != 0) {
            return lastError();
        }
        if (!S_ISREG(st.st_mode)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
    } else if (errno != ENOENT) {
        return lastError();
    }
    // A new file gets the mode a file created in its place would have, the umask applied.
    std::string tempName;
    std::error_code made;
    UniqueFd to = createTemporary(folder.get(), tempName, made, from ? 0600 : 0666);
    if (!to) {
        return made;
    }
    std::error_code error;
    if ((from && !copyContents(from.get(), to.get())) || !writeAll(to.get(), bytes.data(), bytes.size()) ||
        (from && ::fchmod(to.get(), st.st_mode & 07777) != 0)) {
        error = lastError();
    }
    return putInPlace(folder.get(), tempName, std::move(to), place.name, error);
}

std::error_code PosixFileSystem::replace(const std::string& path, const std::string& tempPath,
                                         std::string_view bytes) {
    const FolderAndName temp = splitPath(tempPath);
    UniqueFd folder = openFolder(temp.folder);
    if (!folder) {
        return lastError();
    }
    // A leftover of an earlier crash, or a link planted under the name, is removed, not written through.
    ::unlinkat(folder.get(), temp.name.c_str(), 0);
    UniqueFd fd(::openat(folder.get(), temp.name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return lastError();
    }
    std::error_code error;
    struct stat target {};
    // A target that cannot be looked at is not taken for a missing one: its mode would be lost.
    if (!writeAll(fd.get(), bytes.data(), bytes.size()) ||
        (::stat(path.c_str(), &target) == 0 ? ::fchmod(fd.get(), target.st_mode & 07777) != 0
                                            : errno != ENOENT) ||
        ::fsync(fd.get()) != 0) {
        error = lastError();
    }
    fd.reset();
    if (!error && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = lastError();
    }
    if (error) {
        ::unlinkat(folder.get(), temp.name.c_str(), 0);
        return error;
    }
    if (UniqueFd targetFolder = openFolder(splitPath(path).folder)) {
        ::fsync(targetFolder.get());
    }
    return {};
}

std::error_code PosixFileSystem::replaceWithCopy(const std::string& source, Links sourceLinks,
                                                 const std::string& target, CopyMetadata metadata,
                                                 const FileStamp* expectedSource,
                                                 const TemporaryNotice& beforeTemporary) {
    UniqueFd from = openFile(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK, sourceLinks);
    struct stat sourceStatus {};
    if (!from || ::fstat(from.get(), &sourceStatus) != 0) {
        return lastError();
    }
    if (!S_ISREG(sourceStatus.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Checked on the open file, which the copy reads: a file swapped in at the path after the check
    // is not copied under the name of the one checked.
    if (expectedSource != nullptr && stampOf(sourceStatus) != *expectedSource) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    const FolderAndName place = splitPath(target);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        return std::make_error_code(std::errc::is_a_directory);
    }
    UniqueFd folder = openFolder(place.folder);
    if (!folder) {
        return lastError();
    }
    ReplacedFile replaced;
    if (metadata == CopyMetadata::FromReplaced) {
        if (const std::error_code error = inspectReplaced(folder.get(), place.name, replaced)) {
            return error;
        }
    }
    std::string tempName;
    std::error_code made;
    UniqueFd to = createTemporary(folder.get(), tempName, made, 0600, [&](const std::string& name) {
        return beforeTemporary ? beforeTemporary(inFolder(place.folder, name)) : std::error_code();
    });
    if (!to) {
        return made;
    }
    std::error_code error;
    if (!copyContents(from.get(), to.get()) || !applyMetadata(to.get(), sourceStatus, replaced, metadata)) {
        error = lastError();
    }
    return putInPlace(folder.get(), tempName, std::move(to), place.name, error);
}

std::error_code PosixFileSystem::remove(const std::string& path, Links links) {
    if (links != Links::NotEvenInFolder) {
        return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
    }
    const FolderAndName place = splitPath(path);
    const UniqueFd folder = openFolder(place.folder);
    if (!folder || ::unlinkat(folder.get(), place.name.c_str(), 0) != 0) {
        return lastError();
    }
    return {};
}

std::error_code PosixFileSystem::checkFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastError();
    }
    if (S_ISLNK(st.st_mode)) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    return openFolder(path) ? std::error_code() : lastError();
}

void PosixFileSystem::removeTemporaries(const std::string& folder) {
    const UniqueFd folderFd = openFolder(folder);
    if (!folderFd) {
        return;
    }
    // The listing reads its own descriptor, so that the removals use one that stays open.
    DIR* const listing = ::fdopendir(::dup(folderFd.get()));
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name)) {
            found.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : found) {
        struct stat st {};
        // A folder of that name is not one of ours; a link is removed itself, never what it names.
        if (::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            ::unlinkat(folderFd.get(), name.c_str(), 0);
        }
    }
}

void PosixFileSystem::removeTemporary(const std::string& path) {
    // A NUL would end the path early, at another file's name.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) {
        return;
    }
    const FolderAndName place = splitPath(path);
    if (!isTemporaryName(place.name)) {
        return;
    }
    const UniqueFd folder = openFolder(place.folder);
    struct stat st {};
    if (folder && ::fstatat(folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        ::unlinkat(folder.get(), place.name.c_str(), 0);
    }
}

std::error_code PosixFileSystem::makeFolder(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
        const bool last = end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
        if (::mkdir(part.c_str(), last ? mode : 0777) != 0) {
            struct stat st {};
            if (errno != EEXIST || ::stat(part.c_str(), &st) != 0) {
                return lastError();
            }
            if (!S_ISDIR(st.st_mode)) {
                return std::make_error_code(std::errc::not_a_directory);
            }
        }
        if (last) {
            break;
        }
    }
    return {};
}

} // namespace qv
