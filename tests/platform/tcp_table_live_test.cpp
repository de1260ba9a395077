#include "loopback_child.h"
#include "platform/linux/linux_tcp_table.h"
#include "platform/linux/unique_fd.h"
#include "tcp_test_rows.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::addressOf;
using test::portOf;

// The rows of one connection of the child: its listening socket and both ends.
struct ConnectionRows {
    TcpEntry listening;
    TcpEntry client;
    TcpEntry server;

    std::vector<TcpEntry> all() const { return {listening, client, server}; }
};

// The only row with these fields, or nothing when there is none or more than one.
std::optional<TcpEntry> onlyRow(const std::vector<TcpEntry>& rows, TcpState state, std::uint16_t localPort,
                                const IpAddress& remoteAddress, std::uint16_t remotePort) {
    std::optional<TcpEntry> found;
    for (const TcpEntry& row : rows) {
        if (row.state == state && row.family == AddressFamily::Ipv4 &&
            row.localAddress == addressOf(127, 0, 0, 1) && row.localPort == portOf(localPort) &&
            row.remoteAddress == remoteAddress && row.remotePort == portOf(remotePort)) {
            if (found) {
                return std::nullopt;
            }
            found = row;
        }
    }
    return found;
}

std::optional<ConnectionRows> rowsOf(const std::vector<TcpEntry>& rows, std::uint16_t listeningPort,
                                     std::uint16_t clientPort) {
    const auto loopback = addressOf(127, 0, 0, 1);
    const auto listening = onlyRow(rows, TcpState::Listening, listeningPort, addressOf(0, 0, 0, 0), 0);
    const auto client = onlyRow(rows, TcpState::Established, clientPort, loopback, listeningPort);
    const auto server = onlyRow(rows, TcpState::Established, listeningPort, loopback, clientPort);
    if (!listening || !client || !server) {
        return std::nullopt;
    }
    return ConnectionRows{*listening, *client, *server};
}

// The child's rows in a fresh snapshot, for its connection number `index`. A file source reads the
// table in several parts, so a row that moves while another test opens or closes sockets can be read
// twice or not at all: a few fresh snapshots tell that from a row that is really missing.
std::optional<ConnectionRows> childRows(LinuxTcpTable& table, const test::LoopbackChild& child,
                                        std::size_t index = 0) {
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto rows = table.snapshot();
        if (!rows) {
            continue;
        }
        if (auto found = rowsOf(*rows, child.listeningPort(), child.clientPorts().at(index))) {
            return found;
        }
    }
    return std::nullopt;
}

TEST(LinuxTcpTableLive, BothSourcesShowTheListenerAndBothEnds) {
    test::LoopbackChild child;
    std::vector<std::uint64_t> inodesBySource;
    for (const TcpSource source : {TcpSource::SockDiag, TcpSource::ProcFile}) {
        SCOPED_TRACE(source == TcpSource::SockDiag ? "sock_diag" : "net/tcp");
        LinuxTcpTable table("/proc", source);
        const auto rows = childRows(table, child);
        ASSERT_TRUE(rows.has_value()) << "the child's three rows are not each in the table once";
        for (const TcpEntry& row : rows->all()) {
            EXPECT_NE(row.inode, 0U);
            inodesBySource.push_back(row.inode);
        }
        const auto owners = table.owners(rows->all());
        const auto childId = static_cast<ProcessId>(child.pid());
        EXPECT_EQ(owners, (std::vector<ProcessId>{childId, childId, childId}));
    }
    // The same three sockets from both sources.
    ASSERT_EQ(inodesBySource.size(), 6U);
    EXPECT_TRUE(std::equal(inodesBySource.begin(), inodesBySource.begin() + 3, inodesBySource.begin() + 3));
}

// Only the child's rows are asked for: another process's connection ending meanwhile would fail its
// check and make a walk that the test did not cause.
TEST(LinuxTcpTableLive, WalksOnlyForSocketsItHasNotSeen) {
    test::LoopbackChild child;
    const auto childId = static_cast<ProcessId>(child.pid());
    LinuxTcpTable table;
    const auto first = childRows(table, child);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(table.owners(first->all()), std::vector<ProcessId>(3, childId));
    EXPECT_EQ(table.walks(), 1U);
    EXPECT_EQ(table.owners(first->all()), std::vector<ProcessId>(3, childId));
    EXPECT_EQ(table.walks(), 1U) << "the same sockets again made a walk";

    child.connectAgain();
    const auto second = childRows(table, child, 1);
    ASSERT_TRUE(second.has_value());
    std::vector<TcpEntry> both = first->all();
    both.push_back(second->client);
    both.push_back(second->server);
    EXPECT_EQ(table.owners(both), std::vector<ProcessId>(5, childId));
    EXPECT_EQ(table.walks(), 2U);
    EXPECT_EQ(table.owners(both), std::vector<ProcessId>(5, childId));
    EXPECT_EQ(table.walks(), 2U);
}

TEST(LinuxTcpTableLive, SocketsHandedOnGoToTheirNewOwner) {
    test::LoopbackChild child;
    const auto childId = static_cast<ProcessId>(child.pid());
    LinuxTcpTable table;
    const auto rows = childRows(table, child);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(table.owners(rows->all()), std::vector<ProcessId>(3, childId));

    child.handOverAndEnd();
    const auto us = static_cast<ProcessId>(::getpid());
    EXPECT_EQ(table.owners(rows->all()), std::vector<ProcessId>(3, us));
    // The sockets live on, so a fresh snapshot shows the same rows.
    const auto again = childRows(table, child);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->all(), rows->all());
}

TEST(LinuxTcpTableLive, SocketsOfAnEndedOwnerHaveNone) {
    test::LoopbackChild child;
    const auto childId = static_cast<ProcessId>(child.pid());
    LinuxTcpTable table;
    const auto rows = childRows(table, child);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(table.owners(rows->all()), std::vector<ProcessId>(3, childId));

    child.kill();
    EXPECT_EQ(table.owners(rows->all()), std::vector<ProcessId>(3, 0));
}

// The local port of a socket.
std::uint16_t portOfSocket(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// A listener on [::] that takes IPv4 clients too, as servers and Java programs listen: the socket it
// accepts from 127.0.0.1 is an IPv6 one whose addresses read ::ffff:127.0.0.1.
TEST(LinuxTcpTableLive, AnIpv6SocketsIpv4ConnectionIsAnIpv4RowOfItsOwner) {
    const UniqueFd listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener) << "no IPv6 sockets here";
    const int off = 0;
    ASSERT_EQ(::setsockopt(listener.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    const std::uint16_t listeningPort = portOfSocket(listener.get());
    struct stat listenerStatus {};
    ASSERT_EQ(::fstat(listener.get(), &listenerStatus), 0);

    const UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(client);
    // Closed with a reset, so that no TIME_WAIT row outlives the test.
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    sockaddr_in listening{};
    listening.sin_family = AF_INET;
    listening.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening.sin_port = htons(listeningPort);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&listening), sizeof listening), 0);
    const std::uint16_t clientPort = portOfSocket(client.get());
    const UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    sockaddr_in6 acceptedEnd{};
    socklen_t size = sizeof acceptedEnd;
    ASSERT_EQ(::getsockname(accepted.get(), reinterpret_cast<sockaddr*>(&acceptedEnd), &size), 0);
    ASSERT_EQ(acceptedEnd.sin6_family, AF_INET6);
    ASSERT_TRUE(IN6_IS_ADDR_V4MAPPED(&acceptedEnd.sin6_addr));

    const auto us = static_cast<ProcessId>(::getpid());
    const auto loopback = addressOf(127, 0, 0, 1);
    for (const TcpSource source : {TcpSource::SockDiag, TcpSource::ProcFile}) {
        SCOPED_TRACE(source == TcpSource::SockDiag ? "sock_diag" : "net/tcp and net/tcp6");
        LinuxTcpTable table("/proc", source);
        const auto rows = table.snapshot();
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(table.source(), source);
        const auto server = onlyRow(*rows, TcpState::Established, listeningPort, loopback, clientPort);
        const auto connecting = onlyRow(*rows, TcpState::Established, clientPort, loopback, listeningPort);
        ASSERT_TRUE(server.has_value()) << "the accepted IPv6 socket's row is not in the table once";
        ASSERT_TRUE(connecting.has_value());
        EXPECT_NE(server->inode, 0U);
        EXPECT_EQ(table.owners({*server, *connecting}), (std::vector<ProcessId>{us, us}));
        // The listener's own row reads :: on both sides: an IPv6 socket's, whatever IPv4 clients it takes.
        const auto listener6 = std::find_if(rows->begin(), rows->end(), [&](const TcpEntry& row) {
            return row.inode == listenerStatus.st_ino;
        });
        ASSERT_NE(listener6, rows->end());
        EXPECT_EQ(listener6->family, AddressFamily::Ipv6);
        EXPECT_EQ(listener6->localAddress, IpAddress{});
        EXPECT_EQ(listener6->remoteAddress, IpAddress{});
    }
}

} // namespace
} // namespace qv
