#include "platform/linux/xdg_folders.h"

#include "platform/linux/search_path.h"

#include <string_view>

namespace qv {
namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

} // namespace

std::vector<std::string> applicationFolders(const char* dataHome, const char* dataDirs,
                                            const std::optional<std::string>& home) {
    std::vector<std::string> folders;
    if (isAbsolute(dataHome)) {
        folders.push_back(joinedPath(dataHome, "applications"));
    } else if (home) {
        folders.push_back(joinedPath(*home, ".local/share/applications"));
    }
    const std::string_view dirs =
        dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    for (const std::string_view folder : pathElements(dirs)) {
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(joinedPath(folder, "applications"));
        }
    }
    return folders;
}

std::optional<std::string> autostartFolder(const char* configHome, const std::optional<std::string>& home) {
    if (isAbsolute(configHome)) {
        return std::string(configHome) + "/autostart";
    }
    if (home) {
        return *home + "/.config/autostart";
    }
    return std::nullopt;
}

} // namespace qv
