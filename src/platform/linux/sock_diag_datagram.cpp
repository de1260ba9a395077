#include "platform/linux/sock_diag_datagram.h"

#include "platform/linux/tcp_fields.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

template <typename T> T readAt(std::span<const std::byte> bytes, std::size_t offset) {
    // Copied out: the bytes of a datagram need not be aligned for T.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The addresses stay as the bytes lie, the 4 of an IPv4 one first; the ports come as network-order
// bytes too.
void append(const inet_diag_msg& row, AddressFamily family, std::vector<TcpEntry>& into) {
    const std::size_t addressSize = family == AddressFamily::Ipv6 ? 16 : 4;
    TcpEntry entry;
    entry.state = tableState(row.idiag_state);
    entry.family = family;
    std::memcpy(entry.localAddress.data(), row.id.idiag_src, addressSize);
    entry.localPort = tablePort(ntohs(row.id.idiag_sport));
    std::memcpy(entry.remoteAddress.data(), row.id.idiag_dst, addressSize);
    entry.remotePort = tablePort(ntohs(row.id.idiag_dport));
    entry.inode = row.idiag_inode;
    into.push_back(entry);
}

} // namespace

DumpStep parseSockDiagDatagram(std::span<const std::byte> datagram, TcpSockets& into) {
    if (datagram.empty()) {
        return DumpStep::Failed;
    }
    while (!datagram.empty()) {
        if (datagram.size() < NLMSG_HDRLEN) {
            return DumpStep::Failed;
        }
        const auto header = readAt<nlmsghdr>(datagram, 0);
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > datagram.size()) {
            return DumpStep::Failed;
        }
        const auto payload = datagram.subspan(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
        switch (header.nlmsg_type) {
        case NLMSG_DONE:
            // Its payload is the dump's error number: a dump that failed half way ends here too.
            if (payload.size() >= sizeof(int) && readAt<int>(payload, 0) != 0) {
                return DumpStep::Failed;
            }
            return DumpStep::Done;
        case NLMSG_NOOP:
            break;
        case TCPDIAG_GETSOCK: { // the rows come with the type they were asked with
            // Attributes may follow the row; none is needed.
            if (payload.size() < sizeof(inet_diag_msg)) {
                return DumpStep::Failed;
            }
            const auto row = readAt<inet_diag_msg>(payload, 0);
            if (row.idiag_family == AF_INET) {
                append(row, AddressFamily::Ipv4, into.ipv4);
            } else if (row.idiag_family == AF_INET6) {
                append(row, AddressFamily::Ipv6, into.ipv6);
            } else {
                return DumpStep::Failed;
            }
            break;
        }
        default: // NLMSG_ERROR, or nothing a dump of sockets sends
            return DumpStep::Failed;
        }
        datagram = datagram.subspan(std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size()));
    }
    return DumpStep::More;
}

} // namespace qv
