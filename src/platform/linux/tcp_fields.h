#pragma once

#include <cstdint>

namespace qv {

// The table's state number (platform/tcp_table.h) for one of Linux's TCP states, numbered as in the
// kernel's include/net/tcp_states.h. A number we do not know counts as closed.
constexpr std::uint32_t tableState(unsigned linuxState) {
    switch (linuxState) {
    case 1: // ESTABLISHED
        return 5;
    case 2: // SYN_SENT
        return 3;
    case 3: // SYN_RECV
        return 4;
    case 4: // FIN_WAIT1
        return 6;
    case 5: // FIN_WAIT2
        return 7;
    case 6: // TIME_WAIT
        return 11;
    case 7: // CLOSE
        return 1;
    case 8: // CLOSE_WAIT
        return 8;
    case 9: // LAST_ACK
        return 10;
    case 10: // LISTEN
        return 2;
    case 11: // CLOSING
        return 9;
    case 12: // NEW_SYN_RECV: a connection request not yet accepted, which is what SYN_RCVD means
        return 4;
    default:
        return 1;
    }
}

// A port number as the table holds it: its two bytes in network order in the low 16 bits, the way a
// little-endian machine reads them. The rows' users swap the two bytes back to show the number; the
// swap here is explicit so that they hold the same on any machine.
constexpr std::uint32_t tablePort(std::uint16_t port) {
    return ((port & 0xFFU) << 8) | (port >> 8);
}

} // namespace qv
