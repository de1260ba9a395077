// The connection list over the real TCP table and processes.

#include "connections/connection_list.h"
#include "loopback_child.h"
#include "platform/linux/linux_tcp_table.h"
#include "platform/linux/proc_processes.h"
#include "support/child_process.h"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ConnectionMonitorLive, AProgramsConnectionsAreListedWithItsIdNameAndPathButNotItsListener) {
    test::LoopbackChild child;
    LinuxTcpTable table;
    LinuxProcesses processes;
    ConnectionMonitor monitor(table, processes, [] {});
    monitor.tick();
    monitor.refreshList(); // whether or not the count moved since the last tick

    const std::string ownPath = *test::exeLinkOf(::getpid());
    const std::string pid = std::to_string(child.pid());
    const std::string listening = std::to_string(child.listeningPort());
    const std::string client = std::to_string(child.clientPorts().at(0));
    std::vector<ConnectionListRow> mine;
    std::copy_if(monitor.list().begin(), monitor.list().end(), std::back_inserter(mine),
                 [&](const ConnectionListRow& row) { return row.processId == pid; });

    // The connecting end and the accepted end, both the child's; the listener has no row.
    ASSERT_EQ(mine.size(), 2u);
    for (const ConnectionListRow& row : mine) {
        EXPECT_EQ(row.processName, ownPath.substr(ownPath.rfind('/') + 1));
        EXPECT_EQ(row.path, ownPath);
        EXPECT_EQ(row.stateName, "ESTABLISHED");
        EXPECT_EQ(row.protocol, "TCP");
        EXPECT_EQ(row.localAddress, "127.0.0.1");
        EXPECT_EQ(row.remoteAddress, "127.0.0.1");
    }
    const auto hasEnds = [&](const std::string& local, const std::string& remote) {
        return std::any_of(mine.begin(), mine.end(), [&](const ConnectionListRow& row) {
            return row.localPort == local && row.remotePort == remote;
        });
    };
    EXPECT_TRUE(hasEnds(client, listening)) << "the connecting end";
    EXPECT_TRUE(hasEnds(listening, client)) << "the accepted end";

    const auto view =
        monitor.connectionsOf(*processes.image(static_cast<ProcessId>(child.pid())), PosixFlavour());
    EXPECT_GE(view.size(), 2u);
    EXPECT_TRUE(std::any_of(view.begin(), view.end(), [&](const ProgramConnection& connection) {
        return connection.localPort == client && connection.remoteEnd == "127.0.0.1:" + listening &&
               connection.stateName == "ESTABLISHED";
    }));
}

} // namespace
} // namespace qv
