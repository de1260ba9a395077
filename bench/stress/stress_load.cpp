// The load of scripts/reliability/stress.sh, made by one program so that the script itself starts no
// processes while it measures. Prints its figures as "name value" lines.
//
//   qv-stress-load processes FOLDER SECONDS RATE LONG_EVERY_MS LONG_LIFE_MS
// Starts copies of qv-stress-blip, copied into FOLDER, at up to RATE a second for SECONDS, and every
// LONG_EVERY_MS a copy of qv-bench-idle at a path of its own in FOLDER that it kills after
// LONG_LIFE_MS; those paths go to FOLDER/long.txt, a line each.
//
//   qv-stress-load tcp WAVES PER_WAVE HOLD_MS
// WAVES times: a qv-bench-tcp-holder makes PER_WAVE loopback connections, holds them HOLD_MS and ends,
// closing them all; then as long again with none.

#include "support/scratch.h"
#include "support/tcp_holder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Enough short-lived children at once to keep the rate up while the machine is slow to run them, few
// enough that a stalled machine is not also flooded.
constexpr std::size_t kMaxRunning = 256;

struct LongLived {
    pid_t pid;
    Clock::time_point until;
};

class ProcessLoad {
public:
    explicit ProcessLoad(std::string folder)
        : m_folder(std::move(folder))
        , m_blip(m_folder + "/qv-stress-blip")
        , m_idle(qv::bench::readWholeFile(QV_BENCH_IDLE_PROGRAM)) {
        qv::bench::writeNewFile(m_blip, qv::bench::readWholeFile(QV_STRESS_BLIP), 0755);
    }

    void run(std::chrono::milliseconds length, long rate, std::chrono::milliseconds longEvery,
             std::chrono::milliseconds longLife) {
        std::ofstream longList(m_folder + "/long.txt");
        const Clock::time_point begin = Clock::now();
        const Clock::time_point end = begin + length;
        Clock::time_point nextLong = begin;
        for (Clock::time_point now = begin; now < end; now = Clock::now()) {
            reapEnded(false);
            endLongLived(now);
            if (now >= nextLong) {
                if (const auto path = startLongLived(now + longLife)) {
                    longList << *path << '\n' << std::flush;
                }
                nextLong += longEvery;
            }
            const auto due = static_cast<std::uint64_t>(std::chrono::duration<double>(now - begin).count() *
                                                        static_cast<double>(rate));
            // A few at a time, so that a machine that falls behind still sees the long-lived ones start
            // on time and the run end on time.
            for (int batch = 0; batch < 16 && m_starts < due && m_blips.size() < kMaxRunning; ++batch) {
                startBlip();
            }
            if (m_blips.size() >= kMaxRunning) {
                reapEnded(true);
            } else if (m_starts >= due) {
                std::this_thread::sleep_for(100us);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        // The last long-lived programs live out their time, so each had the same chance to be seen.
        while (!m_long.empty()) {
            reapEnded(false);
            endLongLived(Clock::now());
            std::this_thread::sleep_for(10ms);
        }
        while (!m_blips.empty()) {
            reapEnded(true);
        }
        std::printf("starts %llu\nseconds %.2f\nrate %.0f\nspawn_failures %llu\nlong_started %d\n",
                    static_cast<unsigned long long>(m_starts), seconds,
                    static_cast<double>(m_starts) / seconds, static_cast<unsigned long long>(m_failures),
                    m_longStarted);
    }

private:
    pid_t spawn(const std::string& program, const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            ++m_failures;
            return -1;
        }
        return pid;
    }

    void startBlip() {
        // Counted even when the system refuses it, so a refusing system cannot make the loop spin.
        ++m_starts;
        if (const pid_t pid = spawn(m_blip, {}); pid > 0) {
            m_blips.insert(pid);
        }
    }

    // The path of the started program, or nothing when the system refused to start it.
    std::optional<std::string> startLongLived(Clock::time_point until) {
        const std::string path = m_folder + "/qv-stress-long-" + std::to_string(++m_longTried);
        qv::bench::writeNewFile(path, m_idle, 0755);
        // qv-bench-idle runs only for the parent it is told, and ends with it.
        const pid_t pid = spawn(path, {std::to_string(::getpid())});
        if (pid <= 0) {
            return std::nullopt;
        }
        m_long.push_back({pid, until});
        ++m_longStarted;
        return path;
    }

    void endLongLived(Clock::time_point now) {
        std::erase_if(m_long, [&](const LongLived& program) {
            if (now < program.until) {
                return false;
            }
            ::kill(program.pid, SIGKILL);
            return true;
        });
    }

    // Reaps every child that has ended; with `block`, waits for one first.
    void reapEnded(bool block) {
        int options = block ? 0 : WNOHANG;
        for (;;) {
            const pid_t pid = ::waitpid(-1, nullptr, options);
            if (pid < 0 && errno == EINTR) {
                continue;
            }
            if (pid <= 0) {
                return;
            }
            m_blips.erase(pid);
            options = WNOHANG;
        }
    }

    std::string m_folder;
    std::string m_blip;
    std::string m_idle;
    std::unordered_set<pid_t> m_blips;
    std::vector<LongLived> m_long;
    std::uint64_t m_starts = 0;
    std::uint64_t m_failures = 0;
    int m_longTried = 0;
    int m_longStarted = 0;
};

void tcpWaves(int waves, int perWave, std::chrono::milliseconds hold) {
    const Clock::time_point begin = Clock::now();
    for (int wave = 0; wave < waves; ++wave) {
        {
            const qv::bench::TcpHolder holder(QV_BENCH_TCP_HOLDER, perWave);
            std::this_thread::sleep_for(hold);
        }
        std::this_thread::sleep_for(hold);
    }
    std::printf("connections %lld\nseconds %.2f\n", static_cast<long long>(waves) * perWave,
                std::chrono::duration<double>(Clock::now() - begin).count());
}

int usage() {
    std::fprintf(stderr, "usage: qv-stress-load processes FOLDER SECONDS RATE LONG_EVERY_MS LONG_LIFE_MS\n"
                         "       qv-stress-load tcp WAVES PER_WAVE HOLD_MS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 6 && args[0] == "processes") {
            ProcessLoad load(args[1]);
            load.run(std::chrono::milliseconds(std::stol(args[2]) * 1000), std::stol(args[3]),
                     std::chrono::milliseconds(std::stol(args[4])),
                     std::chrono::milliseconds(std::stol(args[5])));
            return 0;
        }
        if (args.size() == 4 && args[0] == "tcp") {
            tcpWaves(std::stoi(args[1]), std::stoi(args[2]), std::chrono::milliseconds(std::stol(args[3])));
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv-stress-load: %s\n", error.what());
        return 1;
    }
    return usage();
}
