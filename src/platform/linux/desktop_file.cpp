#include "platform/linux/desktop_file.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qv {
namespace {

// No real desktop entry comes near this; anything larger is left alone rather than read.
constexpr std::size_t kLargestEntry = std::size_t{1} << 20;

} // namespace

DesktopFileRead readDesktopFile(const std::string& path, std::string& text) {
    text.clear();
    // Non-blocking, so that a pipe given an entry's name cannot hold the caller up.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return errno == ENOENT ? DesktopFileRead::Missing : DesktopFileRead::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kLargestEntry) {
        return DesktopFileRead::Unreadable;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return DesktopFileRead::Read;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return DesktopFileRead::Unreadable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kLargestEntry) {
            return DesktopFileRead::Unreadable;
        }
    }
}

} // namespace qv
