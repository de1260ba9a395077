#pragma once

#include "platform/tcp_table.h"

#include <cstdint>

namespace qv {

// The table's state (platform/tcp_table.h) for one of Linux's TCP states, numbered as in the
// kernel's include/net/tcp_states.h. A number we do not know counts as closed.
constexpr TcpState tableState(unsigned linuxState) {
    switch (linuxState) {
    case 1: // ESTABLISHED
        return TcpState::Established;
    case 2: // SYN_SENT
        return TcpState::SynSent;
    case 3: // SYN_RECV
        return TcpState::SynReceived;
    case 4: // FIN_WAIT1
        return TcpState::FinWait1;
    case 5: // FIN_WAIT2
        return TcpState::FinWait2;
    case 6: // TIME_WAIT
        return TcpState::TimeWait;
    case 7: // CLOSE
        return TcpState::Closed;
    case 8: // CLOSE_WAIT
        return TcpState::CloseWait;
    case 9: // LAST_ACK
        return TcpState::LastAck;
    case 10: // LISTEN
        return TcpState::Listening;
    case 11: // CLOSING
        return TcpState::Closing;
    case 12: // NEW_SYN_RECV: a connection request not yet accepted, which is what SYN_RCVD means
        return TcpState::SynReceived;
    default:
        return TcpState::Closed;
    }
}

// A port number as the table holds it: its two bytes in network order in the low 16 bits, the way a
// little-endian machine reads them. The rows' users swap the two bytes back to show the number; the
// swap here is explicit so that they hold the same on any machine.
constexpr std::uint32_t tablePort(std::uint16_t port) {
    return ((port & 0xFFU) << 8) | (port >> 8);
}

} // namespace qv
