// The program the scan benchmark runs hundreds of times, and the latency benchmark one copy at a time:
// it waits, doing nothing, until it is killed.
// argv[1] is the id of the benchmark that starts it; the other arguments only tell the copies apart.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Ends with the benchmark however that ends, a SIGKILL included, so no copy outlives it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != static_cast<pid_t>(std::strtol(argv[1], nullptr, 10))) {
        return 1;
    }
    for (;;) {
        ::pause();
    }
}
