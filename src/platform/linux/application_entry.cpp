#include "platform/linux/application_entry.h"

#include "platform/linux/desktop_entry_text.h"

#include <algorithm>
#include <array>
#include <vector>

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

std::optional<std::vector<std::string>> execArguments(std::string_view commandLine) {
    return arguments(commandLine);
}

} // namespace qv
