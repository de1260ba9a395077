#pragma once

#include "check.h"
#include "connections/connection_list.h"
#include "platform/linux/tcp6_rows.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <string>

namespace qv::fuzz {

// An address as inet_ntop writes it for `family`.
inline std::string systemText(AddressFamily family, const IpAddress& address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const int systemFamily = family == AddressFamily::Ipv6 ? AF_INET6 : AF_INET;
    QV_FUZZ_CHECK(::inet_ntop(systemFamily, address.data(), text.data(), text.size()) != nullptr);
    return text.data();
}

// Checks a row of the table: its addresses written as the system writes them, an IPv4 row's bytes after
// its address zero, and an end that keeps an IPv6 address's colons apart from the port.
inline void checkTableRow(const TcpEntry& row) {
    for (const IpAddress* address : {&row.localAddress, &row.remoteAddress}) {
        const std::string text = addressText(row.family, *address);
        QV_FUZZ_CHECK(text == systemText(row.family, *address));
        const std::string end = endText(row.family, text, "443");
        if (row.family == AddressFamily::Ipv4) {
            QV_FUZZ_CHECK(
                std::all_of(address->begin() + 4, address->end(), [](unsigned char b) { return b == 0; }));
            QV_FUZZ_CHECK(end == text + ":443");
        } else {
            QV_FUZZ_CHECK(end == "[" + text + "]:443");
        }
    }
}

// Checks what the table makes of an IPv6 socket's row: an IPv4 row only where its addresses are mapped
// ones (or unspecified beside one), carrying the IPv4 addresses; else the row unchanged.
inline void checkIpv6Row(const TcpEntry& row) {
    QV_FUZZ_CHECK(row.family == AddressFamily::Ipv6);
    const TcpEntry listed = tableRowOf(row);
    checkTableRow(listed);
    QV_FUZZ_CHECK(tableRowOf(listed) == listed);
    QV_FUZZ_CHECK(listed.state == row.state && listed.localPort == row.localPort &&
                  listed.remotePort == row.remotePort && listed.inode == row.inode);
    if (listed.family == AddressFamily::Ipv6) {
        QV_FUZZ_CHECK(listed == row);
        return;
    }
    const auto mapped = [](const IpAddress& address) {
        return std::all_of(address.begin(), address.begin() + 10, [](unsigned char b) { return b == 0; }) &&
               address[10] == 0xFF && address[11] == 0xFF;
    };
    QV_FUZZ_CHECK(mapped(row.localAddress) || mapped(row.remoteAddress));
    for (const auto& [from, to] : {std::pair{&row.localAddress, &listed.localAddress},
                                   std::pair{&row.remoteAddress, &listed.remoteAddress}}) {
        QV_FUZZ_CHECK(mapped(*from) || *from == IpAddress{});
        QV_FUZZ_CHECK(std::equal(from->begin() + 12, from->end(), to->begin()));
    }
}

} // namespace qv::fuzz
