#include "platform/linux/posix_launcher.h"

#include "platform/linux/file_limit.h"
#include "platform/linux/program_search.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace qv {
namespace {

// Runs `program` with `argv` in a grandchild adopted by init. With `quiet`, its standard streams are
// /dev/null. True when the exec succeeded.
//
// Not posix_spawn: the program would be our own child, ours while it runs and our zombie when it ends,
// so a middle process would be forked all the same; and glibc's posix_spawn (2.36) sets its two internal
// signals, 32 and 33, to ignored in the child, which the program keeps, while no set made with
// sigfillset or sigaddset can name them for POSIX_SPAWN_SETSIGDEF.
bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments, bool quiet) {
    // Everything the children use is made before the fork: in a process with threads a child may only
    // make async-signal-safe calls.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    UniqueFd devNull;
    if (quiet) {
        devNull.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!devNull) {
            return false;
        }
    }
    // The monitor raised its own limit for the files it keeps open; the program gets the usual one.
    const std::optional<rlimit> fileLimit = fileLimitToHandOn();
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
            if (fileLimit) {
                ::setrlimit(RLIMIT_NOFILE, &*fileLimit);
            }
            if (devNull) {
                ::dup2(devNull.get(), STDIN_FILENO);
                ::dup2(devNull.get(), STDOUT_FILENO);
                ::dup2(devNull.get(), STDERR_FILENO);
            }
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program.c_str(), argv.data(), environ);
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (child < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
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

} // namespace

bool PosixLauncher::start(const std::string& program) {
    return spawnDetached(program, {program}, false);
}

bool PosixLauncher::startHidden(const std::vector<std::string>& command) {
    if (command.empty()) {
        return false;
    }
    const char* path = std::getenv("PATH");
    const auto program = resolveProgram(command.front(), path != nullptr ? path : "/usr/bin:/bin");
    return program && spawnDetached(*program, command, true);
}

} // namespace qv
