// The program the TCP benchmark runs to fill the table: it holds loopback connections until its
// standard input ends.
//   qv-bench-tcp-holder PARENT-ID CONNECTIONS
// It listens on 127.0.0.1, port chosen by the system, connects to itself CONNECTIONS times and
// accepts each, so the table shows one listening row and two rows per connection; then it prints
// "ready PORT" and follows orders, one a line on its standard input:
//   renew K   closes its K newest connections, makes K new ones (new sockets, new inodes), prints "ok"
// Every socket closes with a reset, so none lingers in TIME_WAIT after it: the next run starts from
// the same table.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Enough for the benchmark's 4,000, and few enough that a wrong argument cannot exhaust the machine.
constexpr long kMaxConnections = 10000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "qv-bench-tcp-holder: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

int abortiveSocket(int fd) {
    if (fd < 0) {
        return fd;
    }
    const linger abort{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0) {
        fail("SO_LINGER");
    }
    return fd;
}

class Holder {
public:
    Holder() {
        m_listener = abortiveSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof m_address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address) != 0 ||
            ::listen(m_listener, 128) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&m_address), &length) != 0) {
            fail("listen on 127.0.0.1");
        }
    }

    std::uint16_t port() const { return ntohs(m_address.sin_port); }

    void connectOnce() {
        const int client = abortiveSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (client < 0 ||
            ::connect(client, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) != 0) {
            fail("connect");
        }
        const int server = abortiveSocket(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (server < 0) {
            fail("accept");
        }
        m_connections.emplace_back(client, server);
    }

    void closeNewest() {
        ::close(m_connections.back().first);
        ::close(m_connections.back().second);
        m_connections.pop_back();
    }

    std::size_t size() const { return m_connections.size(); }

private:
    int m_listener = -1;
    sockaddr_in m_address{};
    std::vector<std::pair<int, int>> m_connections;
};

} // namespace

int main(int argc, char** argv) {
    // Ends with the benchmark however that ends, a SIGKILL included.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 3 || ::getppid() != static_cast<pid_t>(std::strtol(argv[1], nullptr, 10))) {
        std::fprintf(stderr, "usage: qv-bench-tcp-holder PARENT-ID CONNECTIONS (started by the benchmark)\n");
        return 1;
    }
    const long connections = std::strtol(argv[2], nullptr, 10);
    if (connections < 1 || connections > kMaxConnections) {
        std::fprintf(stderr, "qv-bench-tcp-holder: from 1 to %ld connections\n", kMaxConnections);
        return 1;
    }
    // Two descriptors a connection, and room for renewing some.
    rlimit files{};
    const auto needed = static_cast<rlim_t>(2 * connections + 64);
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < needed) {
        std::fprintf(stderr,
                     "qv-bench-tcp-holder: %ld connections need %lu descriptors; the limit is lower\n",
                     connections, static_cast<unsigned long>(needed));
        return 1;
    }
    files.rlim_cur = std::max(files.rlim_cur, needed);
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
        fail("setrlimit");
    }

    Holder holder;
    for (long i = 0; i < connections; ++i) {
        holder.connectOnce();
    }
    std::printf("ready %u\n", holder.port());
    std::fflush(stdout);

    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        long count = 0;
        if (std::sscanf(line, "renew %ld", &count) != 1 || count < 1 ||
            count > static_cast<long>(holder.size())) {
            std::fprintf(stderr, "qv-bench-tcp-holder: unknown order: %s", line);
            return 1;
        }
        for (long i = 0; i < count; ++i) {
            holder.closeNewest();
        }
        for (long i = 0; i < count; ++i) {
            holder.connectOnce();
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }
    return 0;
}
