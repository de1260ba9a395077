#include "platform/linux/system_check.h"

#include <unistd.h>

#include <array>

namespace qv {

bool systemSupported(const std::string& procRoot) {
    // Only a mounted process file system has self/exe, and only a link there tells our own path.
    const std::string link = procRoot + "/self/exe";
    std::array<char, 1> target{};
    return ::readlink(link.c_str(), target.data(), target.size()) > 0;
}

} // namespace qv
