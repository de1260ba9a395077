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
    std::string exePath;     // the owner's executable; empty when it cannot be read or the row listens
    ProcessId processId = 0; // the owner, as the table gives it
    std::string processName; // the owner's executable name; empty when the process was not found
    std::uint32_t localPort = 0;
    std::uint32_t remotePort = 0;
    std::uint32_t localAddress = 0;
    std::uint32_t remoteAddress = 0;
    std::string tcpState; // the state number in decimal

    bool operator==(const ConnectionRow&) const = default;
};

// The latest snapshot of the TCP table and the rows loaded from it. The snapshot is taken often and
// cheaply; the rows, with their owners' names and paths, only when the number of connections changed.
class TcpRows {
public:
    // Lets pending window events run; called between the steps of a load.
    using Yield = std::function<void()>;

    TcpRows(TcpTable& table, ProcessServices& processes, Yield yield);

    // Takes a new snapshot. True when it holds rows and their number differs from the last non-empty
    // snapshot's; an empty or failed snapshot changes nothing remembered.
    bool takeTcpTable();
    // Loads every row of the snapshot with its owner's id and executable name.
    void loadTcpRows();
    // The executable name of a process, from the listing taken by the load; empty when not found.
    std::string processNameOf(ProcessId processId) const;
    // Gives every loaded row that is not listening its owner's executable path.
    void fillTcpPaths();
    // The index of the last loaded row, -1 for none.
    std::int64_t lastRowIndex() const { return static_cast<std::int64_t>(m_tcpRowCount) - 1; }

    const std::vector<ConnectionRow>& connectionRows() const { return m_connectionRows; }
    std::size_t tcpRowCount() const { return m_tcpRowCount; }
    std::size_t lastRowCount() const { return m_lastRowCount; }

private:
    TcpTable& m_table;
    ProcessServices& m_processes;
    Yield m_yield;
    std::vector<TcpEntry> m_tcpTable;
    std::size_t m_tcpRowCount = 0;
    std::size_t m_lastRowCount = 0;
    std::vector<ConnectionRow> m_connectionRows;
    std::unordered_map<ProcessId, ProcessImage> m_listing; // one pass over the processes per load
};

} // namespace qv
