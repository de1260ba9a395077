#pragma once

#include "platform/processes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// One IPv4 TCP connection as the system's table holds it, whether an IPv4 socket holds it or an IPv6
// one through IPv4-mapped addresses.
struct TcpEntry {
    // 1 CLOSED, 2 LISTENING, 3 SYN_SENT, 4 SYN_RCVD, 5 ESTABLISHED, 6 FIN_WAIT1, 7 FIN_WAIT2,
    // 8 CLOSE_WAIT, 9 CLOSING, 10 LAST_ACK, 11 TIME_WAIT.
    std::uint32_t state = 0;
    std::uint32_t localAddress = 0;  // the 4 bytes in network order, as they lie in memory
    std::uint32_t localPort = 0;     // network byte order in the low 16 bits
    std::uint32_t remoteAddress = 0; // as the local address
    std::uint32_t remotePort = 0;    // as the local port
    std::uint64_t inode = 0;         // the socket's inode; 0 when no process holds it any more

    bool operator==(const TcpEntry&) const = default;
};

// The machine's IPv4 TCP connections, those of IPv6 sockets with IPv4-mapped addresses included.
class TcpTable {
public:
    virtual ~TcpTable() = default;

    // Every connection in one consistent snapshot, in the system's order, with no cap on their number;
    // nothing when the table cannot be read. Called ten times a second, so it must be cheap.
    virtual std::optional<std::vector<TcpEntry>> snapshot() = 0;
    // The owning process of each entry, in the same order: 0 for inode 0, or when no process we may
    // look into holds the socket. Called when the connection list is rebuilt.
    virtual std::vector<ProcessId> owners(const std::vector<TcpEntry>& entries) = 0;
};

} // namespace qv
