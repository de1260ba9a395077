#pragma once

#include <cstddef>
#include <span>

namespace qv {

// What one receive from a netlink socket gave.
struct NetlinkReceipt {
    enum class Status {
        Datagram,  // `size` bytes from the kernel are in the buffer
        Truncated, // the kernel's datagram did not fit the buffer
        Failed,    // recvmsg failed with `error` (EAGAIN on a socket with nothing waiting)
    };
    Status status = Status::Failed;
    std::size_t size = 0;
    int error = 0;
};

// The next datagram the kernel sends to `socket`, read into `buffer` with recvmsg's `flags`. What any
// other sender sent is skipped, and an interrupted call is made again.
NetlinkReceipt receiveFromKernel(int socket, std::span<std::byte> buffer, int flags);

} // namespace qv
