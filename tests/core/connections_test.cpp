#include "connections/connection_list.h"
#include "support/fake_platform.h"

#include <cstring>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The address a.b.c.d as its four bytes lie in memory.
std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A port as the table holds it: network byte order in the low 16 bits, so its bytes lie high first.
std::uint32_t port(unsigned number) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(number >> 8),
                                    static_cast<unsigned char>(number), 0x7f, 0x7f};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

TcpEntry entry(std::uint32_t state, unsigned localPort, std::uint64_t inode, unsigned remotePort = 80,
               std::uint32_t remote = address(10, 0, 0, 5)) {
    return TcpEntry{state, address(127, 0, 0, 1), port(localPort), remote, port(remotePort), inode};
}

class ConnectionMonitorTest : public testing::Test {
protected:
    ConnectionMonitorTest() {
        processes.add(100, "/usr/bin/firefox-esr");
        processes.add(200, "/usr/bin/ssh");
        processes.add(4, "/usr/sbin/sshd");
        table.owner = {{1, 100}, {2, 100}, {3, 200}, {4, 4}, {9, 999}};
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const ConnectionListRow& row : monitor.list()) {
            result.push_back(row.processName + " " + row.localPort);
        }
        return result;
    }

    test::FakeTcpTable table;
    test::FakeProcesses processes;
    int yields = 0;
    ConnectionMonitor monitor{table, processes, [this] { ++yields; }};
};

TEST_F(ConnectionMonitorTest, OnlyAChangeInTheNumberOfRowsRebuildsTheList) {
    table.queued = {std::vector<TcpEntry>{entry(5, 1000, 1), entry(5, 1001, 2), entry(5, 1002, 3)},
                    std::vector<TcpEntry>{}, // empty: nothing remembered changes
                    std::nullopt,            // the table cannot be read
                    std::vector<TcpEntry>{entry(5, 2000, 1), entry(5, 2001, 2), entry(5, 2002, 3)},
                    std::vector<TcpEntry>{entry(5, 1000, 1), entry(5, 1001, 2)}};
    const std::vector<std::string> first{"firefox-esr 1000", "firefox-esr 1001", "ssh 1002"};
    monitor.tick();
    EXPECT_EQ(names(), first);
    monitor.tick();
    monitor.tick();
    monitor.tick(); // three rows again, other connections: no rebuild
    EXPECT_EQ(names(), first);
    EXPECT_EQ(monitor.rows().lastRowCount(), 3u);
    monitor.tick();
    EXPECT_EQ(names(), (std::vector<std::string>{"firefox-esr 1000", "firefox-esr 1001"}));
}

TEST_F(ConnectionMonitorTest, EveryRowIsLoadedWithoutACap) {
    std::vector<TcpEntry> many;
    for (unsigned i = 0; i < 2500; ++i) {
        many.push_back(entry(5, 10000 + i, 1));
    }
    table.queued = {many};
    monitor.tick();
    EXPECT_EQ(monitor.rows().lastRowIndex(), 2499);
    ASSERT_EQ(monitor.list().size(), 2500u);
    EXPECT_EQ(monitor.list().back().localPort, "12499");
}

TEST_F(ConnectionMonitorTest, RowsCarryOwnersNamesAndPathsButListeningRowsNoPath) {
    table.queued = {std::vector<TcpEntry>{entry(2, 80, 1, 0, 0), entry(5, 1000, 1), entry(5, 1001, 2),
                                          entry(5, 22, 4), entry(5, 3000, 9), entry(8, 3001, 0)}};
    monitor.tick();
    const std::vector<ConnectionRow>& rows = monitor.rows().connectionRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].exePath, "") << "listening";
    EXPECT_EQ(rows[0].processName, "firefox-esr");
    EXPECT_EQ(rows[0].tcpState, "2");
    EXPECT_EQ(rows[1].exePath, "/usr/bin/firefox-esr");
    EXPECT_EQ(rows[2].exePath, "/usr/bin/firefox-esr") << "every connection of the process";
    EXPECT_EQ(rows[3].processId, 4u) << "low ids are owners like any other";
    EXPECT_EQ(rows[3].processName, "sshd");
    EXPECT_EQ(rows[4].processId, 999u);
    EXPECT_EQ(rows[4].processName, "") << "not among the processes";
    EXPECT_EQ(rows[5].processId, 0u) << "inode 0 has no owner";
    EXPECT_EQ(rows[1].localPort, port(1000)) << "kept as the table holds it";
    EXPECT_EQ(rows[1].remoteAddress, address(10, 0, 0, 5));
}

TEST_F(ConnectionMonitorTest, APathIsNotLeftFromThePreviousLoad) {
    table.queued = {std::vector<TcpEntry>{entry(5, 1000, 1)},
                    std::vector<TcpEntry>{entry(5, 1000, 1), entry(5, 1001, 3)}};
    monitor.tick();
    ASSERT_EQ(monitor.rows().connectionRows()[0].exePath, "/usr/bin/firefox-esr");
    processes.remove(100); // ended, or can no longer be opened
    monitor.tick();
    EXPECT_EQ(monitor.rows().connectionRows()[0].exePath, "");
    EXPECT_EQ(monitor.list()[0].processName, "Unknown");
    EXPECT_EQ(monitor.list()[0].path, "Path Unknown");
    EXPECT_EQ(monitor.list()[1].path, "/usr/bin/ssh");
}

TEST_F(ConnectionMonitorTest, TheListShowsEveryConnectionButTheListeningOnesInOrder) {
    table.queued = {std::vector<TcpEntry>{entry(5, 443, 3, 51000, address(192, 168, 0, 1)), entry(2, 22, 4),
                                          entry(1, 65535, 1, 1234, address(0, 0, 0, 0)), entry(12, 0, 2),
                                          entry(13, 7, 2)}};
    monitor.tick();
    ASSERT_EQ(monitor.list().size(), 4u);
    const ConnectionListRow& first = monitor.list()[0];
    EXPECT_EQ(first, (ConnectionListRow{"ssh", "200", "127.0.0.1", "443", "192.168.0.1", "51000", "TCP",
                                        "ESTABLISHED", "/usr/bin/ssh"}));
    // Closed towards 0.0.0.0: port "0" whatever the field says; 65535 unsigned.
    EXPECT_EQ(monitor.list()[1].localPort, "65535");
    EXPECT_EQ(monitor.list()[1].remoteAddress, "0.0.0.0");
    EXPECT_EQ(monitor.list()[1].remotePort, "0");
    EXPECT_EQ(monitor.list()[1].stateName, "CLOSED");
    EXPECT_EQ(monitor.list()[2].localPort, "0");
    EXPECT_EQ(monitor.list()[2].stateName, "DELETE_TCB");
    EXPECT_EQ(monitor.list()[3].stateName, "") << "a number beyond the table";
}

TEST_F(ConnectionMonitorTest, AllListeningGivesAnEmptyList) {
    table.queued = {std::vector<TcpEntry>{entry(2, 22, 4), entry(2, 80, 1)}};
    monitor.tick();
    EXPECT_TRUE(monitor.list().empty());
    EXPECT_TRUE(monitor.showconnections("sshd").empty());
}

TEST_F(ConnectionMonitorTest, ATickDuringARebuildTakesNoSnapshotAndStartsNoRebuild) {
    table.queued = {std::vector<TcpEntry>{entry(5, 1000, 1), entry(5, 1001, 2)},
                    std::vector<TcpEntry>{entry(5, 1000, 1)}};
    int nested = 0;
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

TEST_F(ConnectionMonitorTest, ARebuildLetsEventsRunBetweenItsSteps) {
    table.queued = {std::vector<TcpEntry>{entry(5, 1000, 1), entry(2, 22, 4), entry(5, 1001, 2)}};
    monitor.tick();
    // A yield per loaded row, after loading, after the paths, per listed row, and two at the end.
    EXPECT_EQ(yields, 3 + 1 + 1 + 1 + 2 + 2);
}

TEST_F(ConnectionMonitorTest, AProgramsConnectionsAreTheListsRowsOfItsNameWithoutRegardToCase) {
    processes.add(101, "/usr/lib/firefox-esr/FIREFOX-ESR");
    table.owner[5] = 101;
    table.queued = {std::vector<TcpEntry>{entry(5, 1000, 1, 443, address(93, 184, 216, 34)),
                                          entry(5, 1001, 3), entry(5, 1002, 5),
                                          entry(1, 1003, 2, 9, address(0, 0, 0, 0)), entry(5, 1004, 0)}};
    monitor.tick();
    const std::vector<ProgramConnection> firefox = monitor.showconnections("Firefox-ESR");
    EXPECT_EQ(firefox, (std::vector<ProgramConnection>{{"TCP", "1000", "93.184.216.34:443", "ESTABLISHED"},
                                                       {"TCP", "1002", "10.0.0.5:80", "ESTABLISHED"},
                                                       {"TCP", "1003", "0.0.0.0:0", "CLOSED"}}));
    EXPECT_EQ(monitor.showconnections("UNKNOWN").size(), 1u) << "rows without an owner";
    EXPECT_TRUE(monitor.showconnections("firefox").empty()) << "whole names only";
}

TEST(ConnectionTexts, AddressesPortsAndStateNames) {
    EXPECT_EQ(dottedIp(address(192, 168, 0, 1)), "192.168.0.1");
    EXPECT_EQ(dottedIp(address(255, 0, 10, 7)), "255.0.10.7");
    const struct { unsigned number; } ports[] = {{0}, {1}, {80}, {443}, {32768}, {65535}};
    for (const auto& p : ports) {
        EXPECT_EQ(hostPort(port(p.number)), p.number);
    }
    unsigned char https[4] = {0x01, 0xBB, 0xff, 0xff};
    std::uint32_t field = 0;
    std::memcpy(&field, https, 4);
    EXPECT_EQ(hostPort(field), 443u) << "the two low bytes 0x01 0xBB, whatever the high ones hold";

    const char* names[] = {"UNKNOWN",     "CLOSED",    "LISTENING", "SYN_SENT",   "SYN_RCVD",
                           "ESTABLISHED", "FIN_WAIT1", "FIN_WAIT2", "CLOSE_WAIT", "CLOSING",
                           "LAST_ACK",    "TIME_WAIT", "DELETE_TCB"};
    for (int state = 0; state <= 12; ++state) {
        EXPECT_EQ(tcpStateName(std::to_string(state)), names[state]);
    }
    for (const char* other : {"13", "", "05", " 5", "-1"}) {
        EXPECT_EQ(tcpStateName(other), "") << other;
    }
}

} // namespace
} // namespace qv
