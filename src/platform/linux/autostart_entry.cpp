#include "platform/linux/autostart_entry.h"

#include "platform/linux/desktop_entry_text.h"

namespace qv {
namespace {

// A character of a value: what would end the line or start an escape is escaped.
void appendEscaped(std::string& value, char c) {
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
    default:
        value += c;
        break;
    }
}

} // namespace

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
        if (c == '%') {
            value += "%%"; // a lone % would start a field code
        } else {
            appendEscaped(value, c);
        }
    }
    return value;
}

std::string stringValue(std::string_view text) {
    // Readers trim the spaces at either end of a value, so those are written as escapes.
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && (first == std::string_view::npos || i < first || i > last)) {
            value += "\\s";
        } else {
            appendEscaped(value, text[i]);
        }
    }
    return value;
}

std::string autostartEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvane\n"
           "Comment=Application monitor\n"
           "Exec=" +
           execArgument(program) +
           "\n"
           // Once the program is gone (its package removed), the session skips the entry.
           "TryExec=" +
           stringValue(program) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool isTurnedOff(std::string_view entry) {
    // A key given twice counts with its last value, as desktop entry readers take it.
    bool hidden = false;
    bool disabled = false;
    for (const DesktopKey& key : mainGroupKeys(entry)) {
        if (key.key == "Hidden") {
            hidden = booleanValue(key.value) == true;
        } else if (key.key == "X-GNOME-Autostart-enabled") {
            disabled = booleanValue(key.value) == false;
        }
    }
    return hidden || disabled;
}

} // namespace qv
