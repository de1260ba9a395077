#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace qv::test {

// A child of the test process holding TCP connections on 127.0.0.1: forked, it listens on a port of
// its own, connects to itself and accepts, and waits for orders on a socket pair. Its sockets close
// with a reset, so they leave no TIME_WAIT rows behind. It ends with the test process, and is killed
// and reaped when the object goes; sockets it handed over are closed then too.
class LoopbackChild {
public:
    LoopbackChild();
    ~LoopbackChild();
    LoopbackChild(const LoopbackChild&) = delete;
    LoopbackChild& operator=(const LoopbackChild&) = delete;

    pid_t pid() const { return m_pid; }
    std::uint16_t listeningPort() const { return m_listeningPort; }
    // The local port of the connecting end of each connection, the first one first.
    const std::vector<std::uint16_t>& clientPorts() const { return m_clientPorts; }

    // One more connection, on a new pair of sockets.
    void connectAgain();
    // The child sends every socket it holds to the test process and ends: the test process is then
    // the only holder. Waits until the child is reaped.
    void handOverAndEnd();
    // Kills the child and waits until it is reaped; its sockets close with it.
    void kill();

private:
    std::uint16_t readPort();
    void reap();

    pid_t m_pid = -1;
    int m_control = -1;
    std::uint16_t m_listeningPort = 0;
    std::vector<std::uint16_t> m_clientPorts;
    std::vector<int> m_received;
};

} // namespace qv::test
