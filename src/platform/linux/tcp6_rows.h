#pragma once

#include "platform/tcp_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// An IPv6 address: its 16 bytes in network order.
using Ipv6Address = std::array<unsigned char, 16>;

// One TCP socket of the IPv6 family as the kernel reports it; the fields as TcpEntry's, but for the
// addresses.
struct Tcp6Entry {
    TcpState state = TcpState::Unknown;
    Ipv6Address localAddress{};
    std::uint32_t localPort = 0;
    Ipv6Address remoteAddress{};
    std::uint32_t remotePort = 0;
    std::uint64_t inode = 0;

    bool operator==(const Tcp6Entry&) const = default;
};

// The IPv4 connection an IPv6 socket holds through IPv4-mapped addresses (::ffff:a.b.c.d), as Java
// programs and servers listening on [::] hold them, with the socket's inode; an unspecified address
// (::) beside a mapped one is 0.0.0.0. Nothing for a socket between IPv6 addresses.
std::optional<TcpEntry> ipv4Connection(const Tcp6Entry& row);

// The rows of IPv6 sockets that the table lists, appended to `into` in their order. The table holds
// IPv4 rows only, so these are the IPv4 connections; the rest are left out until it holds IPv6 ones.
void appendListedIpv6Rows(const std::vector<Tcp6Entry>& rows, std::vector<TcpEntry>& into);

} // namespace qv
