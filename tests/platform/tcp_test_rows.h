#pragma once

#include "platform/tcp_table.h"

#include <arpa/inet.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::test {

// An IPv4 address as TcpEntry holds it: the four bytes first.
inline IpAddress addressOf(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return IpAddress{a, b, c, d};
}

// A port as TcpEntry holds it: network byte order in the low 16 bits. The table's users swap the two
// low bytes to show the number, so this is the value htons gives on the little-endian machines the
// program runs on.
inline std::uint32_t portOf(std::uint16_t port) {
    return htons(port);
}

// An IPv6 address from its text, such as "::ffff:127.0.0.1".
inline IpAddress ipv6Of(const std::string& text) {
    IpAddress address{};
    if (::inet_pton(AF_INET6, text.c_str(), address.data()) != 1) {
        throw std::invalid_argument("no IPv6 address: " + text);
    }
    return address;
}

// A row of the table, its ports as the table holds them (portOf).
inline TcpEntry rowOf(AddressFamily family, TcpState state, const IpAddress& local, std::uint32_t localPort,
                      const IpAddress& remote, std::uint32_t remotePort, std::uint64_t inode) {
    TcpEntry row;
    row.state = state;
    row.family = family;
    row.localAddress = local;
    row.localPort = localPort;
    row.remoteAddress = remote;
    row.remotePort = remotePort;
    row.inode = inode;
    return row;
}

inline TcpEntry ipv4Row(TcpState state, const IpAddress& local, std::uint32_t localPort,
                        const IpAddress& remote, std::uint32_t remotePort, std::uint64_t inode) {
    return rowOf(AddressFamily::Ipv4, state, local, localPort, remote, remotePort, inode);
}

inline TcpEntry ipv6Row(TcpState state, const IpAddress& local, std::uint32_t localPort,
                        const IpAddress& remote, std::uint32_t remotePort, std::uint64_t inode) {
    return rowOf(AddressFamily::Ipv6, state, local, localPort, remote, remotePort, inode);
}

} // namespace qv::test
