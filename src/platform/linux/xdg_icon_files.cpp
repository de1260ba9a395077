#include "platform/linux/xdg_icon_files.h"

#include "platform/linux/icon_theme_index.h"
#include "platform/linux/regular_file.h"
#include "platform/linux/search_path.h"

#include <sys/stat.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace qv {
namespace {

// hicolor's index, the largest, has some 55 KB.
constexpr std::size_t kLargestIndex = std::size_t{1} << 20;
// Far more than any desktop's chain of inherited themes; a longer one is cut there.
constexpr std::size_t kMostThemes = 32;

// Whether `path` is a picture file worth reading: looked at, never opened, so a pipe or a device found
// on the way is passed over. What is finally read is checked again on the opened file.
bool isPictureFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::size_t>(st.st_size) <= kLargestIcon;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> readPicture(const std::string& path) {
    std::string bytes;
    if (readRegularFile(path, kLargestIcon, bytes) != FileRead::Read) {
        return std::nullopt;
    }
    return bytes;
}

// The index of `theme` from the first theme folder that holds a readable one.
std::optional<IconThemeIndex> themeIndex(const std::string& theme, const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) {
        if (readRegularFile(joinedPath(joinedPath(folder, theme), "index.theme"), kLargestIndex, text) ==
            FileRead::Read) {
            return parseIconThemeIndex(text);
        }
    }
    return std::nullopt;
}

// The file of `icon` in `theme`: the first in a folder for the size asked for, else the one in the
// folder closest to it.
std::optional<std::string> themeFile(const std::string& icon, const std::string& theme,
                                     const IconThemeIndex& index, const IconSearch& search) {
    std::vector<std::string> roots;
    for (const std::string& folder : search.themeFolders) {
        std::string root = joinedPath(folder, theme);
        if (isFolder(root)) {
            roots.push_back(std::move(root));
        }
    }
    // The first file of the icon in one of the theme's folders, in the order of the theme folders.
    const auto fileIn = [&](const IconDirectory& folder) -> std::optional<std::string> {
        for (const std::string& root : roots) {
            // Most folders an index lists are missing in most places: one look passes over all kinds.
            const std::string subfolder = joinedPath(root, folder.name);
            if (!isFolder(subfolder)) {
                continue;
            }
            const std::string base = joinedPath(subfolder, icon) + '.';
            for (const std::string& extension : search.extensions) {
                if (std::string path = base + extension; isPictureFile(path)) {
                    return path;
                }
            }
        }
        return std::nullopt;
    };
    std::optional<std::string> closest;
    long closestDistance = LONG_MAX;
    for (const IconDirectory& folder : index.directories) {
        const bool matches = matchesSize(folder, search.size, search.scale);
        const long distance = sizeDistance(folder, search.size, search.scale);
        if (!matches && distance >= closestDistance) {
            continue;
        }
        if (auto path = fileIn(folder)) {
            if (matches) {
                return path;
            }
            closest = std::move(path);
            closestDistance = distance;
        }
    }
    return closest;
}

// The file of `icon` in `theme`, else in the themes it inherits, depth first. Each theme is looked in
// once, so that themes inheriting each other end.
std::optional<std::string> inheritedFile(const std::string& icon, const std::string& theme,
                                         const IconSearch& search, std::set<std::string>& seen) {
    if (seen.size() == kMostThemes || !isPlainName(theme) || !seen.insert(theme).second) {
        return std::nullopt;
    }
    const auto index = themeIndex(theme, search.themeFolders);
    if (!index) {
        return std::nullopt;
    }
    if (auto path = themeFile(icon, theme, *index, search)) {
        return path;
    }
    for (const std::string& parent : index->inherits) {
        if (auto path = inheritedFile(icon, parent, search, seen)) {
            return path;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> XdgIconFiles::iconFile(const std::string& icon, const IconSearch& search) const {
    if (!icon.empty() && icon.front() == '/') {
        if (icon.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        return readPicture(icon);
    }
    // A name only: "../x" or "a/b" would lead out of the theme's folders.
    if (!isPlainName(icon)) {
        return std::nullopt;
    }
    std::set<std::string> seen;
    std::vector<std::string> themes = search.themes;
    themes.emplace_back("hicolor");
    for (const std::string& theme : themes) {
        if (const auto path = inheritedFile(icon, theme, search, seen)) {
            return readPicture(*path);
        }
    }
    for (const std::string& folder : search.fallbackFolders) {
        for (const std::string& extension : search.extensions) {
            std::string name = icon + '.';
            name += extension;
            const std::string path = joinedPath(folder, name);
            if (isPictureFile(path)) {
                return readPicture(path);
            }
        }
    }
    return std::nullopt;
}

} // namespace qv
