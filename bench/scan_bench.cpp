// The scan through the real Linux platform, over 500 running processes of 60 trusted executables of
// 5 MB each: the listing alone, a routine scan that takes over remembered comparisons, and a scan
// that compares every trusted executable with its snapshot in full.

#include "base/busy_flag.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/system_clock.h"
#include "scan/scan.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "support/scratch.h"
#include "trust/trusted_list.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

constexpr int kCopies = 60;
constexpr int kProcesses = 500;
constexpr std::size_t kCopyBytes = std::size_t{5} << 20;
// The memo keeps a comparison only when both files are older than 2 seconds; a margin on top.
constexpr auto kSettle = std::chrono::milliseconds(2500);

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Built once for all three benchmarks: 300 MB of copies, as much again of snapshots and 500 processes
// take far longer to make than to scan. Members go in reverse order, so the processes end before
// their files are deleted.
class ScanSetup {
public:
    ScanSetup()
        : m_binFolder(m_folder / "bin/")
        , m_dataFolder(m_folder / "data")
        , m_snapshots(m_files, m_flavour, m_dataFolder)
        , m_trusted(m_files, m_flavour, m_snapshots, m_busy, m_dataFolder + "/trusted.txt",
                    m_dataFolder + "/trustedb.txt") {
        if (m_files.makeFolder(m_binFolder, 0755) || m_files.makeFolder(m_dataFolder + "/cache", 0700)) {
            throw std::runtime_error("cannot make the folders under " + m_folder.path());
        }

        // Trailing bytes after an ELF image are never loaded, so each copy still runs.
        std::string image = readWholeFile(QV_BENCH_IDLE_PROGRAM);
        if (image.size() > kCopyBytes) {
            throw std::runtime_error("the idle program is larger than a copy");
        }
        image.resize(kCopyBytes, '\0');
        std::fprintf(stderr, "scan setup: %d copies of %zu bytes in %s\n", kCopies, kCopyBytes,
                     m_folder.path().c_str());
        for (int i = 0; i < kCopies; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "qv-idle-%02d", i);
            m_copies.push_back(m_binFolder + name);
            writeNewFile(m_copies.back(), image, 0755);
        }

        std::fprintf(stderr, "scan setup: starting %d processes\n", kProcesses);
        const std::string parent = std::to_string(::getpid());
        for (int i = 0; i < kProcesses; ++i) {
            m_children.start(m_copies[static_cast<std::size_t>(i % kCopies)],
                             {parent, "run-" + std::to_string(i)});
        }

        std::fprintf(stderr, "scan setup: trusting the %d copies\n", kCopies);
        for (const std::string& copy : m_copies) {
            m_trusted.trust(copy);
        }
        std::int64_t lastChangeNs = 0;
        for (const std::string& copy : m_copies) {
            const auto copyStamp = m_files.stamp(copy, Links::DoNotFollow);
            const auto snapshotStamp = m_files.stamp(m_snapshots.snapshotPath(copy), Links::DoNotFollow);
            if (!copyStamp || !snapshotStamp) {
                throw std::runtime_error("no snapshot of " + copy);
            }
            lastChangeNs = std::max({lastChangeNs, copyStamp->lastChangeNs(), snapshotStamp->lastChangeNs()});
        }
        const auto settled = std::chrono::nanoseconds(lastChangeNs - nowNs()) + kSettle;
        if (settled.count() > 0) {
            std::this_thread::sleep_for(settled);
        }

        const auto own = m_processes.ownExecutable();
        if (!own) {
            throw std::runtime_error("/proc/self/exe cannot be read");
        }
        m_remembering = std::make_unique<Scanner>(m_processes, m_trusted, m_snapshots, m_flavour, *own);
        m_remembering->rememberComparisons(m_clock);
        m_comparing = std::make_unique<Scanner>(m_processes, m_trusted, m_snapshots, m_flavour, *own);
        // The first routine scan compares everything and fills the memo; only later ones can recall.
        const auto first = m_remembering->scan(ScanKind::Routine);
        if (!first) {
            throw std::runtime_error("the processes cannot be listed");
        }
        std::fprintf(stderr, "scan setup: the first scan found %zu processes\n", first->rows.size());
    }

    bool isCopy(const std::string& path) const { return path.starts_with(m_binFolder); }
    LinuxProcesses& processes() { return m_processes; }
    Scanner& remembering() { return *m_remembering; }
    Scanner& comparing() { return *m_comparing; }

private:
    ScratchFolder m_folder;
    PosixFileSystem m_files;
    PosixFlavour m_flavour;
    LinuxProcesses m_processes;
    SystemClock m_clock;
    std::string m_binFolder; // with a trailing "/", to tell our copies by their path
    std::string m_dataFolder;
    SnapshotStore m_snapshots;
    BusyFlag m_busy;
    TrustedList m_trusted;
    std::vector<std::string> m_copies;
    ChildProcesses m_children;
    std::unique_ptr<Scanner> m_remembering;
    std::unique_ptr<Scanner> m_comparing;
};

std::unique_ptr<ScanSetup> g_setup;
std::string g_setupError;

bool haveSetup(benchmark::State& state) {
    if (!g_setup) {
        state.SkipWithError(("no setup: " + g_setupError).c_str());
        return false;
    }
    return true;
}

// Every benchmark here reports the same counters, as the CSV output wants: the processes listed, and
// of those the ones running our copies (for a scan: the ones it found trusted). Fewer than we started
// means a setup that went wrong, and a fast figure for the wrong work.
void report(benchmark::State& state, std::size_t processes, int copies) {
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["copies"] = copies;
    if (!state.error_occurred() && copies < kProcesses) {
        state.SkipWithError(("only " + std::to_string(copies) + " processes of the copies counted").c_str());
    }
}

void listProcesses(benchmark::State& state) {
    if (!haveSetup(state)) {
        return;
    }
    LinuxProcesses& processes = g_setup->processes();
    std::size_t listed = 0;
    int copies = 0;
    for (auto _ : state) {
        const auto ids = processes.processIds();
        if (!ids) {
            state.SkipWithError("the processes cannot be listed");
            break;
        }
        listed = 0;
        copies = 0;
        for (const ProcessId id : *ids) {
            auto image = processes.image(id);
            benchmark::DoNotOptimize(image);
            if (image) {
                ++listed;
                copies += g_setup->isCopy(image->path) ? 1 : 0;
            }
        }
    }
    report(state, listed, copies);
}

void scanWith(benchmark::State& state, Scanner& scanner, ScanKind kind) {
    std::vector<ProcessRow> rows;
    for (auto _ : state) {
        auto result = scanner.scan(kind);
        if (!result) {
            state.SkipWithError("the processes cannot be listed");
            break;
        }
        rows = std::move(result->rows);
    }
    // The benchmark's own row shows as trusted too (the monitor never calls itself unknown): only
    // the copies count.
    const auto trusted = std::count_if(rows.begin(), rows.end(), [](const ProcessRow& row) {
        return row.icon == RowIcon::Trusted && g_setup->isCopy(row.image.path);
    });
    report(state, rows.size(), static_cast<int>(trusted));
}

void scanRemembered(benchmark::State& state) {
    if (haveSetup(state)) {
        scanWith(state, g_setup->remembering(), ScanKind::Routine);
    }
}

void scanComparingAll(benchmark::State& state) {
    if (haveSetup(state)) {
        scanWith(state, g_setup->comparing(), ScanKind::Routine);
    }
}

} // namespace
} // namespace qv::bench

int main(int argc, char** argv) {
    using namespace qv::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        g_setup = std::make_unique<ScanSetup>();
    } catch (const std::exception& error) {
        g_setupError = error.what();
        std::fprintf(stderr, "scan setup failed: %s\n", error.what());
    }
    // Other load on the machine only ever adds time, so the fastest repetition is reported beside the
    // median. Many short repetitions, interleaved by bench/report.py, let the listing and the scans
    // meet the same conditions.
    const auto fastest = [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    };
    benchmark::RegisterBenchmark("scan/list_processes", listProcesses)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Repetitions(10)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("scan/routine_remembered", scanRemembered)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Repetitions(10)
        ->ComputeStatistics("min", fastest);
    // A third of a second or more a scan: a few are enough, and keep the whole run short.
    benchmark::RegisterBenchmark("scan/compare_all", scanComparingAll)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2)
        ->Repetitions(3)
        ->ComputeStatistics("min", fastest);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return g_setupError.empty() ? 0 : 1;
}
