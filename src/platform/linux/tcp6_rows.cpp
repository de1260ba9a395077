#include "platform/linux/tcp6_rows.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const Ipv6Address& address) {
    return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
}

bool isUnspecified(const Ipv6Address& address) {
    return address == Ipv6Address{};
}

// The last four bytes, as TcpEntry holds an IPv4 address: 0.0.0.0 for the unspecified address.
std::uint32_t lastFourBytes(const Ipv6Address& address) {
    std::uint32_t value = 0;
    std::memcpy(&value, address.data() + 12, sizeof value);
    return value;
}

} // namespace

std::optional<TcpEntry> ipv4Connection(const Tcp6Entry& row) {
    const bool localMapped = isMapped(row.localAddress);
    const bool remoteMapped = isMapped(row.remoteAddress);
    // :: on both sides is an IPv6 socket's, a listener on [::] say, whatever it may also accept.
    if (!localMapped && !remoteMapped) {
        return std::nullopt;
    }
    if ((!localMapped && !isUnspecified(row.localAddress)) ||
        (!remoteMapped && !isUnspecified(row.remoteAddress))) {
        return std::nullopt;
    }
    TcpEntry entry;
    entry.state = row.state;
    entry.localAddress = lastFourBytes(row.localAddress);
    entry.localPort = row.localPort;
    entry.remoteAddress = lastFourBytes(row.remoteAddress);
    entry.remotePort = row.remotePort;
    entry.inode = row.inode;
    return entry;
}

void appendListedIpv6Rows(const std::vector<Tcp6Entry>& rows, std::vector<TcpEntry>& into) {
    for (const Tcp6Entry& row : rows) {
        if (const auto entry = ipv4Connection(row)) {
            into.push_back(*entry);
        }
    }
}

} // namespace qv
