#include "platform/linux/proc_text.h"

#include <algorithm>

namespace qv {
namespace {

constexpr std::string_view kSocketPrefix = "socket:[";
constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr std::string_view kUidLine = "Uid:";

} // namespace

std::optional<std::uint64_t> socketLinkInode(std::string_view link) {
    if (!link.starts_with(kSocketPrefix) || !link.ends_with(']')) {
        return std::nullopt;
    }
    return procNumber<std::uint64_t>(
        link.substr(kSocketPrefix.size(), link.size() - kSocketPrefix.size() - 1));
}

std::optional<std::string_view> withoutDeletedMark(std::string_view link) {
    if (!link.ends_with(kDeletedSuffix)) {
        return std::nullopt;
    }
    return link.substr(0, link.size() - kDeletedSuffix.size());
}

std::optional<std::uint32_t> realUserOf(std::string_view status) {
    // Only a line's start counts: the kernel escapes line ends in the process name before it.
    std::size_t start = 0;
    while (!status.substr(start).starts_with(kUidLine)) {
        start = status.find('\n', start);
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        ++start;
    }
    std::string_view rest = status.substr(start + kUidLine.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return procNumber<std::uint32_t>(rest.substr(0, rest.find_first_of(" \t\n")));
}

std::string_view programName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace qv
