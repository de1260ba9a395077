#include "ui/signal_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qv::ui {
namespace {

int g_sockets[2] = {-1, -1};

void onSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(g_sockets[0], &number, 1);
    errno = savedErrno;
}

} // namespace

bool SignalWatcher::catchSignals(std::initializer_list<int> signals) {
    if (g_sockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_sockets) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t caught;
    ::sigemptyset(&caught);
    for (const int signal : signals) {
        ::sigaction(signal, &action, nullptr);
        ::sigaddset(&caught, signal);
    }
    // A launcher may hand its blocked signals down; blocked, the end of the session would never reach us.
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
    return true;
}

SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent) {
    if (g_sockets[1] < 0) {
        return;
    }
    // The socket is read whenever it holds something, so what came before this point is read first.
    m_notifier = std::make_unique<QSocketNotifier>(g_sockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(g_sockets[1], &number, 1) == 1) {
            Q_EMIT received(number);
        }
    });
}

SignalWatcher::~SignalWatcher() = default;

} // namespace qv::ui
