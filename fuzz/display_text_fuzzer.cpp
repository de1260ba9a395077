// Arbitrary bytes as the user would see them: what displayText makes is valid UTF-8 in which nothing
// hides, and making it again changes nothing.
#include "base/display_text.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The code points of well-formed UTF-8, or nothing when it is not; checked apart from the code under
// test, with the standard's table of well-formed byte sequences.
bool decodeAll(std::string_view text, std::u32string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const auto tail = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
            return i + k < text.size() && b(k) >= low && b(k) <= high;
        };
        if (b(0) < 0x80) {
            out += b(0);
            i += 1;
        } else if (b(0) >= 0xC2 && b(0) <= 0xDF && tail(1)) {
            out += static_cast<char32_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
            i += 2;
        } else if (b(0) >= 0xE0 && b(0) <= 0xEF &&
                   tail(1, b(0) == 0xE0 ? 0xA0 : 0x80, b(0) == 0xED ? 0x9F : 0xBF) && tail(2)) {
            out += static_cast<char32_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
            i += 3;
        } else if (b(0) >= 0xF0 && b(0) <= 0xF4 &&
                   tail(1, b(0) == 0xF0 ? 0x90 : 0x80, b(0) == 0xF4 ? 0x8F : 0xBF) && tail(2) && tail(3)) {
            out += static_cast<char32_t>(((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) |
                                         ((b(2) & 0x3F) << 6) | (b(3) & 0x3F));
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = qv::displayText(bytes);
    std::u32string points;
    QV_FUZZ_CHECK(decodeAll(shown, points));
    for (const char32_t c : points) {
        // No control character, no line or paragraph separator, no direction override, no space but
        // the plain one.
        QV_FUZZ_CHECK(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xA0));
        QV_FUZZ_CHECK(c != 0x2028 && c != 0x2029 && !(c >= 0x202A && c <= 0x202E) &&
                      !(c >= 0x2066 && c <= 0x2069));
        QV_FUZZ_CHECK(!(c >= 0x2000 && c <= 0x200F) && c != 0x3000 && c != 0xFEFF);
    }
    QV_FUZZ_CHECK(shown.empty() || shown.back() != ' ');
    QV_FUZZ_CHECK(qv::displayText(shown) == shown);
    return 0;
}
