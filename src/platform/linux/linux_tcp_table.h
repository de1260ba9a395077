#pragma once

#include "platform/linux/sock_diag.h"
#include "platform/linux/socket_owners.h"
#include "platform/linux/unique_fd.h"
#include "platform/tcp_table.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Where snapshot() reads the table from.
enum class TcpSource {
    SockDiag, // one NETLINK_SOCK_DIAG dump for both families: binary rows from one walk of the kernel's
              // tables where the files take a walk each; twice as fast with a few hundred rows, two to
              // three times with thousands
    ProcFile, // <proc>/net/tcp and net/tcp6, the kernel's text
};

// The TCP table of the network namespace we run in, and the processes behind its sockets. Its rows
// are the IPv4 sockets', then the IPv6 sockets' as the table lists them (tableRowOf), so that both
// sources give the same order.
class LinuxTcpTable final : public TcpTable {
public:
    // `procRoot` holds net/tcp, net/tcp6 and the processes' fd folders; a fixture tree can stand in
    // for it. A sock_diag dump always reads the real system. A dump that fails (netlink refused in a
    // sandbox, no inet_diag in the kernel, a broken answer) is answered from the files, and from then
    // on the files serve alone. A missing net/tcp6 is a kernel without IPv6; any other file that
    // cannot be read or parsed fails the snapshot.
    explicit LinuxTcpTable(std::string procRoot = "/proc", TcpSource source = TcpSource::SockDiag);

    std::optional<std::vector<TcpEntry>> snapshot() override;
    std::vector<ProcessId> owners(const std::vector<TcpEntry>& entries) override;

    // The source the next snapshot() reads.
    TcpSource source() const { return m_source; }
    // How many times owners() has walked every process's fd folder.
    std::uint64_t walks() const { return m_owners.walks(); }

private:
    enum class FileRead { Read, Missing, Failed };

    std::optional<std::vector<TcpEntry>> dumpSockets();
    std::optional<std::vector<TcpEntry>> readProcFiles();
    // Reads <proc>/`name` to its end into m_text, which `text` then shows.
    FileRead readProcFile(const char* name, std::string_view& text);
    int procFd();

    std::string m_procRoot;
    TcpSource m_source;
    UniqueFd m_procFd;
    SockDiagDump m_dump;
    std::string m_text;          // kept between reads, so that its room is made once
    std::size_t m_lastCount = 0; // rows in the last snapshot, to size the next one
    SocketOwners m_owners;
};

} // namespace qv
