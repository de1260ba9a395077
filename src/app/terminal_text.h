#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

// File names may hold any byte; a terminal must not take them for control sequences. Control bytes
// and "\" are written as "\xNN", everything else as it is.
inline std::string printable(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace qv
