#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// A whole decimal number with no sign and no leading zero, as /proc names processes and fds; nothing
// for any other name ("self", "007", "12ab") and for a number too large for `Number`.
template <typename Number> std::optional<Number> procNumber(std::string_view name) {
    // from_chars takes a minus sign for a signed type, and "-0" reads as fd 0.
    if (name.empty() || name[0] < '0' || name[0] > '9' || (name[0] == '0' && name.size() > 1)) {
        return std::nullopt;
    }
    Number value{};
    const auto [last, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc() || last != name.data() + name.size()) {
        return std::nullopt;
    }
    return value;
}

// The inode of the socket an fd link reads, "socket:[<inode>]"; nothing for any other link text.
std::optional<std::uint64_t> socketLinkInode(std::string_view link);

// The path in an exe link that the kernel marked " (deleted)", without the mark; nothing when the link
// has no mark. A file may really be named so: only the caller can tell.
std::optional<std::string_view> withoutDeletedMark(std::string_view link);

// The real user id in the text of a /proc/<pid>/status file: the first number of its "Uid:" line;
// nothing when the text holds no such line or the number is not whole.
std::optional<std::uint32_t> realUserOf(std::string_view status);

// The file name of an executable path: what follows its last "/", the whole text when it has none.
std::string_view programName(std::string_view path);

} // namespace qv
