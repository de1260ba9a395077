#include "platform/linux/sock_diag.h"
#include "tcp_test_rows.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::addressOf;
using test::ipv6Of;
using test::portOf;

using Bytes = std::vector<std::byte>;

// Appends one netlink message, padded as the kernel pads them; `length` overrides its length field.
void append(Bytes& datagram, std::uint16_t type, const void* payload, std::size_t size,
            std::optional<std::uint32_t> length = std::nullopt) {
    nlmsghdr header{};
    header.nlmsg_len = length.value_or(static_cast<std::uint32_t>(NLMSG_LENGTH(size)));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    const std::size_t start = datagram.size();
    datagram.resize(start + NLMSG_SPACE(size));
    std::memcpy(datagram.data() + start, &header, sizeof header);
    if (size > 0) {
        std::memcpy(datagram.data() + start + NLMSG_HDRLEN, payload, size);
    }
}

struct Row {
    unsigned char state;
    unsigned char local[4];
    std::uint16_t localPort;
    unsigned char remote[4];
    std::uint16_t remotePort;
    std::uint32_t inode;
    unsigned char family = AF_INET;
};

inet_diag_msg diagMessage(const Row& row) {
    inet_diag_msg message{};
    message.idiag_family = row.family;
    message.idiag_state = row.state;
    message.id.idiag_sport = htons(row.localPort);
    message.id.idiag_dport = htons(row.remotePort);
    std::memcpy(&message.id.idiag_src[0], row.local, 4);
    std::memcpy(&message.id.idiag_dst[0], row.remote, 4);
    message.id.idiag_cookie[0] = 0x1234;
    message.idiag_uid = 1000;
    message.idiag_inode = row.inode;
    return message;
}

void appendRow(Bytes& datagram, const Row& row) {
    const inet_diag_msg message = diagMessage(row);
    append(datagram, SOCK_DIAG_BY_FAMILY, &message, sizeof message);
}

void appendDone(Bytes& datagram, int error = 0) {
    append(datagram, NLMSG_DONE, &error, sizeof error);
}

const Row kListening{10, {127, 0, 0, 1}, 80, {0, 0, 0, 0}, 0, 1205};
const Row kEstablished{1, {192, 168, 1, 20}, 54321, {172, 217, 28, 46}, 443, 580742};
const TcpEntry kListeningEntry{2, addressOf(127, 0, 0, 1), portOf(80), 0, 0, 1205};
const TcpEntry kEstablishedEntry{
    5, addressOf(192, 168, 1, 20), portOf(54321), addressOf(172, 217, 28, 46), portOf(443), 580742};

TEST(ParseSockDiag, ReadsRowsAcrossDatagramsUntilDone) {
    Bytes first;
    appendRow(first, kListening);
    // Attributes after the row, as the kernel adds them, are passed over.
    inet_diag_msg withAttributes[2] = {diagMessage(kEstablished), {}};
    append(first, SOCK_DIAG_BY_FAMILY, withAttributes, sizeof withAttributes);
    Bytes second;
    const Row timeWait{6, {127, 0, 0, 1}, 8080, {127, 0, 0, 1}, 40000, 0};
    appendRow(second, timeWait);
    appendDone(second);

    std::vector<TcpEntry> entries;
    EXPECT_EQ(parseSockDiagDatagram(first, entries), DumpStep::More);
    EXPECT_EQ(parseSockDiagDatagram(second, entries), DumpStep::Done);
    const std::vector<TcpEntry> expected{
        kListeningEntry,
        kEstablishedEntry,
        {11, addressOf(127, 0, 0, 1), portOf(8080), addressOf(127, 0, 0, 1), portOf(40000), 0},
    };
    EXPECT_EQ(entries, expected);
}

TEST(ParseSockDiag, MapsTheStatesAsTheFileDoes) {
    const std::vector<std::pair<unsigned char, std::uint32_t>> cases{
        {1, 5}, {2, 3},  {3, 4},  {4, 6},  {5, 7},  {6, 11}, {7, 1},
        {8, 8}, {9, 10}, {10, 2}, {11, 9}, {12, 4}, {13, 1},
    };
    for (const auto& [linuxState, number] : cases) {
        SCOPED_TRACE(static_cast<int>(linuxState));
        Row row = kEstablished;
        row.state = linuxState;
        Bytes datagram;
        appendRow(datagram, row);
        std::vector<TcpEntry> entries;
        ASSERT_EQ(parseSockDiagDatagram(datagram, entries), DumpStep::More);
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].state, number);
    }
}

TEST(ParseSockDiag, EndsAtDoneAndIgnoresWhatFollows) {
    struct Case {
        std::string what;
        Bytes datagram;
        std::vector<TcpEntry> entries;
    };
    std::vector<Case> cases;
    {
        Case c{"done alone", {}, {}};
        appendDone(c.datagram);
        cases.push_back(c);
    }
    {
        Case c{"a row after done", {}, {kListeningEntry}};
        appendRow(c.datagram, kListening);
        appendDone(c.datagram);
        appendRow(c.datagram, kEstablished);
        cases.push_back(c);
    }
    {
        Case c{"done without its error number", {}, {}};
        append(c.datagram, NLMSG_DONE, nullptr, 0);
        cases.push_back(c);
    }
    {
        Case c{"a no-op before a row", {}, {kListeningEntry}};
        append(c.datagram, NLMSG_NOOP, nullptr, 0);
        appendRow(c.datagram, kListening);
        appendDone(c.datagram);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TcpEntry> entries;
        EXPECT_EQ(parseSockDiagDatagram(c.datagram, entries), DumpStep::Done);
        EXPECT_EQ(entries, c.entries);
    }
}

// Whatever comes before, a broken or failed message fails the dump.
TEST(ParseSockDiag, ErrorsAndBrokenMessagesFailTheDump) {
    std::vector<std::pair<std::string, Bytes>> cases;
    const auto add = [&cases](std::string what, auto fill) {
        Bytes datagram;
        appendRow(datagram, kListening);
        fill(datagram);
        cases.emplace_back(std::move(what), std::move(datagram));
    };
    add("an error", [](Bytes& d) {
        nlmsgerr error{};
        error.error = -EPERM;
        append(d, NLMSG_ERROR, &error, sizeof error);
    });
    add("an acknowledgement where rows were due", [](Bytes& d) {
        nlmsgerr ack{};
        append(d, NLMSG_ERROR, &ack, sizeof ack);
    });
    add("done with an error", [](Bytes& d) { appendDone(d, -EINTR); });
    add("a message of an unknown type", [](Bytes& d) {
        const int value = 0;
        append(d, 0x77, &value, sizeof value);
    });
    add("a row too short", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, SOCK_DIAG_BY_FAMILY, &message, sizeof message - 1);
    });
    add("a row of another family", [](Bytes& d) {
        Row row = kEstablished;
        row.family = AF_INET6;
        appendRow(d, row);
    });
    add("a length beyond the datagram", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, SOCK_DIAG_BY_FAMILY, &message, sizeof message, NLMSG_LENGTH(sizeof message) + 64);
    });
    add("a length shorter than a header", [](Bytes& d) {
        const inet_diag_msg message = diagMessage(kEstablished);
        append(d, SOCK_DIAG_BY_FAMILY, &message, sizeof message, NLMSG_HDRLEN - 1);
    });
    add("a datagram cut inside a row", [](Bytes& d) {
        appendRow(d, kEstablished);
        d.resize(d.size() - 20);
    });
    add("a datagram cut inside a header", [](Bytes& d) {
        appendDone(d);
        d.resize(d.size() - NLMSG_SPACE(sizeof(int)) + 8);
    });
    cases.emplace_back("an empty datagram", Bytes{});

    for (const auto& [what, datagram] : cases) {
        SCOPED_TRACE(what);
        std::vector<TcpEntry> entries;
        EXPECT_EQ(parseSockDiagDatagram(datagram, entries), DumpStep::Failed);
    }
}

struct Row6 {
    unsigned char state;
    std::string local;
    std::uint16_t localPort;
    std::string remote;
    std::uint16_t remotePort;
    std::uint32_t inode;
};

void appendRow6(Bytes& datagram, const Row6& row) {
    inet_diag_msg message{};
    message.idiag_family = AF_INET6;
    message.idiag_state = row.state;
    message.id.idiag_sport = htons(row.localPort);
    message.id.idiag_dport = htons(row.remotePort);
    const Ipv6Address local = ipv6Of(row.local);
    const Ipv6Address remote = ipv6Of(row.remote);
    std::memcpy(message.id.idiag_src, local.data(), local.size());
    std::memcpy(message.id.idiag_dst, remote.data(), remote.size());
    message.idiag_inode = row.inode;
    append(datagram, SOCK_DIAG_BY_FAMILY, &message, sizeof message);
}

TEST(ParseSockDiag6, ReadsEveryIpv6RowWhole) {
    Bytes first;
    appendRow6(first, {10, "::", 22, "::", 0, 300});
    appendRow6(first, {1, "::ffff:127.0.0.1", 22, "::ffff:127.0.0.1", 40000, 301});
    Bytes second;
    appendRow6(second, {6, "2001:db8::1", 443, "2001:db8::e567:89ab", 54321, 0});
    appendRow6(second, {1, "::1", 631, "::1", 40001, 302});
    appendDone(second);

    std::vector<Tcp6Entry> entries;
    EXPECT_EQ(parseSockDiagDatagram(first, entries), DumpStep::More);
    EXPECT_EQ(parseSockDiagDatagram(second, entries), DumpStep::Done);
    const std::vector<Tcp6Entry> expected{
        {2, ipv6Of("::"), portOf(22), ipv6Of("::"), portOf(0), 300},
        {5, ipv6Of("::ffff:127.0.0.1"), portOf(22), ipv6Of("::ffff:127.0.0.1"), portOf(40000), 301},
        {11, ipv6Of("2001:db8::1"), portOf(443), ipv6Of("2001:db8::e567:89ab"), portOf(54321), 0},
        {5, ipv6Of("::1"), portOf(631), ipv6Of("::1"), portOf(40001), 302},
    };
    EXPECT_EQ(entries, expected);
}

// An IPv6 dump fails as an IPv4 one does, and on a row of the other family.
TEST(ParseSockDiag6, ErrorsAndBrokenMessagesFailTheDump) {
    std::vector<std::pair<std::string, Bytes>> cases;
    const auto add = [&cases](std::string what, auto fill) {
        Bytes datagram;
        appendRow6(datagram, {1, "::ffff:127.0.0.1", 22, "::ffff:127.0.0.1", 40000, 301});
        fill(datagram);
        cases.emplace_back(std::move(what), std::move(datagram));
    };
    add("an IPv4 row", [](Bytes& d) { appendRow(d, kEstablished); });
    add("an error", [](Bytes& d) {
        nlmsgerr error{};
        error.error = -EPERM;
        append(d, NLMSG_ERROR, &error, sizeof error);
    });
    add("done with an error", [](Bytes& d) { appendDone(d, -EINTR); });
    add("a datagram cut inside a row", [](Bytes& d) {
        appendRow6(d, {1, "::1", 631, "::1", 40001, 302});
        d.resize(d.size() - 20);
    });
    for (const auto& [what, datagram] : cases) {
        SCOPED_TRACE(what);
        std::vector<Tcp6Entry> entries;
        EXPECT_EQ(parseSockDiagDatagram(datagram, entries), DumpStep::Failed);
    }
}

} // namespace
} // namespace qv
