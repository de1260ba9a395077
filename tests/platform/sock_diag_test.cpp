/*
 * Checks parseSockDiagDatagram on netlink datagrams assembled byte by byte, and SockDiagDump
 * against the running kernel. append lays down one header and payload at netlink alignment;
 * diagMessage and appendRow turn a Row into an inet_diag_msg, and appendDone closes a dump. Each
 * test feeds datagrams into one TcpSockets in turn and checks the DumpStep returned (More, Done or
 * Failed) and the IPv4 and IPv6 rows collected. The live test opens loopback listeners with
 * listenOnLoopback and looks for their inodes in a real dump.
 */
#include "platform/linux/sock_diag.h"
#include "platform/linux/unique_fd.h"
#include "tcp_test_rows.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::addressOf;
using test::ipv4Row;
using test::ipv6Of;
using test::ipv6Row;
using test::portOf;

using Bytes = std::vector<std::byte>;

// Appends one netlink message, padded as the kernel pads them; `length` overrides its length field.
void append(Bytes& datagram, std::uint16_t type, const void* payload, std::size_t size,
            std::optional<std::uint32_t> length = std::nullopt) {
    nlmsghdr header{};
    // nlmsg_len counts header and payload without padding: for an inet_diag_msg it is 16 + 72 =
    // 88; an explicit length lets a test write a header that misstates its size.
    header.nlmsg_len = length.value_or(static_cast<std::uint32_t>(NLMSG_LENGTH(size)));
    header.nlmsg_type = type;
    // Marks the message as part of a multipart reply, as dump answers are marked.
    header.nlmsg_flags = NLM_F_MULTI;
    const std::size_t start = datagram.size();
    // NLMSG_SPACE rounds up to 4 bytes and resize zero-fills the padding, so the next message
    // starts aligned: a 71-byte payload gives 87 in the length field but takes 88 bytes here.
    datagram.resize(start + NLMSG_SPACE(size));
    std::memcpy(datagram.data() + start, &header, sizeof header);
    // Messages without payload pass nullptr, which memcpy must not receive even with a size of 0.
    if (size > 0) {
        std::memcpy(datagram.data() + start + NLMSG_HDRLEN, payload, size);
    }
}

// One socket as the kernel reports it: an IPv6 one when its addresses are IPv6 ones.
struct Row {
    unsigned char state;
    std::string local;
    std::uint16_t localPort;
    std::string remote;
    std::uint16_t remotePort;
    // Thirty-two bits, the width of idiag_inode in the message.
    std::uint32_t inode;
};

inet_diag_msg diagMessage(const Row& row) {
    inet_diag_msg message{};
    // The family follows the local address alone, any colon making it AF_INET6, so the remote
    // address must be written in the same family or inet_pton fails the check below.
    message.idiag_family = row.local.find(':') == std::string::npos ? AF_INET : AF_INET6;
    message.idiag_state = row.state;
    message.id.idiag_sport = htons(row.localPort);
    message.id.idiag_dport = htons(row.remotePort);
    // For AF_INET inet_pton fills only the first 4 bytes, leaving the other words of idiag_src and
    // idiag_dst zero; ports go in network byte order.
    EXPECT_EQ(::inet_pton(message.idiag_family, row.local.c_str(), message.id.idiag_src), 1);
    EXPECT_EQ(::inet_pton(message.idiag_family, row.remote.c_str(), message.id.idiag_dst), 1);
    message.id.idiag_cookie[0] = 0x1234;
    message.idiag_uid = 1000;
    message.idiag_inode = row.inode;
    return message;
}

void appendRow(Bytes& datagram, const Row& row) {
    const inet_diag_msg message = diagMessage(row);
    append(datagram, TCPDIAG_GETSOCK, &message, sizeof message);
}

void appendDone(Bytes& datagram, int error = 0) {
    append(datagram, NLMSG_DONE, &error, sizeof error);
}

// States use the kernel's numbering: 10 is listening and 1 established, as the state test below
// checks.
const Row kListening{10, "127.0.0.1", 80, "0.0.0.0", 0, 1205};
const Row kEstablished{1, "192.168.1.20", 54321, "172.217.28.46", 443, 580742};
// Mapped IPv4 addresses on an IPv6 socket stay an IPv6 row in this parser, as kMappedEntry shows.
const Row kMapped{1, "::ffff:127.0.0.1", 22, "::ffff:127.0.0.1", 40000, 301};
const TcpEntry kListeningEntry =
    ipv4Row(TcpState::Listening, addressOf(127, 0, 0, 1), portOf(80), addressOf(0, 0, 0, 0), 0, 1205);
const TcpEntry kEstablishedEntry = ipv4Row(TcpState::Established, addressOf(192, 168, 1, 20), portOf(54321),
                                           addressOf(172, 217, 28, 46), portOf(443), 580742);
const TcpEntry kMappedEntry = ipv6Row(TcpState::Established, ipv6Of("::ffff:127.0.0.1"), portOf(22),
                                      ipv6Of("::ffff:127.0.0.1"), portOf(40000), 301);

// The kernel interleaves the families as its hash tables hold them; each keeps its order.
TEST(ParseSockDiag, ReadsRowsOfBothFamiliesAcrossDatagramsUntilDone) {
    Bytes first;
    appendRow(first, kListening);
    // IPv6 rows between IPv4 ones go to sockets.ipv6, so each vector keeps only its own family's
    // order.
    appendRow(first, {10, "::", 22, "::", 0, 300});
    // Attributes after the row, as the kernel adds them, are passed over.
    inet_diag_msg withAttributes[2] = {diagMessage(kEstablished), {}};
    append(first, TCPDIAG_GETSOCK, withAttributes, sizeof withAttributes);
    appendRow(first, kMapped);
    Bytes second;
    // State 6 maps to TimeWait; inode 0 is kept as given.
    appendRow(second, {6, "2001:db8::1", 443, "2001:db8::e567:89ab", 54321, 0});
    appendRow(second, {6, "127.0.0.1", 8080, "127.0.0.1", 40000, 0});
    appendRow(second, {1, "::1", 631, "::1", 40001, 302});
    appendDone(second);

    TcpSockets sockets;
    // Without NLMSG_DONE the first datagram returns More and leaves its rows in sockets; the
    // second appends to them, and its DONE ends the dump.
    EXPECT_EQ(parseSockDiagDatagram(first, sockets), DumpStep::More);
    EXPECT_EQ(parseSockDiagDatagram(second, sockets), DumpStep::Done);
    const std::vector<TcpEntry> ipv4{
        kListeningEntry,
        kEstablishedEntry,
        ipv4Row(TcpState::TimeWait, addressOf(127, 0, 0, 1), portOf(8080), addressOf(127, 0, 0, 1),
                portOf(40000), 0),
    };
    const std::vector<TcpEntry> ipv6{
        ipv6Row(TcpState::Listening, ipv6Of("::"), portOf(22), ipv6Of("::"), portOf(0), 300),
        kMappedEntry,
        ipv6Row(TcpState::TimeWait, ipv6Of("2001:db8::1"), portOf(443), ipv6Of("2001:db8::e567:89ab"),
                portOf(54321), 0),
        ipv6Row(TcpState::Established, ipv6Of("::1"), portOf(631), ipv6Of("::1"), portOf(40001), 302),
    };
    EXPECT_EQ(sockets.ipv4, ipv4);
    EXPECT_EQ(sockets.ipv6, ipv6);
}

// An IPv4 row is its four bytes, whatever the message holds after them: the rows are compared whole
// to tell whether the table changed.
TEST(ParseSockDiag, AnIpv4RowTakesOnlyTheFirstWordOfEachAddress) {
    inet_diag_msg message = diagMessage(kListening);
    // Both writes land outside the first address word; the row still equals kListeningEntry only
    // if they are ignored.
    message.id.idiag_src[3] = 0xdeadbeef;
    message.id.idiag_dst[1] = 0x01020304;
    Bytes datagram;
    append(datagram, TCPDIAG_GETSOCK, &message, sizeof message);
    TcpSockets sockets;
    ASSERT_EQ(parseSockDiagDatagram(datagram, sockets), DumpStep::More);
    EXPECT_EQ(sockets.ipv4, std::vector<TcpEntry>{kListeningEntry});
}

TEST(ParseSockDiag, MapsTheStatesAsTheFileDoes) {
    // Numbers 12 and 13 lie past the eleven states named here and are folded into SynReceived and
    // Closed.
    const std::vector<std::pair<unsigned char, TcpState>> cases{
        {1, TcpState::Established}, {2, TcpState::SynSent},   {3, TcpState::SynReceived},
        {4, TcpState::FinWait1},    {5, TcpState::FinWait2},  {6, TcpState::TimeWait},
        {7, TcpState::Closed},      {8, TcpState::CloseWait}, {9, TcpState::LastAck},
        {10, TcpState::Listening},  {11, TcpState::Closing},  {12, TcpState::SynReceived},
        {13, TcpState::Closed},
    };
    for (const auto& [linuxState, state] : cases) {
        SCOPED_TRACE(static_cast<int>(linuxState));
        // Starting from kEstablished makes every case an IPv4 row, so the one entry is read from
        // sockets.ipv4.
        Row row = kEstablished;
        row.state = linuxState;
        Bytes datagram;
        appendRow(datagram, row);
        TcpSockets sockets;
        ASSERT_EQ(parseSockDiagDatagram(datagram, sockets), DumpStep::More);
        ASSERT_EQ(sockets.ipv4.size(), 1U);
        EXPECT_EQ(sockets.ipv4[0].state, state);
    }
}

TEST(ParseSockDiag, EndsAtDoneAndIgnoresWhatFollows) {
    struct Case {
        std::string what;
        Bytes datagram;
        std::vector<TcpEntry> ipv4;
        std::vector<TcpEntry> ipv6;
    };
    std::vector<Case> cases;
    {
        Case c{"done alone", {}, {}, {}};
        appendDone(c.datagram);
        cases.push_back(c);
    }
    {
        // Rows after NLMSG_DONE are dropped, so only kListening and kMapped arrive.
        Case c{"rows after done", {}, {kListeningEntry}, {kMappedEntry}};
        appendRow(c.datagram, kListening);
        appendRow(c.datagram, kMapped);
        appendDone(c.datagram);
        appendRow(c.datagram, kEstablished);
        appendRow(c.datagram, {1, "::1", 631, "::1", 40001, 302});
        cases.push_back(c);
    }
    {
        // A DONE of bare header length, 16 bytes, still ends the dump though it carries no error
        // number.
        Case c{"done without its error number", {}, {}, {}};
        append(c.datagram, NLMSG_DONE, nullptr, 0);
        cases.push_back(c);
    }
    {
        // A NOOP is passed over without ending the dump or adding a row.
        Case c{"a no-op before a row", {}, {kListeningEntry}, {}};
        append(c.datagram, NLMSG_NOOP, nullptr, 0);
        appendRow(c.datagram, kListening);
        appendDone(c.datagram);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpSockets sockets;
        EXPECT_EQ(parseSockDiagDatagram(c.datagram, sockets), DumpStep::Done);
        EXPECT_EQ(sockets.ipv4, c.ipv4);
        EXPECT_EQ(sockets.ipv6, c.ipv6);
    }
}

// Whatever comes before, a broken or failed message fails the dump.
TEST(ParseSockDiag, ErrorsAndBrokenMessagesFailTheDump) {
    std::vector<std::pair<std::string, Bytes>> cases;
    // Every case starts with two well-formed rows, so Failed shows that rows already taken do not
    // save the datagram.
    const auto add = [&cases](std::string what, auto fill) {
        Bytes datagram;
        appendRow(datagram, kListening);
        appendRow(datagram, kMapped);
        fill(datagram);
        cases.emplace_back(std::move(what), std::move(datagram));
    };
    add("an error", [](Bytes& d) {
        nlmsgerr error{};
        error.error = -EPERM;
        append(d, NLMSG_ERROR, &error, sizeof error);
    });
    // An acknowledgement is NLMSG_ERROR with error 0; it still fails, since a dump answers with
    // rows and DONE.
    add("an acknowledgement where rows were due", [](Bytes& d) {
        nlmsgerr ack{};
        append(d, NLMSG_ERROR, &ack, sizeof ack);
    });
    add("done with an error", [](Bytes& d) { appendDone(d, -EINTR); });
    add("a message of an unknown type", [](Bytes& d) {
        const int value = 0;
        append(d, 0x77, &value, sizeof value);
    });
    // Rows as a request of another type is answered: they belong to no dump of ours.
    for (const std::uint16_t type : {SOCK_DIAG_BY_FAMILY, DCCPDIAG_GETSOCK}) {
        add("a row of type " + std::to_string(type), [type](Bytes& d) {
            const inet_diag_msg message = diagMessage(kEstablished);
            append(d, type, &message, sizeof message);
        });
    }
    // One byte short: nlmsg_len is 16 + 71 = 87, less than a whole inet_diag_msg, while padding
    // still appends 88 bytes.
    add("a row too short", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, TCPDIAG_GETSOCK, &message, sizeof message - 1);
    });
    // Families other than AF_INET and AF_INET6 fail the dump rather than being skipped.
    for (const unsigned char family : {AF_UNSPEC, AF_UNIX, AF_PACKET}) {
        add("a row of family " + std::to_string(family), [family](Bytes& d) {
            inet_diag_msg message = diagMessage(kEstablished);
            message.idiag_family = family;
            append(d, TCPDIAG_GETSOCK, &message, sizeof message);
        });
    }
    // The length field claims 88 + 64 = 152 bytes where 88 follow.
    add("a length beyond the datagram", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, TCPDIAG_GETSOCK, &message, sizeof message, NLMSG_LENGTH(sizeof message) + 64);
    });
    // A length of 15 cannot cover its own 16-byte header.
    add("a length shorter than a header", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, TCPDIAG_GETSOCK, &message, sizeof message, NLMSG_HDRLEN - 1);
    });
    // The 88-byte row loses its last 20 bytes: its header is whole but its length points past the
    // end.
    add("a datagram cut inside a row", [](Bytes& d) {
        appendRow(d, {1, "::1", 631, "::1", 40001, 302});
        d.resize(d.size() - 20);
    });
    // DONE takes 20 bytes; keeping only 8 of them leaves half of a 16-byte header.
    add("a datagram cut inside a header", [](Bytes& d) {
        appendDone(d);
        d.resize(d.size() - NLMSG_SPACE(sizeof(int)) + 8);
    });
    // No rows and no DONE: an empty datagram fails rather than asking for More.
    cases.emplace_back("an empty datagram", Bytes{});

    for (const auto& [what, datagram] : cases) {
        SCOPED_TRACE(what);
        TcpSockets sockets;
        EXPECT_EQ(parseSockDiagDatagram(datagram, sockets), DumpStep::Failed);
    }
}

// A listening socket on the loopback address of `family`, with its inode and port.
struct Listener {
    UniqueFd fd;
    // Zero inode and port mark a listener that could not be made.
    std::uint64_t inode = 0;
    std::uint16_t port = 0;
};

// Port 0 stays in the zeroed address, so bind takes a free port and getsockname reads back which
// one; fstat gives the socket's inode, the number a diag row carries. Any failing call returns an
// empty Listener, which the inode checks in the test catch.
Listener listenOnLoopback(int family) {
    Listener listener;
    listener.fd.reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_loopback;
        size = sizeof ipv6;
    } else {
        auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof ipv4;
    }
    struct stat status {};
    if (!listener.fd || ::bind(listener.fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(listener.fd.get(), 1) != 0 ||
        ::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::fstat(listener.fd.get(), &status) != 0) {
        return Listener{};
    }
    listener.inode = status.st_ino;
    listener.port = ntohs(family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return listener;
}

// Counts rather than finds, so a socket listed twice or in the wrong family shows as a count other
// than 1.
template <typename Entry> std::size_t rowsOfInode(const std::vector<Entry>& rows, std::uint64_t inode) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [inode](const Entry& row) { return row.inode == inode; }));
}

// One dump of the real system answers for both families, each socket in its own family's rows.
TEST(SockDiagDumpLive, OneDumpHoldsTheSocketsOfBothFamilies) {
    const Listener ipv4 = listenOnLoopback(AF_INET);
    const Listener ipv6 = listenOnLoopback(AF_INET6);
    ASSERT_NE(ipv4.inode, 0U);
    ASSERT_NE(ipv6.inode, 0U) << "no listener on [::1] here";

    // One SockDiagDump serves both rounds, so the second shows its socket still answers after a
    // finished dump.
    SockDiagDump dump;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first dump" : "a dump again on the same socket");
        const auto sockets = dump.dump();
        ASSERT_TRUE(sockets.has_value()) << "the kernel refused the dump";
        EXPECT_EQ(rowsOfInode(sockets->ipv4, ipv4.inode), 1U);
        // Each inode must appear once in its own family's rows and never in the other's.
        EXPECT_EQ(rowsOfInode(sockets->ipv6, ipv4.inode), 0U);
        EXPECT_EQ(rowsOfInode(sockets->ipv6, ipv6.inode), 1U);
        EXPECT_EQ(rowsOfInode(sockets->ipv4, ipv6.inode), 0U);
        const auto listening6 = std::find_if(sockets->ipv6.begin(), sockets->ipv6.end(),
                                             [&](const TcpEntry& row) { return row.inode == ipv6.inode; });
        ASSERT_NE(listening6, sockets->ipv6.end());
        // A listener on [::1] reports remote :: with port 0.
        EXPECT_EQ(*listening6, (ipv6Row(TcpState::Listening, ipv6Of("::1"), portOf(ipv6.port), ipv6Of("::"),
                                        0, ipv6.inode)));
    }
}

} // namespace
} // namespace qv
