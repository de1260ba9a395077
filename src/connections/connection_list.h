#pragma once

#include "connections/tcp_table.h"
#include "snapshot/path_flavour.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// One listed connection, as display texts, in the order of the list's columns.
struct ConnectionListRow {
    std::string processName;   // or "Unknown"
    std::string processId;     // decimal
    std::string localAddress;  // dotted
    std::string localPort;     // decimal
    std::string remoteAddress; // dotted
    std::string remotePort;    // decimal; "0" when the remote address is 0.0.0.0
    std::string protocol;      // "TCP"
    std::string stateName;     // see tcpStateName
    std::string path;          // or "Path Unknown"
    // The program holding the socket, which the per-program view matches; not shown. None when no
    // process we may look into holds it.
    std::optional<ProcessImage> owner;

    bool operator==(const ConnectionListRow&) const = default;
};

// One connection of a program in the detail panel's view.
struct ProgramConnection {
    std::string protocol;
    std::string localPort;
    std::string remoteEnd; // address:port
    std::string stateName;

    bool operator==(const ProgramConnection&) const = default;
};

// The four bytes of an address as they lie in memory, in decimal, joined by dots.
std::string dottedIp(std::uint32_t address);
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
