#include "platform/linux/tcp6_rows.h"

#include <algorithm>

namespace qv {
namespace {

constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const IpAddress& address) {
    return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
}

bool isUnspecified(const IpAddress& address) {
    return address == IpAddress{};
}

// The IPv4 address in the last four bytes, where the table holds it: 0.0.0.0 for the unspecified address.
IpAddress ipv4Of(const IpAddress& address) {
    IpAddress ipv4{};
    std::copy(address.begin() + 12, address.end(), ipv4.begin());
    return ipv4;
}

} // namespace

TcpEntry tableRowOf(const TcpEntry& row) {
    if (row.family != AddressFamily::Ipv6) {
        return row;
    }
    const bool localMapped = isMapped(row.localAddress);
    const bool remoteMapped = isMapped(row.remoteAddress);
    // :: on both sides is an IPv6 socket's, a listener on [::] say, whatever it may also accept.
    if (!localMapped && !remoteMapped) {
        return row;
    }
    if ((!localMapped && !isUnspecified(row.localAddress)) ||
        (!remoteMapped && !isUnspecified(row.remoteAddress))) {
        return row;
    }
    TcpEntry entry = row;
    entry.family = AddressFamily::Ipv4;
    entry.localAddress = ipv4Of(row.localAddress);
    entry.remoteAddress = ipv4Of(row.remoteAddress);
    return entry;
}

void appendIpv6Rows(const std::vector<TcpEntry>& rows, std::vector<TcpEntry>& into) {
    into.reserve(into.size() + rows.size());
    for (const TcpEntry& row : rows) {
        into.push_back(tableRowOf(row));
    }
}

} // namespace qv
