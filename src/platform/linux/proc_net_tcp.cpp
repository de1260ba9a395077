#include "platform/linux/proc_net_tcp.h"

#include "platform/linux/tcp_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace qv {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next field of `line`, taken off its front with the blanks before it; empty at the line's end.
std::string_view takeField(std::string_view& line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    const std::string_view field = line.substr(start, end - start);
    line.remove_prefix(end);
    return field;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Exactly `width` hexadecimal digits, as the kernel's fixed-width formats print them.
std::optional<std::uint32_t> hexNumber(std::string_view digits, std::size_t width) {
    if (digits.size() != width) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

struct Endpoint {
    std::uint32_t address;
    std::uint32_t port;
};

// "0100007F:0050": the address as the 32-bit value of its network-order bytes, then the port number.
std::optional<Endpoint> endpoint(std::string_view field) {
    if (field.size() != 13 || field[8] != ':') {
        return std::nullopt;
    }
    const auto address = hexNumber(field.substr(0, 8), 8);
    const auto port = hexNumber(field.substr(9), 4);
    if (!address || !port) {
        return std::nullopt;
    }
    // The kernel printed the address's memory as a host integer; read back the same way, the value
    // holds the bytes in the order they lay in, whatever the host's byte order.
    return Endpoint{*address, tablePort(static_cast<std::uint16_t>(*port))};
}

template <typename Number> bool wholeDecimal(std::string_view field, Number& value) {
    const char* end = field.data() + field.size();
    const auto [last, error] = std::from_chars(field.data(), end, value);
    return error == std::errc() && last == end && !field.empty();
}

std::optional<TcpEntry> parseRow(std::string_view line) {
    const std::string_view slot = takeField(line);
    unsigned slotNumber = 0;
    if (slot.size() < 2 || slot.back() != ':' || !wholeDecimal(slot.substr(0, slot.size() - 1), slotNumber)) {
        return std::nullopt;
    }
    const auto local = endpoint(takeField(line));
    const auto remote = endpoint(takeField(line));
    const auto state = hexNumber(takeField(line), 2);
    if (!local || !remote || !state) {
        return std::nullopt;
    }
    // Queues, timer, retransmits, uid and timeout: not needed, but they must be there.
    for (int i = 0; i < 5; ++i) {
        if (takeField(line).empty()) {
            return std::nullopt;
        }
    }
    std::uint64_t inode = 0;
    if (!wholeDecimal(takeField(line), inode)) {
        return std::nullopt;
    }
    // The kernel always prints more after the inode; a line that ends with it may have been cut
    // inside the number.
    if (takeField(line).empty()) {
        return std::nullopt;
    }
    return TcpEntry{tableState(*state), local->address, local->port, remote->address, remote->port, inode};
}

} // namespace

std::optional<std::vector<TcpEntry>> parseProcNetTcp(std::string_view text) {
    const std::size_t headerEnd = std::min(text.find('\n'), text.size());
    std::string_view header = text.substr(0, headerEnd);
    if (takeField(header) != "sl") {
        return std::nullopt;
    }
    std::string_view rest = text.substr(std::min(headerEnd + 1, text.size()));
    std::vector<TcpEntry> entries;
    entries.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    while (!rest.empty()) {
        const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        const auto entry = parseRow(rest.substr(0, lineEnd));
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(*entry);
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
    }
    return entries;
}

} // namespace qv
