#pragma once

#include "platform/desktop_entries.h"
#include "platform/linux/program_search.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// What one application entry's text says about its program.
struct ApplicationEntry {
    std::string name{};
    std::string icon{};
    std::string version{}; // the first X-*-Version key's value, the install tool's own stamp left out
    std::string program{}; // Exec's program, unquoted; empty when Exec names none
    std::string tryExec{}; // TryExec's path or name, unresolved; may be empty

    bool operator==(const ApplicationEntry&) const = default;
};

// The application entry in desktop-entry text, or nothing when the text holds no Type=Application
// entry or the entry was deleted (Hidden=true).
std::optional<ApplicationEntry> parseApplicationEntry(std::string_view text);

// The program of an Exec command line whose value escapes were undone: its first argument, unquoted.
// Nothing when the line is empty or badly quoted, when it starts with a field code, and when the program
// is env or a shell: those run some other program, which is not followed.
std::optional<std::string> execProgram(std::string_view commandLine);

// The application folders that the session reads, the most important first:
// $XDG_DATA_HOME/applications (else ~/.local/share/applications), then "applications" in each folder of
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share). Relative paths in the variables are ignored.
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
