#include "platform/linux/linux_tcp_table.h"

#include "platform/linux/proc_net_tcp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace qv {
namespace {

// Room for about 400 rows at first; a larger table doubles it until the file fits.
constexpr std::size_t kFirstReadSize = 64 * 1024;

} // namespace

LinuxTcpTable::LinuxTcpTable(std::string procRoot, TcpSource source)
    : m_procRoot(procRoot)
    , m_source(source)
    , m_owners(std::move(procRoot)) {}

int LinuxTcpTable::procFd() {
    if (!m_procFd) {
        m_procFd.reset(::open(m_procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return m_procFd.get();
}

std::optional<std::vector<TcpEntry>> LinuxTcpTable::snapshot() {
    std::optional<std::vector<TcpEntry>> entries;
    if (m_source == TcpSource::SockDiag) {
        entries = m_dump.dump(m_lastCount + m_lastCount / 8);
        if (!entries) {
            m_source = TcpSource::ProcFile;
        }
    }
    if (!entries) {
        entries = readProcFile();
    }
    if (entries) {
        m_lastCount = entries->size();
    }
    return entries;
}

std::optional<std::vector<TcpEntry>> LinuxTcpTable::readProcFile() {
    const UniqueFd file(::openat(procFd(), "net/tcp", O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    if (m_text.empty()) {
        m_text.resize(kFirstReadSize);
    }
    // To the end in one go: the kernel hands out a page or so per read, and each read continues
    // where the last one ended.
    std::size_t used = 0;
    for (;;) {
        if (used == m_text.size()) {
            m_text.resize(m_text.size() * 2);
        }
        const ssize_t n = ::read(file.get(), m_text.data() + used, m_text.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    return parseProcNetTcp(std::string_view(m_text.data(), used));
}

std::vector<ProcessId> LinuxTcpTable::owners(const std::vector<TcpEntry>& entries) {
    return m_owners.owners(entries);
}

} // namespace qv
