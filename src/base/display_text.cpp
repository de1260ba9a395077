#include "base/display_text.h"

#include <cstdint>
#include <cstdio>

namespace qv {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Code points that draw nothing, move the line or turn the text around: Unicode's control (Cc),
// format (Cf), line and paragraph separator (Zl, Zp) categories, and the spaces (Zs) that look like
// the plain one. Sorted.
constexpr Range kHidden[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x3000, 0x3000},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool hidden(char32_t c) {
    for (const Range& range : kHidden) {
        if (c < range.first) {
            return false;
        }
        if (c <= range.last) {
            return true;
        }
    }
    return false;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its code point; 0 when
// it is not one (a stray continuation byte, a sequence cut short, an overlong form, a surrogate).
std::size_t decode(std::string_view bytes, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendEscaped(std::string& text, std::string_view bytes) {
    for (const char b : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(b));
        text += escaped;
    }
}

} // namespace

std::string displayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t length = decode(bytes, c);
        const bool lastSpace = c == ' ' && length == bytes.size();
        if (length == 0) {
            appendEscaped(text, bytes.substr(0, 1));
            length = 1;
        } else if (hidden(c) || lastSpace) {
            appendEscaped(text, bytes.substr(0, length));
        } else {
            text.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return text;
}

std::string displayLines(std::string_view text) {
    std::string lines;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n")) {
        lines += displayText(text.substr(0, end)) + '\n';
        text.remove_prefix(end + 2);
    }
    return lines + displayText(text);
}

std::string displayList(const std::vector<std::string>& entries, std::string_view gap) {
    std::string list;
    for (const std::string& entry : entries) {
        if (!list.empty()) {
            list += gap;
        }
        list += displayText(entry);
    }
    return list;
}

} // namespace qv
