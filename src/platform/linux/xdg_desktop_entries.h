#pragma once

#include "platform/desktop_entries.h"
#include "platform/linux/application_entry.h"
#include "platform/linux/program_search.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// The application folders that the session reads (applicationFolders), from this process's
// $XDG_DATA_HOME, $XDG_DATA_DIRS and home folder.
std::vector<std::string> defaultApplicationFolders();

// The application entries in XDG application folders, indexed by the executables that their Exec and
// TryExec name. An entry is known by its desktop-file id, its path under the folder with "-" for "/",
// which is the fileName it reports. An id in an earlier folder hides the same id in later ones, whether
// or not that file can be used. Where several entries name one executable, the first in folder order,
// then in id order, wins.
class XdgDesktopEntries final : public DesktopEntries {
public:
    // `folders` the most important first; `searchPath` the PATH that bare program names are looked up
    // in, or nothing for this process's PATH when the index is built.
    explicit XdgDesktopEntries(std::vector<std::string> folders,
                               std::optional<std::string> searchPath = std::nullopt);

    // The first call reads the folders; later calls answer from what it read, and so never see an
    // entry installed or removed since.
    std::optional<DesktopEntry> entryFor(const std::string& path) override;

private:
    void buildIndex();
    void addEntry(const std::string& id, ApplicationEntry entry, std::string_view searchPath);

    std::vector<std::string> m_folders;
    std::optional<std::string> m_searchPath;
    bool m_built = false;
    std::vector<DesktopEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byExecutable;
};

} // namespace qv
