// One datagram of the kernel's answer to a TCPDIAG_GETSOCK dump, whose rows are of both families, the
// table's rows made of them and the texts those are shown with.
#include "check.h"
#include "platform/linux/sock_diag_datagram.h"
#include "platform/linux/tcp6_rows.h"
#include "platform/linux/tcp_fields.h"
#include "table_rows.h"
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

void appendRow(std::vector<std::byte>& datagram, std::uint16_t type, const TcpEntry& entry) {
    inet_diag_msg row{};
    const bool ipv6 = entry.family == AddressFamily::Ipv6;
    row.idiag_family = ipv6 ? AF_INET6 : AF_INET;
    std::memcpy(row.id.idiag_src, entry.localAddress.data(), ipv6 ? 16 : 4);
    std::memcpy(row.id.idiag_dst, entry.remoteAddress.data(), ipv6 ? 16 : 4);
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
    TcpEntry earlier;
    earlier.state = TcpState::Established;
    earlier.localAddress = {127, 0, 0, 1};
    earlier.localPort = 0x5000;
    earlier.remoteAddress = {127, 0, 0, 1};
    earlier.remotePort = 0x901F;
    earlier.inode = 42;
    TcpEntry earlier6;
    earlier6.state = TcpState::Listening;
    earlier6.family = AddressFamily::Ipv6;
    earlier6.localAddress[15] = 1;
    earlier6.localPort = 0x5000;
    earlier6.inode = 43;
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
    const auto inRange = [](const TcpEntry& entry) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span datagram(reinterpret_cast<const std::byte*>(data), size);
    TcpSockets sockets;
    readDump(datagram, sockets);

    for (const TcpEntry& row : sockets.ipv4) {
        QV_FUZZ_CHECK(row.family == AddressFamily::Ipv4);
        fuzz::checkTableRow(row);
    }
    for (const TcpEntry& row : sockets.ipv6) {
        fuzz::checkIpv6Row(row);
    }
    // The IPv6 rows come after the IPv4 rows, which stay as they were.
    std::vector<TcpEntry> listed = sockets.ipv4;
    appendIpv6Rows(sockets.ipv6, listed);
    QV_FUZZ_CHECK(listed.size() == sockets.ipv4.size() + sockets.ipv6.size());
    QV_FUZZ_CHECK(std::equal(sockets.ipv4.begin(), sockets.ipv4.end(), listed.begin()));
    for (std::size_t i = 0; i < sockets.ipv6.size(); ++i) {
        QV_FUZZ_CHECK(listed[sockets.ipv4.size() + i] == tableRowOf(sockets.ipv6[i]));
    }
    return 0;
}
