#include "platform/linux/proc_text.h"

namespace qv {
namespace {

constexpr std::string_view kSocketPrefix = "socket:[";
constexpr std::string_view kDeletedSuffix = " (deleted)";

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

std::string_view programName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace qv
