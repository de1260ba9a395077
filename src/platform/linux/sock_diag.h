#pragma once

#include "platform/linux/tcp6_rows.h"
#include "platform/linux/unique_fd.h"
#include "platform/tcp_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {

// Where one datagram of a sock_diag dump leaves the dump.
enum class DumpStep {
    More,   // the dump goes on in the next datagram
    Done,   // the NLMSG_DONE of a dump that succeeded
    Failed, // an error, or anything cut short or malformed
};

// Adds the TCP sockets in one datagram of the kernel's answer to an inet_diag dump request to `into`,
// in the kernel's order: IPv4 ones to TcpEntry rows, IPv6 ones to Tcp6Entry rows. An NLMSG_ERROR, an
// NLMSG_DONE that carries an error, a message cut short, one of an unknown type, a row too short for
// an inet_diag_msg or of the other family fail the dump: a dump with a hole in it is no snapshot.
// Messages after NLMSG_DONE are ignored.
DumpStep parseSockDiagDatagram(std::span<const std::byte> datagram, std::vector<TcpEntry>& into);
DumpStep parseSockDiagDatagram(std::span<const std::byte> datagram, std::vector<Tcp6Entry>& into);

// The machine's TCP sockets through NETLINK_SOCK_DIAG: rows in binary, without the kernel formatting
// them as text. The states asked for are the ones /proc/net/tcp shows.
class SockDiagDump {
public:
    // Every IPv4 socket, from one dump read to its NLMSG_DONE; nothing when the kernel refuses (no
    // netlink, no inet_diag, a sandbox) or the answer is broken. `expected` sizes the result.
    std::optional<std::vector<TcpEntry>> dumpIpv4(std::size_t expected = 0);
    // Every IPv6 socket, the same way; none on a kernel without IPv6.
    std::optional<std::vector<Tcp6Entry>> dumpIpv6();

private:
    template <typename Entry> std::optional<std::vector<Entry>> dump(std::size_t expected);
    bool open();
    bool request(std::uint8_t family);

    UniqueFd m_socket;
    std::uint32_t m_sequence = 0;
    std::vector<std::byte> m_buffer;
};

} // namespace qv
