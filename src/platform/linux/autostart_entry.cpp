#include "platform/linux/autostart_entry.h"

#include "platform/linux/desktop_entry_text.h"

namespace qv {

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
