#include "platform/linux/posix_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qv {

bool PosixLauncher::start(const std::string& program) {
    // Everything the children use is made before the fork: in a process with threads a child may only
    // make async-signal-safe calls.
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        // The middle child ends at once, so the program is adopted by init and reaped there.
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            // Signals the monitor blocks or ignores would otherwise stay so in the program.
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal = 1; signal < NSIG; ++signal) {
                ::sigaction(signal, &byDefault, nullptr);
            }
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program.c_str(), argv, environ);
            const int error = errno;
            ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (child < 0) {
            const int error = errno;
            ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes unread when the exec succeeded; a failure sends its errno.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

} // namespace qv
