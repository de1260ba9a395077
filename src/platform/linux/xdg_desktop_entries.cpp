#include "platform/linux/xdg_desktop_entries.h"

#include "platform/linux/data_folder.h"
#include "platform/linux/desktop_entry_text.h"
#include "platform/linux/program_search.h"
#include "platform/linux/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_set>

namespace qv {
namespace {

constexpr std::string_view kArgumentSpaces = " \t\n";

// Programs that run another one named further on the line. Their own path would name every env or
// shell process after the entry, so such an Exec names no program at all.
constexpr std::array<std::string_view, 10> kWrappers{"env", "sh",   "bash", "dash", "zsh",
                                                     "ksh", "mksh", "csh",  "tcsh", "fish"};

// Written by the tool that installed the file, not by the program's makers.
constexpr std::string_view kInstallToolVersion = "X-Desktop-File-Install-Version";

bool isVersionKey(std::string_view key) {
    constexpr std::string_view prefix = "X-";
    constexpr std::string_view suffix = "-Version";
    return key.size() > prefix.size() + suffix.size() && key.starts_with(prefix) && key.ends_with(suffix) &&
           key != kInstallToolVersion;
}

// The arguments of a command line. Besides the double quotes that desktop entries are meant to use, the
// desktops' launchers split lines as a shell does, so single quotes and a backslash outside quotes are
// read as they would read them. Nothing when a quote is left open: no launcher runs such a line.
std::optional<std::vector<std::string>> arguments(std::string_view line) {
    enum class Quote { None, Double, Single };
    std::vector<std::string> found;
    std::optional<std::string> argument;
    Quote quote = Quote::None;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool hasNext = i + 1 < line.size();
        switch (quote) {
        case Quote::None:
            if (kArgumentSpaces.find(c) != std::string_view::npos) {
                if (argument) {
                    found.push_back(std::move(*argument));
                    argument.reset();
                }
                continue;
            }
            if (!argument) {
                argument.emplace();
            }
            if (c == '"') {
                quote = Quote::Double;
            } else if (c == '\'') {
                quote = Quote::Single;
            } else if (c == '\\' && hasNext) {
                *argument += line[++i];
            } else {
                *argument += c;
            }
            break;
        case Quote::Double:
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && hasNext &&
                       std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                *argument += line[++i];
            } else {
                *argument += c;
            }
            break;
        case Quote::Single:
            if (c == '\'') {
                quote = Quote::None;
            } else {
                *argument += c;
            }
            break;
        }
    }
    if (quote != Quote::None) {
        return std::nullopt;
    }
    if (argument) {
        found.push_back(std::move(*argument));
    }
    return found;
}

// `argument` with "%%" made "%"; nothing when it holds a field code, which the launcher would replace.
std::optional<std::string> withoutFieldCodes(std::string_view argument) {
    std::string text;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            text += argument[i];
        } else if (i + 1 < argument.size() && argument[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

std::optional<std::string> canonicalPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        return std::nullopt;
    }
    return std::string(real.get());
}

// The colon-separated elements of an XDG or PATH variable, in order, empty ones included.
std::string processSearchPath() {
    if (const char* path = std::getenv("PATH")) {
        return path;
    }
    // What execvp searches when PATH is unset.
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (path.empty()) {
        return "/bin:/usr/bin";
    }
    ::confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();
    return path;
}

struct FoundFile {
    std::string id;
    std::string relative;
    std::string path;
};

// Every *.desktop file under `folder`, subfolders included, followed through links. Each folder is read
// once, so a link back to a parent ends there.
void listEntries(const std::string& folder, const std::string& relative,
                 std::set<std::pair<dev_t, ino_t>>& seen, std::vector<FoundFile>& found) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second) {
        return;
    }
    DIR* const listing = ::fdopendir(fd.get());
    if (listing == nullptr) {
        return;
    }
    fd.release();
    std::vector<std::string> subfolders;
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFolder = ::fstatat(::dirfd(listing), item->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder) {
            subfolders.emplace_back(name);
        } else if (name.ends_with(".desktop")) {
            std::string path = relative + std::string(name);
            std::string id = path;
            std::replace(id.begin(), id.end(), '/', '-');
            found.push_back({std::move(id), std::move(path), joinedPath(folder, name)});
        }
    }
    ::closedir(listing);
    // In a fixed order, so that of two links to one folder the same one is read.
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
        listEntries(joinedPath(folder, name), relative + name + "/", seen, found);
    }
}

} // namespace

std::optional<ApplicationEntry> parseApplicationEntry(std::string_view text) {
    ApplicationEntry entry;
    bool application = false;
    bool hidden = false;
    bool versionFound = false;
    // A key given twice counts with its last value, except the version, which is the first that matches.
    for (const DesktopKey& key : mainGroupKeys(text)) {
        if (key.key == "Type") {
            application = key.value == "Application";
        } else if (key.key == "Hidden") {
            hidden = booleanValue(key.value) == true;
        } else if (key.key == "Name") {
            entry.name = unescapedValue(key.value);
        } else if (key.key == "Icon") {
            entry.icon = unescapedValue(key.value);
        } else if (key.key == "Exec") {
            entry.program = execProgram(unescapedValue(key.value)).value_or("");
        } else if (key.key == "TryExec") {
            entry.tryExec = unescapedValue(key.value);
        } else if (!versionFound && isVersionKey(key.key)) {
            entry.version = unescapedValue(key.value);
            versionFound = true;
        }
    }
    if (!application || hidden) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> execProgram(std::string_view commandLine) {
    const auto words = arguments(commandLine);
    if (!words || words->empty()) {
        return std::nullopt;
    }
    auto program = withoutFieldCodes(words->front());
    if (!program || program->empty()) {
        return std::nullopt;
    }
    const std::string_view baseName = std::string_view(*program).substr(program->rfind('/') + 1);
    if (std::find(kWrappers.begin(), kWrappers.end(), baseName) != kWrappers.end()) {
        return std::nullopt;
    }
    return program;
}

std::vector<std::string> defaultApplicationFolders() {
    std::vector<std::string> folders;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/') {
        folders.push_back(joinedPath(dataHome, "applications"));
    } else if (const auto home = homeFolder()) {
        folders.push_back(joinedPath(*home, ".local/share/applications"));
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string_view dirs =
        dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    for (const std::string_view folder : pathElements(dirs)) {
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(joinedPath(folder, "applications"));
        }
    }
    return folders;
}

XdgDesktopEntries::XdgDesktopEntries(std::vector<std::string> folders, std::optional<std::string> searchPath)
    : m_folders(std::move(folders))
    , m_searchPath(std::move(searchPath)) {}

std::optional<DesktopEntry> XdgDesktopEntries::entryFor(const std::string& path) {
    if (!m_built) {
        buildIndex();
        m_built = true;
    }
    const auto found = m_byExecutable.find(path);
    if (found == m_byExecutable.end()) {
        return std::nullopt;
    }
    return m_entries[found->second];
}

void XdgDesktopEntries::buildIndex() {
    const std::string searchPath = m_searchPath ? *m_searchPath : processSearchPath();
    std::unordered_set<std::string> ids;
    for (const std::string& folder : m_folders) {
        std::set<std::pair<dev_t, ino_t>> seen;
        std::vector<FoundFile> files;
        listEntries(folder, "", seen, files);
        // By id, and one file per id: "a-b.desktop" and "a/b.desktop" give the same one.
        std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) {
            return std::tie(a.id, a.relative) < std::tie(b.id, b.relative);
        });
        std::string text;
        for (const FoundFile& file : files) {
            // The id is taken even when its file cannot be used: a deleted or broken copy in the user's
            // folder still hides the system's, as it does in the session's menus.
            if (!ids.insert(file.id).second) {
                continue;
            }
            if (readDesktopFile(file.path, text) != DesktopFileRead::Read) {
                continue;
            }
            if (auto entry = parseApplicationEntry(text)) {
                addEntry(file.id, std::move(*entry), searchPath);
            }
        }
    }
}

void XdgDesktopEntries::addEntry(const std::string& id, ApplicationEntry entry, std::string_view searchPath) {
    const std::size_t index = m_entries.size();
    bool named = false;
    for (const std::string* program : {&entry.program, &entry.tryExec}) {
        const auto resolved = resolveProgram(*program, searchPath);
        if (!resolved) {
            continue;
        }
        // /proc reports the file a link leads to, so both the named path and the canonical one lead here.
        named |= m_byExecutable.emplace(*resolved, index).second;
        if (const auto canonical = canonicalPath(*resolved)) {
            named |= m_byExecutable.emplace(*canonical, index).second;
        }
    }
    if (named) {
        m_entries.push_back({id, std::move(entry.name), std::move(entry.icon), std::move(entry.version)});
    }
}

} // namespace qv
