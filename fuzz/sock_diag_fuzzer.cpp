// One datagram of the kernel's answer to a TCPDIAG_GETSOCK dump, whose rows are of both families, and the
// IPv4 connections of its IPv6 rows.
#include "check.h"
#include "platform/linux/sock_diag_datagram.h"
#include "platform/linux/tcp6_rows.h"
#include "platform/linux/tcp_fields.h"
#include "tcp_states.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace qv;
using fuzz::linuxState;

void appendMessage(std::vector<std::byte>& datagram, std::uint16_t type, const void* payload,
                   std::size_t size) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    const std::size_t at = datagram.size();
    datagram.resize(at + NLMSG_SPACE(size));
    std::memcpy(datagram.data() + at, &header, sizeof header);
    std::memcpy(datagram.data() + at + NLMSG_HDRLEN, payload, size);
}

void fillAddresses(inet_diag_msg& row, const TcpEntry& entry) {
    row.idiag_family = AF_INET;
    row.id.idiag_src[0] = entry.localAddress;
    row.id.idiag_dst[0] = entry.remoteAddress;
}

void fillAddresses(inet_diag_msg& row, const Tcp6Entry& entry) {
    row.idiag_family = AF_INET6;
    std::memcpy(row.id.idiag_src, entry.localAddress.data(), entry.localAddress.size());
    std::memcpy(row.id.idiag_dst, entry.remoteAddress.data(), entry.remoteAddress.size());
}

template <typename Entry>
void appendRow(std::vector<std::byte>& datagram, std::uint16_t type, const Entry& entry) {
    inet_diag_msg row{};
    fillAddresses(row, entry);
    row.idiag_state = static_cast<std::uint8_t>(linuxState(entry.state));
    row.id.idiag_sport = htons(tablePort(static_cast<std::uint16_t>(entry.localPort)));
    row.id.idiag_dport = htons(tablePort(static_cast<std::uint16_t>(entry.remotePort)));
    row.idiag_inode = static_cast<std::uint32_t>(entry.inode);
    appendMessage(datagram, type, &row, sizeof row);
}

// The datagram the kernel sends for `sockets` in messages of `type`, the families taking turns, ended by
// the dump's NLMSG_DONE.
std::vector<std::byte> kernelDatagram(const TcpSockets& sockets, std::uint16_t type = TCPDIAG_GETSOCK) {
    std::vector<std::byte> datagram;
    for (std::size_t i = 0; i < std::max(sockets.ipv4.size(), sockets.ipv6.size()); ++i) {
        if (i < sockets.ipv4.size()) {
            appendRow(datagram, type, sockets.ipv4[i]);
        }
        if (i < sockets.ipv6.size()) {
            appendRow(datagram, type, sockets.ipv6[i]);
        }
    }
    const int noError = 0;
    appendMessage(datagram, NLMSG_DONE, &noError, sizeof noError);
    return datagram;
}

bool sameRows(const TcpSockets& a, const TcpSockets& b) {
    return a.ipv4 == b.ipv4 && a.ipv6 == b.ipv6;
}

// Reads the datagram as part of a dump, its rows to `sockets`, and checks what every dump keeps.
void readDump(std::span<const std::byte> datagram, TcpSockets& sockets) {
    // Rows are added to what an earlier datagram of the dump gave, never in its place.
    const TcpEntry earlier{TcpState::Established, 0x0100007F, 0x5000, 0x0100007F, 0x901F, 42};
    Ipv6Address loopback6{};
    loopback6[15] = 1;
    const Tcp6Entry earlier6{TcpState::Listening, loopback6, 0x5000, {}, 0, 43};
    sockets.ipv4 = {earlier};
    sockets.ipv6 = {earlier6};
    const DumpStep step = parseSockDiagDatagram(datagram, sockets);
    QV_FUZZ_CHECK(!sockets.ipv4.empty() && sockets.ipv4.front() == earlier);
    QV_FUZZ_CHECK(!sockets.ipv6.empty() && sockets.ipv6.front() == earlier6);
    sockets.ipv4.erase(sockets.ipv4.begin());
    sockets.ipv6.erase(sockets.ipv6.begin());
    QV_FUZZ_CHECK(sockets.ipv4.size() + sockets.ipv6.size() <=
                  datagram.size() / (NLMSG_HDRLEN + sizeof(inet_diag_msg)));
    if (step == DumpStep::Failed) {
        return;
    }
    const auto inRange = [](const auto& entry) {
        return entry.state >= TcpState::Closed && entry.state <= TcpState::TimeWait &&
               entry.localPort <= 0xFFFF && entry.remotePort <= 0xFFFF && entry.inode <= 0xFFFFFFFFU;
    };
    QV_FUZZ_CHECK(std::all_of(sockets.ipv4.begin(), sockets.ipv4.end(), inRange));
    QV_FUZZ_CHECK(std::all_of(sockets.ipv6.begin(), sockets.ipv6.end(), inRange));

    // The rows, sent again as the kernel sends them, read back the same, each in its family's rows.
    TcpSockets again;
    QV_FUZZ_CHECK(parseSockDiagDatagram(kernelDatagram(sockets), again) == DumpStep::Done);
    QV_FUZZ_CHECK(sameRows(again, sockets));
    // The same rows as the per-family request is answered belong to no dump of ours.
    if (!sockets.ipv4.empty() || !sockets.ipv6.empty()) {
        TcpSockets other;
        QV_FUZZ_CHECK(parseSockDiagDatagram(kernelDatagram(sockets, SOCK_DIAG_BY_FAMILY), other) ==
                      DumpStep::Failed);
    }

    // A dump that goes on ends with the next datagram's NLMSG_DONE; one that ended ignores what follows.
    if (datagram.size() % NLMSG_ALIGNTO == 0) {
        std::vector<std::byte> longer(datagram.begin(), datagram.end());
        const auto done = kernelDatagram(TcpSockets{});
        longer.insert(longer.end(), done.begin(), done.end());
        again = TcpSockets{};
        QV_FUZZ_CHECK(parseSockDiagDatagram(longer, again) == DumpStep::Done);
        QV_FUZZ_CHECK(sameRows(again, sockets));
    }
}

std::uint32_t lastFourBytes(const Ipv6Address& address) {
    std::uint32_t value = 0;
    std::memcpy(&value, address.data() + 12, sizeof value);
    return value;
}

Ipv6Address mapped(std::uint32_t ipv4) {
    Ipv6Address address{};
    address[10] = 0xFF;
    address[11] = 0xFF;
    std::memcpy(address.data() + 12, &ipv4, sizeof ipv4);
    return address;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span datagram(reinterpret_cast<const std::byte*>(data), size);
    TcpSockets sockets;
    readDump(datagram, sockets);

    for (const Tcp6Entry& row : sockets.ipv6) {
        const auto connection = ipv4Connection(row);
        if (!connection) {
            continue;
        }
        // Only addresses whose first ten bytes are zero carry an IPv4 address, in their last four.
        for (const Ipv6Address* address : {&row.localAddress, &row.remoteAddress}) {
            QV_FUZZ_CHECK(
                std::all_of(address->begin(), address->begin() + 10, [](unsigned char b) { return b == 0; }));
        }
        QV_FUZZ_CHECK(connection->localAddress == lastFourBytes(row.localAddress));
        QV_FUZZ_CHECK(connection->remoteAddress == lastFourBytes(row.remoteAddress));
        QV_FUZZ_CHECK(connection->state == row.state && connection->localPort == row.localPort &&
                      connection->remotePort == row.remotePort && connection->inode == row.inode);
        // The same connection, held through mapped addresses on both sides, reads the same.
        const Tcp6Entry both{row.state,      mapped(connection->localAddress),
                             row.localPort,  mapped(connection->remoteAddress),
                             row.remotePort, row.inode};
        QV_FUZZ_CHECK(ipv4Connection(both) == connection);
    }
    // The IPv4 connections of the IPv6 rows come after the IPv4 rows, which stay as they were.
    std::vector<TcpEntry> listed = sockets.ipv4;
    appendListedIpv6Rows(sockets.ipv6, listed);
    QV_FUZZ_CHECK(std::equal(sockets.ipv4.begin(), sockets.ipv4.end(), listed.begin()));
    QV_FUZZ_CHECK(static_cast<std::size_t>(
                      std::count_if(sockets.ipv6.begin(), sockets.ipv6.end(), [](const Tcp6Entry& row) {
                          return ipv4Connection(row).has_value();
                      })) == listed.size() - sockets.ipv4.size());
    return 0;
}
