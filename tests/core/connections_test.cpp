/*
 * Tests the connection monitor, which reads snapshots of a TCP table and turns them into raw rows
 * with owning processes and a text list. The file also tests the free functions that write
 * addresses, ports and state names. Fakes stand in for the table, whose owner map links socket
 * inodes to process ids, and for the processes, which map ids to executable images. A tick outside
 * a rebuild takes one queued snapshot and rebuilds only when its rows differ from the last good
 * ones, calling the yield callback as it goes. connectionsOf then gathers a program's connections
 * through the rows' owners under a flavour's rule for comparing paths.
 */
#include "connections/connection_list.h"
#include "support/fake_platform.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The address a.b.c.d as the table holds it: its four bytes first.
IpAddress address(unsigned a, unsigned b, unsigned c, unsigned d) {
    // The bytes after the fourth stay zero from the value-initialisation; IPv4 text reads only the
    // first four.
    IpAddress bytes{};
    bytes[0] = static_cast<unsigned char>(a);
    bytes[1] = static_cast<unsigned char>(b);
    bytes[2] = static_cast<unsigned char>(c);
    bytes[3] = static_cast<unsigned char>(d);
    return bytes;
}

// An IPv6 address from its eight 16-bit groups.
IpAddress ipv6(std::array<unsigned, 8> groups) {
    // Each group goes high byte first, so 0x2001 becomes 0x20 then 0x01, the order the text
    // functions read back.
    IpAddress bytes{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(groups[i]);
    }
    return bytes;
}

// ::1 is the local end of every IPv6 row; the next constant, 2001:db8::5, is their default remote
// end.
const IpAddress kLoopback6 = ipv6({0, 0, 0, 0, 0, 0, 0, 1});
const IpAddress kDocumentation6 = ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 5});

// A port as the table holds it: network byte order in the low 16 bits, so its bytes lie high first.
std::uint32_t port(unsigned number) {
    // The two upper bytes hold 0x7f rather than zero, so a reading that strayed past the low 16
    // bits would give a wrong port. For 443, memory holds 0x01, 0xBB, 0x7f, 0x7f whatever the
    // host's byte order.
    const unsigned char bytes[4] = {static_cast<unsigned char>(number >> 8),
                                    static_cast<unsigned char>(number), 0x7f, 0x7f};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

using enum TcpState;

TcpEntry entry(TcpState state, unsigned localPort, std::uint64_t inode, unsigned remotePort = 80,
               IpAddress remote = address(10, 0, 0, 5)) {
    TcpEntry row;
    row.state = state;
    row.localAddress = address(127, 0, 0, 1);
    row.localPort = port(localPort);
    row.remoteAddress = remote;
    row.remotePort = port(remotePort);
    row.inode = inode;
    return row;
}

// The same for an IPv6 socket on ::1.
TcpEntry entry6(TcpState state, unsigned localPort, std::uint64_t inode, unsigned remotePort = 443,
                IpAddress remote = kDocumentation6) {
    // Built from the IPv4 row, so only the family and local address change; the default remote is
    // written [2001:db8::5]:443.
    TcpEntry row = entry(state, localPort, inode, remotePort, remote);
    row.family = AddressFamily::Ipv6;
    row.localAddress = kLoopback6;
    return row;
}

class ConnectionMonitorTest : public testing::Test {
protected:
    // Inodes 1 and 2 belong to pid 100, 3 to pid 200, 4 to pid 4, and 9 to pid 999, which no fake
    // process has.
    ConnectionMonitorTest() {
        processes.add(100, "/usr/bin/firefox-esr");
        processes.add(200, "/usr/bin/ssh");
        processes.add(4, "/usr/sbin/sshd");
        table.owner = {{1, 100}, {2, 100}, {3, 200}, {4, 4}, {9, 999}};
    }

    test::FakeTcpTable table;
    test::FakeProcesses processes;
    PosixFlavour flavour;
    int yields = 0;
    // Declared after the fakes it uses, so they exist when it is built; its callback counts the
    // yields a rebuild makes.
    ConnectionMonitor monitor{table, processes, [this] { ++yields; }};
};

// Each tick's snapshot, whether it rebuilds the list, and the remote ends the list then shows.
TEST_F(ConnectionMonitorTest, TheListIsRebuiltWhenTheRowsChange) {
    // Both share local port 1000 and inode 1 and differ only in the remote end, so swapping them
    // changes the rows and nothing else.
    const TcpEntry dns = entry(Established, 1000, 1, 443, address(1, 1, 1, 1));
    const TcpEntry shell = entry(Established, 1000, 1, 4444, address(6, 6, 6, 6));
    struct Step {
        std::string what;
        std::optional<std::vector<TcpEntry>> snapshot;
        bool rebuilds;
        std::vector<std::string> remoteEnds;
    };
    // An empty table at the start matches the empty initial rows, so it does not rebuild. A failed
    // read (nullopt) neither rebuilds nor clears the list. The next equal snapshot compares with
    // the rows from before the failure, so it does not rebuild either. A change of state alone
    // counts. Given the IPv6 bytes in an IPv4 row, only the first four, 0x20, 0x01, 0x0d and 0xb8,
    // are written, as 32.1.13.184.
    const std::vector<Step> steps{
        {"an empty table at start", std::vector<TcpEntry>{}, false, {}},
        {"the first rows", std::vector<TcpEntry>{dns}, true, {"1.1.1.1:443"}},
        {"the same rows again", std::vector<TcpEntry>{dns}, false, {"1.1.1.1:443"}},
        {"one connection replaced by another", std::vector<TcpEntry>{shell}, true, {"6.6.6.6:4444"}},
        {"a table that cannot be read", std::nullopt, false, {"6.6.6.6:4444"}},
        {"the same rows after the failure", std::vector<TcpEntry>{shell}, false, {"6.6.6.6:4444"}},
        {"only the state changed",
         std::vector<TcpEntry>{entry(CloseWait, 1000, 1, 4444, address(6, 6, 6, 6))},
         true,
         {"6.6.6.6:4444"}},
        {"a connection opened",
         std::vector<TcpEntry>{entry(Established, 1001, 3),
                               entry(CloseWait, 1000, 1, 4444, address(6, 6, 6, 6))},
         true,
         {"10.0.0.5:80", "6.6.6.6:4444"}},
        {"an IPv6 connection opened",
         std::vector<TcpEntry>{entry(Established, 1001, 3), entry6(Established, 1002, 1)},
         true,
         {"10.0.0.5:80", "[2001:db8::5]:443"}},
        {"the same bytes as an IPv4 row",
         std::vector<TcpEntry>{entry(Established, 1001, 3),
                               entry(Established, 1002, 1, 443, kDocumentation6)},
         true,
         {"10.0.0.5:80", "32.1.13.184:443"}},
        {"the last connections closed", std::vector<TcpEntry>{}, true, {}},
        {"still none", std::vector<TcpEntry>{}, false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // One snapshot per step; after the tick the list is read back as remote-end text.
        table.queued = {step.snapshot};
        EXPECT_EQ(monitor.tick(), step.rebuilds);
        std::vector<std::string> remoteEnds;
        for (const ConnectionListRow& row : monitor.list()) {
            remoteEnds.push_back(endText(row.family, row.remoteAddress, row.remotePort));
        }
        EXPECT_EQ(remoteEnds, step.remoteEnds);
    }
    // Every tick took a snapshot, the failed read included.
    EXPECT_EQ(table.snapshots, static_cast<int>(steps.size()));
}

// 2500 rows with local ports 10000 to 12499, so the last row index is 2499 and the last list row
// shows 12499.
TEST_F(ConnectionMonitorTest, EveryRowIsLoadedWithoutACap) {
    std::vector<TcpEntry> many;
    for (unsigned i = 0; i < 2500; ++i) {
        many.push_back(entry(Established, 10000 + i, 1));
    }
    table.queued = {many};
    monitor.tick();
    EXPECT_EQ(monitor.rows().lastRowIndex(), 2499);
    ASSERT_EQ(monitor.list().size(), 2500u);
    EXPECT_EQ(monitor.list().back().localPort, "12499");
}

// rows() keeps the table's order and every state, listening included, with fields as the table
// holds them; list() below is the text form.
TEST_F(ConnectionMonitorTest, RowsCarryTheirOwnersAndTheTablesFields) {
    table.queued = {std::vector<TcpEntry>{entry(Listening, 80, 1, 0, IpAddress{}),
                                          entry(Established, 1000, 1), entry(Established, 1001, 2),
                                          entry(Established, 22, 4), entry(Established, 3000, 9),
                                          entry(CloseWait, 3001, 0), entry6(Established, 1002, 2)}};
    monitor.tick();
    const std::vector<ConnectionRow>& rows = monitor.rows().connectionRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].processId, 100u) << "listening";
    EXPECT_EQ(rows[0].tcpState, Listening);
    EXPECT_EQ(rows[1].processId, 100u);
    EXPECT_EQ(rows[2].processId, 100u) << "every connection of the process";
    EXPECT_EQ(rows[3].processId, 4u) << "low ids are owners like any other";
    ASSERT_NE(monitor.rows().imageOf(4), nullptr);
    EXPECT_EQ(monitor.rows().imageOf(4)->path, "/usr/sbin/sshd");
    EXPECT_EQ(rows[4].processId, 999u);
    EXPECT_EQ(monitor.rows().imageOf(999), nullptr) << "not among the processes";
    EXPECT_EQ(rows[5].processId, 0u) << "inode 0 has no owner";
    EXPECT_EQ(rows[1].localPort, port(1000)) << "kept as the table holds it";
    EXPECT_EQ(rows[1].remoteAddress, address(10, 0, 0, 5));
    EXPECT_EQ(rows[1].family, AddressFamily::Ipv4);
    EXPECT_EQ(rows[6].processId, 100u);
    EXPECT_EQ(rows[6].family, AddressFamily::Ipv6);
    EXPECT_EQ(rows[6].localAddress, kLoopback6);
    EXPECT_EQ(rows[6].remoteAddress, kDocumentation6);
}

// The second load repeats the first row, but process 100 is gone by then. The row's owner is
// therefore looked up anew and found missing, not carried over from the first load.
TEST_F(ConnectionMonitorTest, AnOwnerIsNotLeftFromThePreviousLoad) {
    table.queued = {std::vector<TcpEntry>{entry(Established, 1000, 1)},
                    std::vector<TcpEntry>{entry(Established, 1000, 1), entry(Established, 1001, 3)}};
    monitor.tick();
    ASSERT_TRUE(monitor.list()[0].owner);
    ASSERT_EQ(monitor.list()[0].owner->path, "/usr/bin/firefox-esr");
    processes.remove(100); // ended, or can no longer be opened
    monitor.tick();
    EXPECT_EQ(monitor.rows().imageOf(100), nullptr);
    EXPECT_FALSE(monitor.list()[0].owner);
    ASSERT_TRUE(monitor.list()[1].owner);
    EXPECT_EQ(monitor.list()[1].owner->path, "/usr/bin/ssh");
}

// Of the eight rows, the IPv4 and IPv6 listening ones are left out, leaving six in table order.
// State 13 lies past DELETE_TCB at 12, so it has an empty name.
TEST_F(ConnectionMonitorTest, TheListShowsEveryConnectionButTheListeningOnesInOrder) {
    table.queued = {std::vector<TcpEntry>{
        entry(Established, 443, 3, 51000, address(192, 168, 0, 1)), entry(Listening, 22, 4),
        entry(Closed, 65535, 1, 1234, address(0, 0, 0, 0)), entry(DeleteTcb, 0, 2),
        entry(static_cast<TcpState>(13), 7, 2), entry6(Established, 8080, 3),
        entry6(Closed, 8081, 3, 9, IpAddress{}), entry6(Listening, 8082, 3, 0, IpAddress{})}};
    monitor.tick();
    ASSERT_EQ(monitor.list().size(), 6u);
    const ConnectionListRow& first = monitor.list()[0];
    EXPECT_EQ((std::vector<std::string>{first.localPort, first.remoteAddress, first.remotePort,
                                        first.protocol, first.stateName}),
              (std::vector<std::string>{"443", "192.168.0.1", "51000", "TCP", "ESTABLISHED"}));
    ASSERT_TRUE(first.owner);
    EXPECT_EQ(first.owner->path, "/usr/bin/ssh");
    // Closed towards 0.0.0.0: port "0" whatever the field says; 65535 unsigned.
    EXPECT_EQ(monitor.list()[1].localPort, "65535");
    EXPECT_EQ(monitor.list()[1].remoteAddress, "0.0.0.0");
    EXPECT_EQ(monitor.list()[1].remotePort, "0");
    EXPECT_EQ(monitor.list()[1].stateName, "CLOSED");
    EXPECT_EQ(monitor.list()[2].localPort, "0");
    EXPECT_EQ(monitor.list()[2].stateName, "DELETE_TCB");
    EXPECT_EQ(monitor.list()[3].stateName, "") << "a number beyond the table";
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(monitor.list()[i].family, AddressFamily::Ipv4);
    }
    // Its remote comes from entry6's default; the address and port come as separate texts, without
    // brackets.
    const ConnectionListRow& ipv6Row = monitor.list()[4];
    EXPECT_EQ(ipv6Row.family, AddressFamily::Ipv6);
    EXPECT_EQ((std::vector<std::string>{ipv6Row.localPort, ipv6Row.remoteAddress, ipv6Row.remotePort}),
              (std::vector<std::string>{"8080", "2001:db8::5", "443"}));
    // Towards ::, as towards 0.0.0.0.
    EXPECT_EQ(monitor.list()[5].remoteAddress, "::");
    EXPECT_EQ(monitor.list()[5].remotePort, "0");
}

// With only listening rows the list is empty, and so are the connections of pid 4's program, even
// though inode 4 is its own.
TEST_F(ConnectionMonitorTest, AllListeningGivesAnEmptyList) {
    table.queued = {std::vector<TcpEntry>{entry(Listening, 22, 4), entry(Listening, 80, 1)}};
    monitor.tick();
    EXPECT_TRUE(monitor.list().empty());
    EXPECT_TRUE(monitor.connectionsOf(*processes.image(4), flavour).empty());
}

// The second monitor's yield callback ticks that same monitor again. The inner ticks must neither
// take a snapshot nor rebuild, so only the first queued snapshot, two rows, is used and the second
// is never taken.
TEST_F(ConnectionMonitorTest, ATickDuringARebuildTakesNoSnapshotAndStartsNoRebuild) {
    table.queued = {std::vector<TcpEntry>{entry(Established, 1000, 1), entry(Established, 1001, 2)},
                    std::vector<TcpEntry>{entry(Established, 1000, 1)}};
    int nested = 0;
    // Null until the monitor exists; the callback runs only inside tick, by which time it points
    // at reentrant.
    ConnectionMonitor* self = nullptr;
    ConnectionMonitor reentrant(table, processes, [&] {
        ++nested;
        self->tick();
    });
    self = &reentrant;
    reentrant.tick();
    EXPECT_GT(nested, 0);
    EXPECT_EQ(table.snapshots, 1) << "the ticks inside the rebuild took none";
    EXPECT_EQ(reentrant.list().size(), 2u);
    EXPECT_FALSE(reentrant.rebuilding());
}

TEST_F(ConnectionMonitorTest, ARebuildLetsEventsRunAtLeastOncePerRow) {
    // However long the table, the window keeps answering while the list is made.
    std::vector<TcpEntry> rows;
    // 200 rows, so the yield count must reach at least 200.
    for (unsigned i = 0; i < 200; ++i) {
        rows.push_back(entry(Established, 1000 + i, 1));
    }
    table.queued = {rows};
    monitor.tick();
    EXPECT_EQ(monitor.list().size(), rows.size());
    EXPECT_GE(yields, static_cast<int>(rows.size()));
}

// Inode 1 maps to pid 100 and 2 to its second process 101, 3 to the copy under Downloads, and 4 to
// pid 400. Inodes 5 and 6 map to the two processes rooted at /proc/500/root, and 7 to pid 999. By
// the cases below, a row belongs to a program only when its owner has the same path and the same
// root.
TEST_F(ConnectionMonitorTest, AProgramsConnectionsAreThoseOfEveryProcessRunningItsExecutable) {
    processes.add(101, "/usr/bin/firefox-esr"); // a second process of the browser
    processes.add(300, "/home/user/Downloads/firefox-esr");
    processes.add(400, "/usr/bin/python3");
    processes.add(500, "/usr/bin/python3", "/proc/500/root"); // in a container
    processes.add(501, "/usr/bin/python3", "/proc/500/root"); // in the same one
    processes.add(600, "/opt/tools/unknown");
    table.owner = {{1, 100}, {2, 101}, {3, 300}, {4, 400}, {5, 500}, {6, 501}, {7, 999}};
    table.queued = {std::vector<TcpEntry>{
        entry(Established, 1001, 1, 443, address(93, 184, 216, 34)), entry(Established, 1002, 2),
        entry(Closed, 1003, 1, 9, address(0, 0, 0, 0)), entry(Established, 3001, 3),
        entry(Established, 4001, 4), entry(Established, 5001, 5), entry(Established, 5002, 6),
        entry(Established, 7001, 7), entry(CloseWait, 7002, 0), entry(Listening, 1004, 1),
        entry6(Established, 1005, 2), entry6(TimeWait, 1006, 0), entry6(Closed, 1007, 1, 9, IpAddress{})}};
    ASSERT_TRUE(monitor.tick());

    struct Case {
        std::string what;
        ProcessImage program;
        std::vector<std::string> localPorts;
    };
    // The browser gets 1001, 1002, 1003, 1005 and 1007: every row of inodes 1 and 2 in both
    // families, without the listening 1004.
    const std::vector<Case> cases{
        {"the browser, both of its processes",
         *processes.image(100),
         {"1001", "1002", "1003", "1005", "1007"}},
        {"a copy of the same name elsewhere", *processes.image(300), {"3001"}},
        {"our python3, not the container's", *processes.image(400), {"4001"}},
        {"the container's python3, both of its processes", *processes.image(501), {"5001", "5002"}},
        // Rows whose owner cannot be looked into are listed without one and belong to no program.
        {"a program named unknown", *processes.image(600), {}},
        {"another letter case of the path",
         ProcessImage{"FIREFOX-ESR", "/usr/bin/FIREFOX-ESR", "", "", ""},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> localPorts;
        for (const ProgramConnection& connection : monitor.connectionsOf(c.program, flavour)) {
            localPorts.push_back(connection.localPort);
        }
        EXPECT_EQ(localPorts, c.localPorts);
    }
    // Each ProgramConnection is protocol, local port, remote end and state; closed rows towards
    // the all-zero address show port 0.
    EXPECT_EQ(monitor.connectionsOf(*processes.image(100), flavour),
              (std::vector<ProgramConnection>{{"TCP", "1001", "93.184.216.34:443", "ESTABLISHED"},
                                              {"TCP", "1002", "10.0.0.5:80", "ESTABLISHED"},
                                              {"TCP", "1003", "0.0.0.0:0", "CLOSED"},
                                              {"TCP", "1005", "[2001:db8::5]:443", "ESTABLISHED"},
                                              {"TCP", "1007", "[::]:0", "CLOSED"}}));
    // list() skips the listening 1004, so index 7 is the 7001 row of pid 999 and index 8 the 7002
    // row with inode 0.
    EXPECT_FALSE(monitor.list()[7].owner) << "its process is not among the processes";
    EXPECT_FALSE(monitor.list()[8].owner) << "inode 0 has no owner";
}

// The path is the program under the flavour's rule: on Windows, letter case does not tell paths apart.
TEST_F(ConnectionMonitorTest, ThePathsAreComparedByTheFlavoursRule) {
    // Inode 8 goes to pid 700, whose path is upper case. The clicked image differs only in letter
    // case, so the Windows flavour finds its one row and the POSIX flavour none.
    processes.add(700, "C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE");
    table.owner[8] = 700;
    table.queued = {std::vector<TcpEntry>{entry(Established, 8001, 8)}};
    monitor.tick();
    ProcessImage clicked = *processes.image(700);
    clicked.path = "c:\\program files\\mozilla firefox\\firefox.exe";
    EXPECT_EQ(monitor.connectionsOf(clicked, WindowsFlavour("C:\\WINDOWS\\")).size(), 1u);
    EXPECT_TRUE(monitor.connectionsOf(clicked, flavour).empty());
}

// dottedIp writes the four bytes in order. hostPort reads the two low bytes high first, checked at
// each edge from 0 to 65535.
TEST(ConnectionTexts, AddressesPortsAndStateNames) {
    EXPECT_EQ(dottedIp(address(192, 168, 0, 1)), "192.168.0.1");
    EXPECT_EQ(dottedIp(address(255, 0, 10, 7)), "255.0.10.7");
    EXPECT_EQ(addressText(AddressFamily::Ipv4, address(0, 0, 0, 0)), "0.0.0.0");
    const struct { unsigned number; } ports[] = {{0}, {1}, {80}, {443}, {32768}, {65535}};
    for (const auto& p : ports) {
        EXPECT_EQ(hostPort(port(p.number)), p.number);
    }
    unsigned char https[4] = {0x01, 0xBB, 0xff, 0xff};
    std::uint32_t field = 0;
    std::memcpy(&field, https, 4);
    EXPECT_EQ(hostPort(field), 443u) << "the two low bytes 0x01 0xBB, whatever the high ones hold";

    // Thirteen names for states 0 to 12. Any number past 12, up to the largest uint32, must give
    // an empty name rather than read past the table.
    const char* names[] = {"UNKNOWN",     "CLOSED",    "LISTENING", "SYN_SENT",   "SYN_RCVD",
                           "ESTABLISHED", "FIN_WAIT1", "FIN_WAIT2", "CLOSE_WAIT", "CLOSING",
                           "LAST_ACK",    "TIME_WAIT", "DELETE_TCB"};
    // By the numbers the table gives the states.
    for (std::uint32_t number = 0; number <= 12; ++number) {
        EXPECT_EQ(tcpStateName(static_cast<TcpState>(number)), names[number]) << number;
    }
    for (const std::uint32_t beyond : {13U, 0xFFFFFFFFU}) {
        EXPECT_EQ(tcpStateName(static_cast<TcpState>(beyond)), "") << beyond;
    }
}

// The short form of RFC 5952, as inet_ntop writes it.
TEST(ConnectionTexts, Ipv6AddressesInTheirShortForm) {
    // Each case goes through both ipv6Text and addressText with the IPv6 family, and the two must
    // agree.
    const std::vector<std::pair<std::array<unsigned, 8>, std::string>> cases{
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{0, 0, 0, 0, 0, 0, 0, 2}, "::2"},
        {{0xfe80, 0, 0, 0, 0, 0, 0, 0}, "fe80::"},
        {{0x2001, 0x0db8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"}, // no leading zeros
        {{0x2001, 0xDB8, 0xABCD, 0xEF, 1, 2, 3, 4}, "2001:db8:abcd:ef:1:2:3:4"},
        {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},    // the first of equal runs
        {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},            // the longest run
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0, 0, 1, 0, 0, 0, 0, 0}, "0:0:1::"},
        {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        // An IPv4 address at the end of a mapped or an old compatible address is written dotted; not
        // in the other forms that carry one.
        {{0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}, "::ffff:127.0.0.1"},
        {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "::ffff:0.0.0.0"},
        {{0, 0, 0, 0, 0, 0, 0xc000, 0x0201}, "::192.0.2.1"},
        {{0, 0, 0, 0, 0xffff, 0, 0x7f00, 1}, "::ffff:0:7f00:1"},
        {{0x64, 0xff9b, 0, 0, 0, 0, 0x7f00, 1}, "64:ff9b::7f00:1"},
    };
    for (const auto& [groups, text] : cases) {
        EXPECT_EQ(ipv6Text(ipv6(groups)), text);
        EXPECT_EQ(addressText(AddressFamily::Ipv6, ipv6(groups)), text);
    }
    // endText brackets an IPv6 address before the port's colon, so that colon cannot be mistaken
    // for one of the address's; IPv4 needs no brackets.
    EXPECT_EQ(endText(AddressFamily::Ipv6, "::1", "8080"), "[::1]:8080");
    EXPECT_EQ(endText(AddressFamily::Ipv4, "127.0.0.1", "8080"), "127.0.0.1:8080");
}

} // namespace
} // namespace qv
