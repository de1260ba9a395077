#include "connections/connection_list.h"
#include "support/fake_platform.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

using enum TcpState;

TcpEntry entry(TcpState state, unsigned localPort, std::uint64_t inode, unsigned remotePort = 80,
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
    PosixFlavour flavour;
    int yields = 0;
    ConnectionMonitor monitor{table, processes, [this] { ++yields; }};
};

// Each tick's snapshot, whether it rebuilds the list, and the remote ends the list then shows.
TEST_F(ConnectionMonitorTest, TheListIsRebuiltWhenTheRowsChange) {
    const TcpEntry dns = entry(Established, 1000, 1, 443, address(1, 1, 1, 1));
    const TcpEntry shell = entry(Established, 1000, 1, 4444, address(6, 6, 6, 6));
    struct Step {
        std::string what;
        std::optional<std::vector<TcpEntry>> snapshot;
        bool rebuilds;
        std::vector<std::string> remoteEnds;
    };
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
        {"the last connections closed", std::vector<TcpEntry>{}, true, {}},
        {"still none", std::vector<TcpEntry>{}, false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        table.queued = {step.snapshot};
        EXPECT_EQ(monitor.tick(), step.rebuilds);
        std::vector<std::string> remoteEnds;
        for (const ConnectionListRow& row : monitor.list()) {
            remoteEnds.push_back(row.remoteAddress + ":" + row.remotePort);
        }
        EXPECT_EQ(remoteEnds, step.remoteEnds);
    }
    EXPECT_EQ(table.snapshots, static_cast<int>(steps.size()));
}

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

TEST_F(ConnectionMonitorTest, RowsCarryOwnersNamesAndPathsButListeningRowsNoPath) {
    table.queued = {std::vector<TcpEntry>{entry(Listening, 80, 1, 0, 0), entry(Established, 1000, 1),
                                          entry(Established, 1001, 2), entry(Established, 22, 4),
                                          entry(Established, 3000, 9), entry(CloseWait, 3001, 0)}};
    monitor.tick();
    const std::vector<ConnectionRow>& rows = monitor.rows().connectionRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].exePath, "") << "listening";
    EXPECT_EQ(rows[0].processName, "firefox-esr");
    EXPECT_EQ(rows[0].tcpState, Listening);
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
    table.queued = {std::vector<TcpEntry>{entry(Established, 1000, 1)},
                    std::vector<TcpEntry>{entry(Established, 1000, 1), entry(Established, 1001, 3)}};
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
    table.queued = {std::vector<TcpEntry>{entry(Established, 443, 3, 51000, address(192, 168, 0, 1)),
                                          entry(Listening, 22, 4),
                                          entry(Closed, 65535, 1, 1234, address(0, 0, 0, 0)),
                                          entry(DeleteTcb, 0, 2), entry(static_cast<TcpState>(13), 7, 2)}};
    monitor.tick();
    ASSERT_EQ(monitor.list().size(), 4u);
    const ConnectionListRow& first = monitor.list()[0];
    EXPECT_EQ((std::vector<std::string>{first.processName, first.processId, first.localAddress,
                                        first.localPort, first.remoteAddress, first.remotePort,
                                        first.protocol, first.stateName, first.path}),
              (std::vector<std::string>{"ssh", "200", "127.0.0.1", "443", "192.168.0.1", "51000", "TCP",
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
    table.queued = {std::vector<TcpEntry>{entry(Listening, 22, 4), entry(Listening, 80, 1)}};
    monitor.tick();
    EXPECT_TRUE(monitor.list().empty());
    EXPECT_TRUE(monitor.connectionsOf(*processes.image(4), flavour).empty());
}

TEST_F(ConnectionMonitorTest, ATickDuringARebuildTakesNoSnapshotAndStartsNoRebuild) {
    table.queued = {std::vector<TcpEntry>{entry(Established, 1000, 1), entry(Established, 1001, 2)},
                    std::vector<TcpEntry>{entry(Established, 1000, 1)}};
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

TEST_F(ConnectionMonitorTest, ARebuildLetsEventsRunAtLeastOncePerRow) {
    // However long the table, the window keeps answering while the list is made.
    std::vector<TcpEntry> rows;
    for (unsigned i = 0; i < 200; ++i) {
        rows.push_back(entry(Established, 1000 + i, 1));
    }
    table.queued = {rows};
    monitor.tick();
    EXPECT_EQ(monitor.list().size(), rows.size());
    EXPECT_GE(yields, static_cast<int>(rows.size()));
}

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
        entry(Established, 7001, 7), entry(CloseWait, 7002, 0), entry(Listening, 1004, 1)}};
    ASSERT_TRUE(monitor.tick());

    struct Case {
        std::string what;
        ProcessImage program;
        std::vector<std::string> localPorts;
    };
    const std::vector<Case> cases{
        {"the browser, both of its processes", *processes.image(100), {"1001", "1002", "1003"}},
        {"a copy of the same name elsewhere", *processes.image(300), {"3001"}},
        {"our python3, not the container's", *processes.image(400), {"4001"}},
        {"the container's python3, both of its processes", *processes.image(501), {"5001", "5002"}},
        // Rows whose owner cannot be looked into are listed as "Unknown" but belong to no program.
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
    EXPECT_EQ(monitor.connectionsOf(*processes.image(100), flavour),
              (std::vector<ProgramConnection>{{"TCP", "1001", "93.184.216.34:443", "ESTABLISHED"},
                                              {"TCP", "1002", "10.0.0.5:80", "ESTABLISHED"},
                                              {"TCP", "1003", "0.0.0.0:0", "CLOSED"}}));
    EXPECT_EQ(monitor.list()[7].processName, "Unknown");
    EXPECT_EQ(monitor.list()[8].processName, "Unknown");
}

// The path is the program under the flavour's rule: on Windows, letter case does not tell paths apart.
TEST_F(ConnectionMonitorTest, ThePathsAreComparedByTheFlavoursRule) {
    processes.add(700, "C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE");
    table.owner[8] = 700;
    table.queued = {std::vector<TcpEntry>{entry(Established, 8001, 8)}};
    monitor.tick();
    ProcessImage clicked = *processes.image(700);
    clicked.path = "c:\\program files\\mozilla firefox\\firefox.exe";
    EXPECT_EQ(monitor.connectionsOf(clicked, WindowsFlavour("C:\\WINDOWS\\")).size(), 1u);
    EXPECT_TRUE(monitor.connectionsOf(clicked, flavour).empty());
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
    // By the numbers the table gives the states.
    for (std::uint32_t number = 0; number <= 12; ++number) {
        EXPECT_EQ(tcpStateName(static_cast<TcpState>(number)), names[number]) << number;
    }
    for (const std::uint32_t beyond : {13U, 0xFFFFFFFFU}) {
        EXPECT_EQ(tcpStateName(static_cast<TcpState>(beyond)), "") << beyond;
    }
}

} // namespace
} // namespace qv
