#include "platform/linux/tcp6_rows.h"
#include "tcp_test_rows.h"

#include <optional>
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

// Which IPv6 sockets' rows are IPv4 connections, and the addresses they then have; the others stay
// IPv6 rows as the kernel gave them.
TEST(TableRowOf, OnlyMappedAddressesMakeAnIpv4Row) {
    struct Case {
        std::string local;
        std::string remote;
        std::optional<std::pair<IpAddress, IpAddress>> ipv4;
    };
    const auto loopback = addressOf(127, 0, 0, 1);
    const auto any = addressOf(0, 0, 0, 0);
    const std::vector<Case> cases{
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", std::pair{loopback, loopback}},
        {"::ffff:192.168.1.20", "::ffff:172.217.28.46",
         std::pair{addressOf(192, 168, 1, 20), addressOf(172, 217, 28, 46)}},
        // A listener bound to a mapped address, and a socket not connected yet.
        {"::ffff:127.0.0.1", "::", std::pair{loopback, any}},
        {"::", "::ffff:10.0.0.2", std::pair{any, addressOf(10, 0, 0, 2)}},
        {"::ffff:0.0.0.0", "::ffff:0.0.0.0", std::pair{any, any}},
        // IPv6 sockets' own connections, and a listener on [::], whatever IPv4 clients it takes.
        {"::", "::", std::nullopt},
        {"::1", "::1", std::nullopt},
        {"2001:db8::1", "2001:db8::2", std::nullopt},
        {"::ffff:127.0.0.1", "::1", std::nullopt},
        {"2001:db8::1", "::ffff:127.0.0.1", std::nullopt},
        // Addresses that merely carry an IPv4 address somewhere are no mapped ones.
        {"::127.0.0.1", "::127.0.0.1", std::nullopt},               // the old IPv4-compatible form
        {"64:ff9b::7f00:1", "64:ff9b::7f00:1", std::nullopt},       // NAT64
        {"::ffff:0:127.0.0.1", "::ffff:0:127.0.0.1", std::nullopt}, // IPv4-translated
        {"ffff::ffff:127.0.0.1", "::ffff:127.0.0.1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local + " " + c.remote);
        const TcpEntry row = ipv6Row(TcpState::Established, ipv6Of(c.local), portOf(8080), ipv6Of(c.remote),
                                     portOf(51000), 4711);
        const TcpEntry expected = c.ipv4 ? ipv4Row(TcpState::Established, c.ipv4->first, portOf(8080),
                                                   c.ipv4->second, portOf(51000), 4711)
                                         : row;
        EXPECT_EQ(tableRowOf(row), expected);
    }
    // An IPv4 socket's row is left alone, even where its bytes would read as a mapped address.
    const TcpEntry ipv4 = ipv4Row(TcpState::Established, ipv6Of("::ffff:127.0.0.1"), portOf(80),
                                  addressOf(10, 0, 0, 1), portOf(51000), 4712);
    EXPECT_EQ(tableRowOf(ipv4), ipv4);
}

TEST(TableRowOf, TheIpv6RowsFollowTheTablesRowsInTheirOrder) {
    const std::vector<TcpEntry> rows{
        ipv6Row(TcpState::Listening, ipv6Of("::"), portOf(22), ipv6Of("::"), 0, 10),
        ipv6Row(TcpState::Established, ipv6Of("::ffff:127.0.0.1"), portOf(22), ipv6Of("::ffff:127.0.0.1"),
                portOf(40000), 11),
        ipv6Row(TcpState::Established, ipv6Of("::1"), portOf(22), ipv6Of("::1"), portOf(40001), 12),
        ipv6Row(TcpState::TimeWait, ipv6Of("::ffff:127.0.0.1"), portOf(22), ipv6Of("::ffff:127.0.0.1"),
                portOf(40002), 0),
    };
    const TcpEntry ipv4 = ipv4Row(TcpState::Established, addressOf(10, 0, 0, 1), portOf(443),
                                  addressOf(10, 0, 0, 2), portOf(40003), 13);
    std::vector<TcpEntry> listed{ipv4};
    appendIpv6Rows(rows, listed);
    const auto loopback = addressOf(127, 0, 0, 1);
    EXPECT_EQ(listed, (std::vector<TcpEntry>{
                          ipv4,
                          rows[0],
                          ipv4Row(TcpState::Established, loopback, portOf(22), loopback, portOf(40000), 11),
                          rows[2],
                          ipv4Row(TcpState::TimeWait, loopback, portOf(22), loopback, portOf(40002), 0),
                      }));
}

} // namespace
} // namespace qv
