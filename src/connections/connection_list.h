#pragma once

#include "connections/tcp_rows.h"
#include "snapshot/path_flavour.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// One listed connection, with the texts the detail panel's view shows of it.
struct ConnectionListRow {
    AddressFamily family = AddressFamily::Ipv4; // says how the ends are written
    std::string localPort;                      // decimal
    std::string remoteAddress;                  // see addressText
    std::string remotePort;                     // decimal; "0" when the remote address is 0.0.0.0 or ::
    std::string protocol;                       // "TCP"
    std::string stateName;                      // see tcpStateName
    // The program holding the socket, which the per-program view matches. None when no process we
    // may look into holds it.
    std::optional<ProcessImage> owner;

    bool operator==(const ConnectionListRow&) const = default;
};

// One connection of a program in the detail panel's view.
struct ProgramConnection {
    std::string protocol;
    std::string localPort;
    std::string remoteEnd; // see endText
    std::string stateName;

    bool operator==(const ProgramConnection&) const = default;
};

// The first four bytes of an address, in decimal, joined by dots.
std::string dottedIp(const IpAddress& address);
// An IPv6 address in its standard short text form, as inet_ntop writes it (RFC 5952): lowercase groups
// without leading zeros, the longest run of two or more zero groups (the first of equal runs) as "::",
// and the IPv4 address dotted at the end of ::ffff:a.b.c.d and of the old ::a.b.c.d.
std::string ipv6Text(const IpAddress& address);
// An address as its family writes it: dottedIp or ipv6Text.
std::string addressText(AddressFamily family, const IpAddress& address);
// An end as shown, its address as addressText wrote it: "10.0.0.5:80", or "[::1]:8080", where the
// brackets keep the port apart from the address's own colons.
std::string endText(AddressFamily family, const std::string& address, const std::string& port);
// A port field's low 16 bits from network to host order: 0 to 65535.
std::uint32_t hostPort(std::uint32_t portField);
// The name a state is shown with ("UNKNOWN" ... "DELETE_TCB"); empty for a number beyond the table.
std::string tcpStateName(TcpState state);

// The connection monitor: the TCP table polled by a timer, and the list of connections that are not
// listening, rebuilt whenever the connections change.
class ConnectionMonitor {
public:
    ConnectionMonitor(TcpTable& table, ProcessServices& processes, TcpRows::Yield yield);

    // One tick of the poll: true when it rebuilt the list. A tick that comes while a rebuild lets
    // events run takes no snapshot and starts no second rebuild.
    bool tick();
    // Rebuilds the list from the loaded rows.
    void refreshList();

    bool rebuilding() const { return m_rebuilding; }
    const std::vector<ConnectionListRow>& list() const { return m_list; }
    const TcpRows& rows() const { return m_rows; }

    // The connections of every process that runs `program`'s executable: the same path by the
    // flavour's rule, in the same mount namespace. A name alone would give a copy called like a known
    // program that program's connections; a row without an owner belongs to no program.
    std::vector<ProgramConnection> connectionsOf(const ProcessImage& program,
                                                 const PathFlavour& flavour) const;

private:
    TcpRows m_rows;
    TcpRows::Yield m_yield;
    std::vector<ConnectionListRow> m_list;
    bool m_rebuilding = false;
};

} // namespace qv
