#pragma once

#include "platform/linux/unique_fd.h"
#include "platform/processes.h"
#include "platform/tcp_table.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// Which process holds each socket, from the links in <proc>/<pid>/fd that read "socket:[<inode>]".
//
// It remembers where each socket was found (process and fd number). When every inode asked for is
// remembered and each of those links still reads that socket, the answer costs one link per socket;
// otherwise one walk of every process's fd folder finds them all and replaces what was remembered, so
// it never holds more than the sockets of the last walk. The check reads the link itself, so a process
// that ended, an fd closed or reused and a socket inode number given out again all fail it.
//
// A socket that the walk found in no process we may look into (another user's, a kernel socket) is
// remembered as such until the next walk. Without that, one such socket, which a desktop nearly always
// has, would make every call walk. Such a socket would show its owner late only if it passed from a
// process hidden from us to one we see, and then from the next walk on.
class SocketOwners {
public:
    // The root is a parameter so that a fixture tree can stand in for /proc.
    explicit SocketOwners(std::string procRoot = "/proc");

    // The process holding each entry's socket, in the same order: 0 for inode 0, and for a socket
    // that no process we may look into holds. A socket that several processes hold goes to one of
    // them: the one remembered while it still holds it, else the lowest id, usually the one that made
    // it and handed it down.
    std::vector<ProcessId> owners(const std::vector<TcpEntry>& entries);

    // How many times owners() has walked every process's fd folder.
    std::uint64_t walks() const { return m_walks; }

private:
    struct Holder {
        ProcessId pid; // 0: no process we may look into
        int fd;
    };

    // True when every non-zero inode of `entries` is remembered and its link still reads it.
    bool holdersStillHold(const std::vector<TcpEntry>& entries);
    // Finds every socket of every process we may look into; the inodes of `entries` that none holds
    // are remembered as held by none.
    void walk(const std::vector<TcpEntry>& entries);
    int procFd();

    std::string m_procRoot;
    UniqueFd m_procFd;
    std::unordered_map<std::uint64_t, Holder> m_holders; // by socket inode
    std::uint64_t m_walks = 0;
};

} // namespace qv
