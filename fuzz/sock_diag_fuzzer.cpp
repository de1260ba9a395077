// One datagram of the kernel's answer to a sock_diag dump, read as an IPv4 dump's and as an IPv6 one's,
// and the IPv4 connections of the IPv6 rows.
#include "check.h"
#include "platform/linux/sock_diag.h"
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

// The datagram the kernel sends for `entries`, ended by the dump's NLMSG_DONE.
template <typename Entry> std::vector<std::byte> kernelDatagram(const std::vector<Entry>& entries) {
    std::vector<std::byte> datagram;
    for (const Entry& entry : entries) {
        inet_diag_msg row{};
        fillAddresses(row, entry);
        row.idiag_state = static_cast<std::uint8_t>(linuxState(entry.state));
        row.id.idiag_sport = htons(tablePort(static_cast<std::uint16_t>(entry.localPort)));
        row.id.idiag_dport = htons(tablePort(static_cast<std::uint16_t>(entry.remotePort)));
        row.idiag_inode = static_cast<std::uint32_t>(entry.inode);
        appendMessage(datagram, SOCK_DIAG_BY_FAMILY, &row, sizeof row);
    }
    const int noError = 0;
    appendMessage(datagram, NLMSG_DONE, &noError, sizeof noError);
    return datagram;
}

// Reads the datagram as a dump of `Entry` rows and checks what every dump keeps; true when it did not
// fail, with its rows in `entries`.
template <typename Entry>
bool readsAsDump(std::span<const std::byte> datagram, const Entry& earlier, std::vector<Entry>& entries) {
    // Rows are added to what an earlier datagram of the dump gave, never in its place.
    entries = {earlier};
    const DumpStep step = parseSockDiagDatagram(datagram, entries);
    QV_FUZZ_CHECK(!entries.empty() && entries.front() == earlier);
    entries.erase(entries.begin());
    QV_FUZZ_CHECK(entries.size() <= datagram.size() / (NLMSG_HDRLEN + sizeof(inet_diag_msg)));
    if (step == DumpStep::Failed) {
        return false;
    }
    for (const Entry& entry : entries) {
        QV_FUZZ_CHECK(entry.state >= 1 && entry.state <= 11);
        QV_FUZZ_CHECK(entry.localPort <= 0xFFFF && entry.remotePort <= 0xFFFF);
        QV_FUZZ_CHECK(entry.inode <= 0xFFFFFFFFU);
    }

    // The rows, sent again as the kernel sends them, read back the same.
    std::vector<Entry> again;
    QV_FUZZ_CHECK(parseSockDiagDatagram(kernelDatagram(entries), again) == DumpStep::Done);
    QV_FUZZ_CHECK(again == entries);

    // A dump that goes on ends with the next datagram's NLMSG_DONE; one that ended ignores what follows.
    if (datagram.size() % NLMSG_ALIGNTO == 0) {
        std::vector<std::byte> longer(datagram.begin(), datagram.end());
        const auto done = kernelDatagram(std::vector<Entry>{});
        longer.insert(longer.end(), done.begin(), done.end());
        again.clear();
        QV_FUZZ_CHECK(parseSockDiagDatagram(longer, again) == DumpStep::Done);
        QV_FUZZ_CHECK(again == entries);
    }
    return true;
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
    std::vector<TcpEntry> entries;
    const bool ipv4 = readsAsDump(datagram, TcpEntry{5, 0x0100007F, 0x5000, 0x0100007F, 0x901F, 42}, entries);
    std::vector<Tcp6Entry> entries6;
    const bool ipv6 = readsAsDump(datagram, Tcp6Entry{5, mapped(0x0100007F), 0x5000, {}, 0, 43}, entries6);
    // Every row carries its family, and a dump takes only its own.
    QV_FUZZ_CHECK(!(ipv4 && ipv6) || (entries.empty() && entries6.empty()));

    for (const Tcp6Entry& row : entries6) {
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
    std::vector<TcpEntry> listed;
    appendListedIpv6Rows(entries6, listed);
    QV_FUZZ_CHECK(
        static_cast<std::size_t>(std::count_if(entries6.begin(), entries6.end(), [](const Tcp6Entry& row) {
            return ipv4Connection(row).has_value();
        })) == listed.size());
    return 0;
}
