#pragma once

#include "platform/linux/sock_diag_datagram.h"
#include "platform/linux/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// The machine's TCP sockets through NETLINK_SOCK_DIAG: rows in binary, without the kernel formatting
// them as text. The states asked for are the ones /proc/net/tcp shows.
class SockDiagDump {
public:
    // Every IPv4 and IPv6 socket, from one dump read to its NLMSG_DONE; nothing when the kernel refuses
    // (no netlink, no inet_diag, a sandbox) or the answer is broken. `expectedIpv4` sizes the IPv4 rows.
    std::optional<TcpSockets> dump(std::size_t expectedIpv4 = 0);

private:
    bool open();
    bool request();

    UniqueFd m_socket;
    std::uint32_t m_sequence = 0;
    std::vector<std::byte> m_buffer;
};

} // namespace qv
