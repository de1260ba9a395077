#include "platform/linux/linux_tcp_table.h"
#include "support/temp_folder.h"
#include "tcp_test_rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// A /proc tree in a temporary folder: fd links and a net/tcp file.
class ProcTree {
public:
    const std::string& root() const { return m_folder.path(); }

    void link(const std::string& process, int fd, const std::string& target) const {
        std::filesystem::create_directories(m_folder / (process + "/fd"));
        const std::string path = m_folder / (process + "/fd/" + std::to_string(fd));
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
    }
    void socket(const std::string& process, int fd, std::uint64_t inode) const {
        link(process, fd, "socket:[" + std::to_string(inode) + "]");
    }
    void close(const std::string& process, int fd) const {
        std::filesystem::remove(m_folder / (process + "/fd/" + std::to_string(fd)));
    }
    void end(const std::string& process) const { std::filesystem::remove_all(m_folder / process); }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(m_folder / name).parent_path());
        test::writeFile(m_folder / name, text);
    }

private:
    test::TempFolder m_folder;
};

std::vector<TcpEntry> entriesOf(const std::vector<std::uint64_t>& inodes) {
    std::vector<TcpEntry> entries;
    for (const std::uint64_t inode : inodes) {
        entries.push_back(ipv4Row(TcpState::Established, addressOf(127, 0, 0, 1), portOf(80),
                                  addressOf(127, 0, 0, 1), portOf(4000), inode));
    }
    return entries;
}

TEST(LinuxTcpTableFixture, OwnersAreTheProcessesWhoseFdLinksNameTheSocket) {
    ProcTree tree;
    tree.link("1", 0, "/dev/null");
    tree.socket("1", 3, 100);
    tree.socket("1", 4, 101);
    tree.link("1", 5, "pipe:[102]");
    tree.link("1", 6, "socket:[103");
    tree.link("1", 7, "anon_inode:[eventfd]");
    tree.link("1", 8, "/home/user/socket:[104]");
    // A name with a sign is no fd, though a signed number type would read one from it.
    std::filesystem::create_symlink("socket:[105]", tree.root() + "/1/fd/-0");
    tree.socket("20", 3, 200);
    // Shared with 1, which handed it down: the lowest id has it.
    tree.socket("20", 9, 100);
    // An fd folder that cannot be opened, as another user's would be (root may open any, so a file
    // stands in for it).
    tree.write("300/fd", "");
    // A process with no fd folder, as a kernel thread or one that is ending.
    std::filesystem::create_directories(tree.root() + "/400");
    // Entries that are no processes: their links count for nothing.
    tree.socket("0042", 3, 420);
    tree.socket("self", 3, 421);
    tree.write("net/tcp", "");

    const std::vector<std::uint64_t> inodes{100, 101, 200, 0, 102, 103, 104, 105, 420, 421, 999};
    const std::vector<ProcessId> expected{1, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    LinuxTcpTable table(tree.root(), TcpSource::ProcFile);
    EXPECT_EQ(table.owners(entriesOf(inodes)), expected);
    EXPECT_EQ(table.owners({}), std::vector<ProcessId>{});
}

// Each step changes the tree, then asks for some sockets: what it gets, and whether that took a walk.
TEST(LinuxTcpTableFixture, RemembersOwnersWhileTheirLinksStillHold) {
    ProcTree tree;
    tree.socket("10", 3, 100);
    tree.socket("10", 4, 101);
    tree.socket("20", 5, 200);
    tree.socket("20", 6, 100); // shared with 10
    tree.socket("30", 3, 300);

    struct Step {
        std::string what;
        std::function<void()> change;
        std::vector<std::uint64_t> inodes;
        std::vector<ProcessId> owners;
        bool walks;
    };
    const std::vector<Step> steps{
        {"the first call", [] {}, {100, 101, 200}, {10, 10, 20}, true},
        {"the same sockets again", [] {}, {100, 101, 200}, {10, 10, 20}, false},
        {"inode 0 and fewer sockets", [] {}, {0, 200}, {0, 20}, false},
        // Every socket of the last walk is remembered, not only the ones asked for.
        {"a socket that was there but not asked for", [] {}, {300}, {30}, false},
        {"a socket no process holds", [] {}, {100, 999}, {10, 0}, true},
        {"which is then remembered as held by none", [] {}, {999, 101}, {0, 10}, false},
        {"a new socket", [&] { tree.socket("30", 4, 301); }, {100, 301}, {10, 30}, true},
        {"an fd closed and its number given to another socket",
         [&] { tree.socket("10", 4, 102); },
         {101, 102},
         {0, 10},
         true},
        {"a process that ended, its socket still held by another",
         [&] { tree.end("10"); },
         {100},
         {20},
         true},
        // The number 200 given to a new socket in another process, after the first one closed.
        {"an inode number used again",
         [&] {
             tree.close("20", 5);
             tree.socket("40", 7, 200);
         },
         {200},
         {40},
         true},
        {"a process that ended with its sockets", [&] { tree.end("30"); }, {300, 301}, {0, 0}, true},
    };
    LinuxTcpTable table(tree.root(), TcpSource::ProcFile);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::uint64_t before = table.walks();
        EXPECT_EQ(table.owners(entriesOf(step.inodes)), step.owners);
        EXPECT_EQ(table.walks() - before, step.walks ? 1U : 0U);
    }
}

TEST(LinuxTcpTableFixture, AMissingRootHasNoOwnersAndNoTable) {
    test::TempFolder folder;
    LinuxTcpTable table(folder / "no-proc-here", TcpSource::ProcFile);
    EXPECT_EQ(table.owners(entriesOf({100, 0})), (std::vector<ProcessId>{0, 0}));
    EXPECT_EQ(table.snapshot(), std::nullopt);
}

// More rows than the first read's room: the file is read to its end, and every row is kept.
TEST(LinuxTcpTableFixture, SnapshotReadsTheWholeFile) {
    ProcTree tree;
    std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
        "inode                                                     \n";
    std::vector<TcpEntry> expected;
    for (int i = 0; i < 3000; ++i) {
        const auto port = static_cast<std::uint16_t>(20000 + i);
        char line[200];
        std::snprintf(
            line, sizeof line,
            "%4d: 0100007F:%04X 0200000A:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 "
            "%d 1 0000000000000000 20 4 30 10 -1                    \n",
            i, port, 5000 + i);
        text += line;
        expected.push_back(ipv4Row(TcpState::Established, addressOf(127, 0, 0, 1), portOf(port),
                                   addressOf(10, 0, 0, 2), portOf(443),
                                   static_cast<std::uint64_t>(5000 + i)));
    }
    tree.write("net/tcp", text);
    LinuxTcpTable table(tree.root(), TcpSource::ProcFile);
    EXPECT_EQ(table.snapshot(), expected);
    // Again, into the room the first read made.
    EXPECT_EQ(table.snapshot(), expected);

    tree.write("net/tcp", text + "   0: 0100007F:0050");
    EXPECT_EQ(table.snapshot(), std::nullopt);
    EXPECT_EQ(table.source(), TcpSource::ProcFile);
}

// The rows of IPv6 sockets follow the IPv4 ones, their IPv4 connections as IPv4 rows, with owners like
// any other; a tcp6 file that is there but cannot be read fails the snapshot as net/tcp does.
TEST(LinuxTcpTableFixture, SnapshotAddsTheRowsOfIpv6Sockets) {
    const std::string tail = " 00000000:00000000 00:00000000 00000000  1000        0 ";
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0050 0200000A:1F90 01" +
        tail + "100 1 0000000000000000 20 4 30 10 -1\n";
    const std::string header6 = "  sl  local_address                         remote_address                  "
                                "      st tx_queue rx_queue tr "
                                "tm->when retrnsmt   uid  timeout inode\n";
    const std::string tcp6 =
        header6 + "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A" +
        tail + "200 1 0000000000000000 100 0 0 10 0\n" +
        "   1: 0000000000000000FFFF00000100007F:1F90 0000000000000000FFFF00000200000A:D431 01" + tail +
        "201 1 0000000000000000 20 4 30 10 -1\n" +
        "   2: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:D432 01" + tail +
        "202 1 0000000000000000 20 4 30 10 -1\n";
    const TcpEntry ipv4 = ipv4Row(TcpState::Established, addressOf(127, 0, 0, 1), portOf(80),
                                  addressOf(10, 0, 0, 2), portOf(8080), 100);
    const TcpEntry listener6 = ipv6Row(TcpState::Listening, ipv6Of("::"), portOf(8080), ipv6Of("::"), 0, 200);
    const TcpEntry mapped = ipv4Row(TcpState::Established, addressOf(127, 0, 0, 1), portOf(8080),
                                    addressOf(10, 0, 0, 2), portOf(54321), 201);
    const TcpEntry loopback6 =
        ipv6Row(TcpState::Established, ipv6Of("::1"), portOf(8080), ipv6Of("::1"), portOf(54322), 202);

    struct Case {
        std::string what;
        std::function<void(const ProcTree&)> makeTcp6;
        std::optional<std::vector<TcpEntry>> rows;
    };
    const std::vector<Case> cases{
        {"a mapped connection beside a listener on [::] and a connection over ::1",
         [&](const ProcTree& tree) { tree.write("net/tcp6", tcp6); },
         std::vector<TcpEntry>{ipv4, listener6, mapped, loopback6}},
        {"no tcp6, as on a kernel without IPv6", [](const ProcTree&) {}, std::vector<TcpEntry>{ipv4}},
        {"no IPv6 sockets", [&](const ProcTree& tree) { tree.write("net/tcp6", header6); },
         std::vector<TcpEntry>{ipv4}},
        {"a tcp6 cut inside a row",
         [&](const ProcTree& tree) {
             tree.write("net/tcp6", tcp6.substr(0, tcp6.find("FFFF00000100007F") + 4));
         },
         std::nullopt},
        {"an IPv4 table in tcp6's place", [&](const ProcTree& tree) { tree.write("net/tcp6", tcp); },
         std::nullopt},
        {"a tcp6 that cannot be read",
         [](const ProcTree& tree) { std::filesystem::create_directories(tree.root() + "/net/tcp6"); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcTree tree;
        tree.write("net/tcp", tcp);
        c.makeTcp6(tree);
        tree.socket("42", 3, 100);
        tree.socket("43", 4, 200);
        tree.socket("43", 5, 201);
        tree.socket("44", 3, 202);
        LinuxTcpTable table(tree.root(), TcpSource::ProcFile);
        const auto rows = table.snapshot();
        EXPECT_EQ(rows, c.rows);
        if (rows) {
            const std::vector<ProcessId> owners{42, 43, 43, 44};
            EXPECT_EQ(table.owners(*rows),
                      std::vector<ProcessId>(owners.begin(), owners.begin() + rows->size()));
        }
    }
}

} // namespace
} // namespace qv
