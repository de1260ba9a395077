#pragma once

#include "platform/tcp_table.h"

#include <cstddef>
#include <span>
#include <vector>

namespace qv {

// Where one datagram of a sock_diag dump leaves the dump.
enum class DumpStep {
    More,   // the dump goes on in the next datagram
    Done,   // the NLMSG_DONE of a dump that succeeded
    Failed, // an error, or anything cut short or malformed
};

// The TCP sockets of both families, each family in the kernel's order; the IPv6 ones with their
// addresses as the kernel gave them, IPv4-mapped ones included.
struct TcpSockets {
    std::vector<TcpEntry> ipv4;
    std::vector<TcpEntry> ipv6;
};

// Adds the TCP sockets in one datagram of the kernel's answer to a TCPDIAG_GETSOCK dump request to
// `into`: IPv4 ones to its ipv4 rows, IPv6 ones to its ipv6 rows. An NLMSG_ERROR, an
// NLMSG_DONE that carries an error, a message cut short, one of any other type (the per-family
// SOCK_DIAG_BY_FAMILY answers included), a row too short for an inet_diag_msg or of another family
// fail the dump: a dump with a hole in it is no snapshot. Messages after NLMSG_DONE are ignored.
DumpStep parseSockDiagDatagram(std::span<const std::byte> datagram, TcpSockets& into);

} // namespace qv
