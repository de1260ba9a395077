#include "platform/linux/sock_diag.h"

#include "platform/linux/netlink_receive.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace qv {
namespace {

// States 1 to 12, the ones /proc/net/tcp lists; not the bound but inactive sockets (13) that newer
// kernels can add.
constexpr std::uint32_t kStates = (1U << 13) - 2;
// Larger than any datagram of a dump: the kernel sizes them to the reader's buffer, up to 32 KiB.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

} // namespace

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
        const NetlinkReceipt receipt = receiveFromKernel(m_socket.get(), m_buffer, 0);
        if (receipt.status != NetlinkReceipt::Status::Datagram) {
            m_socket.reset();
            return std::nullopt;
        }
        switch (parseSockDiagDatagram(std::span(m_buffer.data(), receipt.size), sockets)) {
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
