#include "platform/linux/proc_net_tcp.h"

#include "platform/linux/tcp_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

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
    IpAddress address{}; // an IPv4 address in the first 4 bytes
    std::uint32_t port = 0;
};

// "0100007F:0050": an address of `words` 32-bit words (1 for IPv4, 4 for IPv6), then the port number.
std::optional<Endpoint> endpoint(std::string_view field, std::size_t words) {
    const std::size_t digits = 8 * words;
    if (field.size() != digits + 5 || field[digits] != ':') {
        return std::nullopt;
    }
    Endpoint result;
    for (std::size_t i = 0; i < words; ++i) {
        const auto word = hexNumber(field.substr(8 * i, 8), 8);
        if (!word) {
            return std::nullopt;
        }
        // The kernel printed each word's memory as a host integer; read back the same way, the value
        // holds the bytes in the order they lay in, whatever the host's byte order.
        std::memcpy(result.address.data() + 4 * i, &*word, sizeof *word);
    }
    const auto port = hexNumber(field.substr(digits + 1), 4);
    if (!port) {
        return std::nullopt;
    }
    result.port = tablePort(static_cast<std::uint16_t>(*port));
    return result;
}

template <typename Number> bool wholeDecimal(std::string_view field, Number& value) {
    const char* end = field.data() + field.size();
    const auto [last, error] = std::from_chars(field.data(), end, value);
    return error == std::errc() && last == end && !field.empty();
}

struct Row {
    TcpState state = TcpState::Unknown;
    Endpoint local;
    Endpoint remote;
    std::uint64_t inode = 0;
};

std::optional<Row> parseRow(std::string_view line, std::size_t words) {
    const std::string_view slot = takeField(line);
    unsigned slotNumber = 0;
    if (slot.size() < 2 || slot.back() != ':' || !wholeDecimal(slot.substr(0, slot.size() - 1), slotNumber)) {
        return std::nullopt;
    }
    const auto local = endpoint(takeField(line), words);
    const auto remote = endpoint(takeField(line), words);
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
    Row row;
    if (!wholeDecimal(takeField(line), row.inode)) {
        return std::nullopt;
    }
    // The kernel always prints more after the inode; a line that ends with it may have been cut
    // inside the number.
    if (takeField(line).empty()) {
        return std::nullopt;
    }
    row.state = tableState(*state);
    row.local = *local;
    row.remote = *remote;
    return row;
}

TcpEntry entryOf(const Row& row, AddressFamily family) {
    TcpEntry entry;
    entry.state = row.state;
    entry.family = family;
    entry.localAddress = row.local.address;
    entry.localPort = row.local.port;
    entry.remoteAddress = row.remote.address;
    entry.remotePort = row.remote.port;
    entry.inode = row.inode;
    return entry;
}

// The rows of a table whose addresses are of `family`.
std::optional<std::vector<TcpEntry>> parseTable(std::string_view text, AddressFamily family) {
    const std::size_t words = family == AddressFamily::Ipv6 ? 4 : 1;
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
        const auto row = parseRow(rest.substr(0, lineEnd), words);
        if (!row) {
            return std::nullopt;
        }
        entries.push_back(entryOf(*row, family));
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
    }
    return entries;
}

} // namespace

std::optional<std::vector<TcpEntry>> parseProcNetTcp(std::string_view text) {
    return parseTable(text, AddressFamily::Ipv4);
}

std::optional<std::vector<TcpEntry>> parseProcNetTcp6(std::string_view text) {
    return parseTable(text, AddressFamily::Ipv6);
}

} // namespace qv
