#pragma once

#include "platform/processes.h"
#include "platform/tcp_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// One connection with its owner, as the connection list needs it.
struct ConnectionRow {
    ProcessId processId = 0; // the owner, as the table gives it
    std::uint32_t localPort = 0;
    std::uint32_t remotePort = 0;
    AddressFamily family = AddressFamily::Ipv4;
    IpAddress localAddress{};
    IpAddress remoteAddress{};
    TcpState tcpState = TcpState::Unknown;

    bool operator==(const ConnectionRow&) const = default;
};

// The snapshot of the TCP table that the rows were loaded from, and those rows. A snapshot is taken
// often and cheaply; the rows, with their owners, are loaded only from one that differs from it.
class TcpRows {
public:
    // Lets pending window events run; called between the steps of a load.
    using Yield = std::function<void()>;

    TcpRows(TcpTable& table, ProcessServices& processes, Yield yield);

    // Takes a new snapshot. True when its rows differ from the ones last loaded from, which it then
    // replaces for the next load; an empty snapshot after rows is a change too. A snapshot that fails
    // changes nothing.
    bool takeTcpTable();
    // Loads every row of the snapshot with its owner's id, and lists the processes for imageOf.
    void loadTcpRows();
    // The index of the last loaded row, -1 for none.
    std::int64_t lastRowIndex() const { return static_cast<std::int64_t>(m_tcpRowCount) - 1; }

    const std::vector<ConnectionRow>& connectionRows() const { return m_connectionRows; }
    std::size_t tcpRowCount() const { return m_tcpRowCount; }
    // The image of a process from the listing taken by the load; null when not found.
    const ProcessImage* imageOf(ProcessId processId) const;

private:
    TcpTable& m_table;
    ProcessServices& m_processes;
    Yield m_yield;
    std::vector<TcpEntry> m_tcpTable;
    std::size_t m_tcpRowCount = 0;
    std::vector<ConnectionRow> m_connectionRows;
    std::unordered_map<ProcessId, ProcessImage> m_listing; // one pass over the processes per load
};

} // namespace qv
