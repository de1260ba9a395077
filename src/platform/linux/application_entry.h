#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// The arguments of an Exec command line whose value escapes were undone, unquoted as the desktops'
// launchers do, field codes left as they are. Nothing when a quote is left open.
std::optional<std::vector<std::string>> execArguments(std::string_view commandLine);

// The program of an Exec command line whose value escapes were undone: its first argument, unquoted.
// Nothing when the line is empty or badly quoted, when it starts with a field code, and when the program
// is env or a shell: those run some other program, which is not followed.
std::optional<std::string> execProgram(std::string_view commandLine);

} // namespace qv
