#include "platform/linux/xdg_autostart.h"

#include "platform/data_folder.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace qv {
namespace {

constexpr std::string_view kEntryName = "qvmon.desktop";
// No real desktop entry comes near this; anything larger is left alone rather than read.
constexpr std::size_t kLargestEntry = std::size_t{1} << 20;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowercase) {
    if (text.size() != lowercase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowercase[i]) {
            return false;
        }
    }
    return true;
}

// The path as one argument of an Exec value: quoted for the command line, then escaped as a string
// value, whose escapes a reader undoes first.
std::string execArgument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '%':
            value += "%%"; // a lone % would start a field code
            break;
        default:
            value += c;
            break;
        }
    }
    return value;
}

enum class Existing { Missing, Read, Unreadable };

Existing readEntry(const std::string& path, std::string& text) {
    // Links are followed: an entry kept elsewhere and linked here is still the user's choice.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return errno == ENOENT ? Existing::Missing : Existing::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kLargestEntry) {
        return Existing::Unreadable;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return Existing::Read;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Existing::Unreadable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kLargestEntry) {
            return Existing::Unreadable;
        }
    }
}

// Makes `path` and its missing parents, private to the user as the XDG folders want them.
bool makeFolders(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::optional<std::string> defaultAutostartFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/autostart";
    }
    if (const auto home = homeFolder()) {
        return *home + "/.config/autostart";
    }
    return std::nullopt;
}

std::string autostartEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvane\n"
           "Comment=Application monitor\n"
           "Exec=" +
           execArgument(program) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool isTurnedOff(std::string_view entry) {
    bool inMainGroup = false;
    // A key given twice counts with its last value, as desktop entry readers take it.
    bool hidden = false;
    bool disabled = false;
    while (!entry.empty()) {
        const auto end = entry.find('\n');
        const std::string_view line = trimmed(entry.substr(0, end));
        entry = end == std::string_view::npos ? std::string_view{} : entry.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Hidden") {
            hidden = equalsIgnoringCase(value, "true");
        } else if (key == "X-GNOME-Autostart-enabled") {
            disabled = equalsIgnoringCase(value, "false");
        }
    }
    return hidden || disabled;
}

XdgAutostart::XdgAutostart(std::string folder)
    : m_folder(std::move(folder)) {}

void XdgAutostart::addToRun(const std::string& program) {
    if (m_folder.empty() || !makeFolders(m_folder)) {
        return;
    }
    // The folder may be a link (to a folder of dotfiles); the replacement is made where it leads.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(m_folder.c_str(), nullptr), &std::free);
    if (!real) {
        return;
    }
    const std::string folder = real.get();
    const std::string path = folder + "/" + std::string(kEntryName);
    std::string existing;
    switch (readEntry(path, existing)) {
    case Existing::Missing:
        break;
    case Existing::Read:
        if (isTurnedOff(existing)) {
            return;
        }
        break;
    case Existing::Unreadable:
        return; // it may be turned off, and we cannot tell
    }
    // One name per process, so that two starts at once do not write through each other's file; it does
    // not end in .desktop, so a session starting meanwhile never takes it for an entry.
    const std::string tempPath =
        folder + "/." + std::string(kEntryName) + "." + std::to_string(::getpid()) + ".tmp";
    PosixFileSystem().replace(path, tempPath, autostartEntry(program));
}

} // namespace qv
