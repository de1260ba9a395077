#pragma once

#include "platform/processes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// A connection's state, by the number the table gives it. The platform maps its own states onto
// Closed to TimeWait; Unknown and DeleteTcb are numbers the table has but no system delivers.
enum class TcpState : std::uint32_t {
    Unknown = 0,
    Closed = 1,
    Listening = 2,
    SynSent = 3,
    SynReceived = 4,
    Established = 5,
    FinWait1 = 6,
    FinWait2 = 7,
    CloseWait = 8,
    Closing = 9,
    LastAck = 10,
    TimeWait = 11,
    DeleteTcb = 12,
};

// The family of a connection's addresses.
enum class AddressFamily : std::uint8_t {
    Ipv4,
    Ipv6,
};

// An address's bytes in network order, as they lie in memory: an IPv4 address in the first 4 bytes and
// zeros after them, an IPv6 address in all 16.
using IpAddress = std::array<unsigned char, 16>;

// One TCP connection as the system's table holds it. A connection of an IPv6 socket through
// IPv4-mapped addresses (::ffff:a.b.c.d) is an IPv4 one.
struct TcpEntry {
    TcpState state = TcpState::Unknown;
    AddressFamily family = AddressFamily::Ipv4;
    IpAddress localAddress{};
    std::uint32_t localPort = 0; // network byte order in the low 16 bits
    IpAddress remoteAddress{};
    std::uint32_t remotePort = 0; // as the local port
    std::uint64_t inode = 0;      // the socket's inode; 0 when no process holds it any more

    bool operator==(const TcpEntry&) const = default;
};

// The machine's TCP connections of both families.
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
