#include "connections/connection_list.h"

#include <bit>
#include <cstring>

namespace qv {

std::string dottedIp(std::uint32_t address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

std::uint32_t hostPort(std::uint32_t portField) {
    const auto network = static_cast<std::uint16_t>(portField & 0xffff);
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::uint16_t>((network >> 8) | (network << 8));
    }
    return network;
}

std::string tcpStateName(TcpState state) {
    switch (state) {
    case TcpState::Unknown:
        return "UNKNOWN";
    case TcpState::Closed:
        return "CLOSED";
    case TcpState::Listening:
        return "LISTENING";
    case TcpState::SynSent:
        return "SYN_SENT";
    case TcpState::SynReceived:
        return "SYN_RCVD";
    case TcpState::Established:
        return "ESTABLISHED";
    case TcpState::FinWait1:
        return "FIN_WAIT1";
    case TcpState::FinWait2:
        return "FIN_WAIT2";
    case TcpState::CloseWait:
        return "CLOSE_WAIT";
    case TcpState::Closing:
        return "CLOSING";
    case TcpState::LastAck:
        return "LAST_ACK";
    case TcpState::TimeWait:
        return "TIME_WAIT";
    case TcpState::DeleteTcb:
        return "DELETE_TCB";
    }
    return {};
}

ConnectionMonitor::ConnectionMonitor(TcpTable& table, ProcessServices& processes, TcpRows::Yield yield)
    : m_rows(table, processes, yield)
    , m_yield(std::move(yield)) {}

bool ConnectionMonitor::tick() {
    // A rebuild reads the snapshot and fills the list while it lets events run, this tick among them.
    if (m_rebuilding || !m_rows.takeTcpTable()) {
        return false;
    }
    refreshList();
    return true;
}

void ConnectionMonitor::refreshList() {
    m_rebuilding = true;
    m_list.clear();
    m_rows.loadTcpRows();
    m_yield();
    m_rows.fillTcpPaths();
    m_yield();
    const std::vector<ConnectionRow>& rows = m_rows.connectionRows();
    for (std::int64_t i = 0; i <= m_rows.lastRowIndex(); ++i) {
        const ConnectionRow& row = rows[static_cast<std::size_t>(i)];
        if (row.tcpState == TcpState::Listening) {
            continue;
        }
        ConnectionListRow listed;
        listed.processName = row.processName.empty() ? "Unknown" : row.processName;
        listed.processId = std::to_string(row.processId);
        listed.localAddress = dottedIp(row.localAddress);
        listed.localPort = std::to_string(hostPort(row.localPort));
        listed.remoteAddress = dottedIp(row.remoteAddress);
        listed.remotePort =
            listed.remoteAddress == "0.0.0.0" ? "0" : std::to_string(hostPort(row.remotePort));
        listed.protocol = "TCP";
        listed.stateName = tcpStateName(row.tcpState);
        listed.path = row.exePath.empty() ? "Path Unknown" : row.exePath;
        if (const ProcessImage* const owner = m_rows.imageOf(row.processId)) {
            listed.owner = *owner;
        }
        m_list.push_back(std::move(listed));
        m_yield();
    }
    m_yield();
    m_yield();
    m_rebuilding = false;
}

std::vector<ProgramConnection> ConnectionMonitor::connectionsOf(const ProcessImage& program,
                                                                const PathFlavour& flavour) const {
    std::vector<ProgramConnection> connections;
    const std::string wanted = flavour.identity(program.path);
    for (const ConnectionListRow& row : m_list) {
        if (row.owner && row.owner->sameFilesAs(program) && flavour.identity(row.owner->path) == wanted) {
            connections.push_back(
                {row.protocol, row.localPort, row.remoteAddress + ":" + row.remotePort, row.stateName});
        }
    }
    return connections;
}

} // namespace qv
