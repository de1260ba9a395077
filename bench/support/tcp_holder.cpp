/*
 * Runs the TCP holder program through posix_spawn, with its standard input and output both on one
 * end of a Unix socket pair, and keeps the other end as the channel. The constructor waits for a
 * "ready PORT" line, renew sends an order line and expects "ok", and readLine reads each answer.
 * stop closes the channel, then kills and reaps the child; the constructor calls it on every
 * failure before throwing.
 */
#include "support/tcp_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Passed to posix_spawn so that the holder gets the benchmark's environment.
extern char** environ;

namespace qv::bench {
namespace {

// Making 4,000 connections takes well under a second; far more means the holder is stuck.
constexpr int kAnswerTimeoutMs = 60'000;

} // namespace

TcpHolder::TcpHolder(const std::string& program, int connections)
    : m_connections(connections) {
    // A socket pair rather than pipes: an order to a holder that has died fails instead of raising
    // SIGPIPE in the benchmark.
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, channel[1], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    // The holder compares this with its own parent id and refuses to run when they differ.
    const std::string parent = std::to_string(::getpid());
    const std::string count = std::to_string(connections);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()),
                            const_cast<char*>(count.c_str()), nullptr};
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    m_channel = channel[0];
    if (rc != 0) {
        m_pid = -1;
        stop();
        throw std::system_error(rc, std::generic_category(), "posix_spawn " + program);
    }
    try {
        const std::string ready = readLine();
        unsigned port = 0;
        // "ready 40123" gives port 40123; a missing number, 0 or anything above 65535 is rejected.
        if (std::sscanf(ready.c_str(), "ready %u", &port) != 1 || port == 0 || port > 65535) {
            throw std::runtime_error("the TCP holder did not get ready: " + ready);
        }
        m_port = static_cast<std::uint16_t>(port);
    } catch (...) {
        stop();
        throw;
    }
}

TcpHolder::~TcpHolder() {
    stop();
}

void TcpHolder::stop() {
    if (m_channel >= 0) {
        ::close(m_channel);
        m_channel = -1;
    }
    // Retrying on EINTR makes sure the child is reaped and leaves no zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

// One byte per read, so nothing past the newline is taken and no buffer has to survive between
// calls.
std::string TcpHolder::readLine() {
    std::string line;
    for (;;) {
        pollfd ready{m_channel, POLLIN, 0};
        const int n = ::poll(&ready, 1, kAnswerTimeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero here means the timeout passed with nothing to read.
        if (n != 1) {
            throw std::runtime_error("the TCP holder did not answer");
        }
        char c = 0;
        const ssize_t got = ::read(m_channel, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            throw std::runtime_error("the TCP holder ended; its errors are above");
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

void TcpHolder::renew(int count) {
    const std::string order = "renew " + std::to_string(count) + "\n";
    if (::send(m_channel, order.data(), order.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(order.size())) {
        throw std::system_error(errno, std::generic_category(), "cannot reach the TCP holder");
    }
    if (const std::string answer = readLine(); answer != "ok") {
        throw std::runtime_error("the TCP holder did not renew: " + answer);
    }
}

} // namespace qv::bench
