#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qv::bench {

// A qv-bench-tcp-holder process holding loopback connections for a benchmark. Killed and reaped when
// the object goes; it also ends by itself when the benchmark ends in any other way (its parent-death
// signal, and the end of its standard input).
class TcpHolder {
public:
    // Starts `program` and waits until it holds `connections` connections. Throws when it cannot.
    TcpHolder(const std::string& program, int connections);
    ~TcpHolder();
    TcpHolder(const TcpHolder&) = delete;
    TcpHolder& operator=(const TcpHolder&) = delete;

    pid_t pid() const { return m_pid; }
    int connections() const { return m_connections; }
    // The port it listens on, which one end of each of its connections uses too.
    std::uint16_t port() const { return m_port; }
    // Replaces its `count` newest connections with new ones. Throws when it cannot.
    void renew(int count);

private:
    std::string readLine();
    void stop();

    pid_t m_pid = -1;
    int m_channel = -1; // its standard input and output
    int m_connections = 0;
    std::uint16_t m_port = 0;
};

} // namespace qv::bench
