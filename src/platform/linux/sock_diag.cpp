#include "platform/linux/sock_diag.h"

#include "platform/linux/tcp_fields.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv {
namespace {

// States 1 to 12, the ones /proc/net/tcp lists; not the bound but inactive sockets (13) that newer
// kernels can add.
constexpr std::uint32_t kStates = (1U << 13) - 2;
// Larger than any datagram of a dump: the kernel sizes them to the reader's buffer, up to 32 KiB.
constexpr std::size_t kBufferSize = 64 * 1024;

template <typename T> T readAt(std::span<const std::byte> bytes, std::size_t offset) {
    // Copied out: the bytes of a datagram need not be aligned for T.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The addresses stay as the bytes lie; the ports come as network-order bytes too.
void append(const inet_diag_msg& row, std::vector<TcpEntry>& into) {
    into.push_back(TcpEntry{tableState(row.idiag_state), row.id.idiag_src[0],
                            tablePort(ntohs(row.id.idiag_sport)), row.id.idiag_dst[0],
                            tablePort(ntohs(row.id.idiag_dport)), row.idiag_inode});
}

void append(const inet_diag_msg& row, std::vector<Tcp6Entry>& into) {
    Tcp6Entry entry;
    entry.state = tableState(row.idiag_state);
    std::memcpy(entry.localAddress.data(), row.id.idiag_src, entry.localAddress.size());
    entry.localPort = tablePort(ntohs(row.id.idiag_sport));
    std::memcpy(entry.remoteAddress.data(), row.id.idiag_dst, entry.remoteAddress.size());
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
                append(row, into.ipv4);
            } else if (row.idiag_family == AF_INET6) {
                append(row, into.ipv6);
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

bool SockDiagDump::open() {
    m_socket.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!m_socket) {
        return false;
    }
    // The table is read on the window thread: a kernel that never answers must not hang it.
    const timeval timeout{2, 0};
    if (::setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        m_socket.reset();
        return false;
    }
    m_buffer.resize(kBufferSize);
    return true;
}

// The older inet_diag request, for TCP by its type: its dump asks for no family, so one walk of the
// kernel's tables answers for both. SOCK_DIAG_BY_FAMILY takes one dump, and one walk, per family. The
// kernel's inet_diag registers both requests at once and SELinux checks them as one permission, so a
// system that refuses this one refuses those too: no per-family dumps are tried before the files.
bool SockDiagDump::request() {
    struct {
        nlmsghdr header;
        inet_diag_req body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = TCPDIAG_GETSOCK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++m_sequence;
    request.body.idiag_family = AF_UNSPEC; // a dump ignores it and answers every family
    request.body.idiag_states = kStates;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t n = ::sendto(m_socket.get(), &request, sizeof request, 0,
                                   reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(sizeof request);
    }
}

std::optional<TcpSockets> SockDiagDump::dump(std::size_t expectedIpv4) {
    if (!m_socket && !open()) {
        return std::nullopt;
    }
    // After a failure the socket goes, so that no rest of a broken dump is read as the next one.
    if (!request()) {
        m_socket.reset();
        return std::nullopt;
    }
    TcpSockets sockets;
    sockets.ipv4.reserve(expectedIpv4);
    for (;;) {
        sockaddr_nl source{};
        iovec part{m_buffer.data(), m_buffer.size()};
        msghdr header{};
        header.msg_name = &source;
        header.msg_namelen = sizeof source;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_socket.get(), &header, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || (header.msg_flags & MSG_TRUNC) != 0) {
            m_socket.reset();
            return std::nullopt;
        }
        // Only the kernel answers a dump; anything another process sends us is not part of it.
        if (source.nl_pid != 0) {
            continue;
        }
        switch (parseSockDiagDatagram(std::span(m_buffer.data(), static_cast<std::size_t>(n)), sockets)) {
        case DumpStep::More:
            break;
        case DumpStep::Done:
            return sockets;
        case DumpStep::Failed:
            m_socket.reset();
            return std::nullopt;
        }
    }
}

} // namespace qv
