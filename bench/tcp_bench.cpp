// The TCP table as the connection list uses it, with a helper process (qv-bench-tcp-holder) holding
// 100 or 4,000 loopback connections: one listening row and two rows per connection.
//   tick/*    what a 100 ms tick costs when nothing changed: snapshot() and the comparison of its rows
//             with the ones the list was built from, which decides a rebuild, through sock_diag (the
//             default: one dump, one walk of the kernel's tables, for both families) and through
//             /proc/net/tcp and tcp6 (a walk each); that comparison alone; beside a plain read of
//             /proc/net/tcp and the whole command `ss -tan`.
//   owners/*  a rebuild's owners() at 4,000 connections: cold (a new table, whose first call walks),
//             warm with 10 sockets new since the last call (5 connections renewed), warm with every
//             socket known; beside the whole command `ss -tanp`.
// Every figure is checked: a benchmark whose table lacks the holder's rows, or whose owners miss
// them, reports an error instead of a time.

#include "platform/linux/linux_tcp_table.h"
#include "platform/linux/tcp_fields.h"
#include "support/scratch.h"
#include "support/tcp_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

constexpr int kFew = 100;
constexpr int kMany = 4000;
// Connections replaced before each warm call: two new sockets each.
constexpr int kRenewed = 5;

std::unique_ptr<TcpHolder> g_holder;

// The holder with `connections` connections, started anew when the last benchmark used another count.
TcpHolder* holderFor(benchmark::State& state, int connections) {
    if (!g_holder || g_holder->connections() != connections) {
        g_holder.reset();
        try {
            g_holder = std::make_unique<TcpHolder>(QV_BENCH_TCP_HOLDER, connections);
        } catch (const std::exception& error) {
            state.SkipWithError(("no TCP holder: " + std::string(error.what())).c_str());
            return nullptr;
        }
    }
    return g_holder.get();
}

// Every benchmark reports the same counters, as the CSV output wants: the rows in the table, the
// ticks that saw its rows change, and the walks of every fd folder per owners() call.
void report(benchmark::State& state, std::size_t rows, std::size_t changes = 0, double walksPerCall = 0) {
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["walks_per_call"] = walksPerCall;
}

// The rows in the table now, for the benchmarks that do not read it themselves.
std::size_t rowsNow() {
    LinuxTcpTable table;
    const auto rows = table.snapshot();
    return rows ? rows->size() : 0;
}

bool isHolderRow(const TcpEntry& row, const TcpHolder& holder) {
    const std::uint32_t port = tablePort(holder.port());
    const IpAddress loopback{127, 0, 0, 1};
    return row.family == AddressFamily::Ipv4 && row.localAddress == loopback &&
           (row.localPort == port || row.remotePort == port);
}

std::size_t expectedRows(const TcpHolder& holder) {
    return 2 * static_cast<std::size_t>(holder.connections()) + 1;
}

// False, with the benchmark's error set, when the table could not be read or lacks some of the
// holder's rows.
bool holdsAll(benchmark::State& state, const std::optional<std::vector<TcpEntry>>& rows,
              const TcpHolder& holder) {
    if (!rows) {
        state.SkipWithError("the table cannot be read");
        return false;
    }
    std::size_t found = 0;
    for (const TcpEntry& row : *rows) {
        found += isHolderRow(row, holder) ? 1 : 0;
    }
    if (found != expectedRows(holder)) {
        state.SkipWithError(("the table shows " + std::to_string(found) + " of the holder's " +
                             std::to_string(expectedRows(holder)) + " rows")
                                .c_str());
        return false;
    }
    return true;
}

// False, with the benchmark's error set, when some row of the holder is not given to it.
bool ownsAll(benchmark::State& state, const std::vector<TcpEntry>& rows, const std::vector<ProcessId>& owners,
             const TcpHolder& holder) {
    std::size_t owned = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        owned += isHolderRow(rows[i], holder) && owners[i] == static_cast<ProcessId>(holder.pid()) ? 1 : 0;
    }
    if (owned != expectedRows(holder)) {
        state.SkipWithError(("owners() gave the holder " + std::to_string(owned) + " of its " +
                             std::to_string(expectedRows(holder)) + " rows")
                                .c_str());
        return false;
    }
    return true;
}

void tickSnapshot(benchmark::State& state, TcpSource source) {
    TcpHolder* const holder = holderFor(state, static_cast<int>(state.range(0)));
    if (holder == nullptr) {
        return;
    }
    LinuxTcpTable table("/proc", source);
    auto built = table.snapshot();
    if (!holdsAll(state, built, *holder)) {
        return;
    }
    std::size_t changes = 0;
    for (auto _ : state) {
        auto rows = table.snapshot();
        if (!rows) {
            state.SkipWithError("the table cannot be read");
            break;
        }
        // What the connection list compares to decide whether to rebuild.
        if (*rows != *built) {
            ++changes;
            built = std::move(rows);
        }
        benchmark::DoNotOptimize(built->data());
    }
    if (table.source() != source) {
        state.SkipWithError("the sock_diag dump failed; /proc/net/tcp and tcp6 answered instead");
    }
    report(state, built->size(), changes);
}

// The comparison alone, of a snapshot with the rows the list was built from when the two are equal,
// so that every row is compared: the most it costs on a tick without a change.
void compareRows(benchmark::State& state) {
    TcpHolder* const holder = holderFor(state, static_cast<int>(state.range(0)));
    if (holder == nullptr) {
        return;
    }
    LinuxTcpTable table;
    const auto built = table.snapshot();
    if (!holdsAll(state, built, *holder)) {
        return;
    }
    const std::vector<TcpEntry> rows = *built;
    std::size_t changes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rows.data());
        changes += rows != *built ? 1 : 0;
    }
    report(state, rows.size(), changes);
}

// The file's text and nothing more: what reading the table costs before anyone parses it.
void readNetTcp(benchmark::State& state) {
    if (holderFor(state, static_cast<int>(state.range(0))) == nullptr) {
        return;
    }
    std::string buffer(std::size_t{8} << 20, '\0');
    std::size_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("/proc/net/tcp cannot be opened");
            break;
        }
        bytes = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data() + bytes, buffer.size() - bytes)) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || bytes + static_cast<std::size_t>(n) == buffer.size()) {
                state.SkipWithError("/proc/net/tcp cannot be read whole");
                break;
            }
            bytes += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    report(state, static_cast<std::size_t>(std::count(buffer.begin(), buffer.begin() + bytes, '\n')) - 1);
}

// The whole command, started and waited for: what a user who runs it waits for.
void command(benchmark::State& state, const std::vector<std::string>& args) {
    if (holderFor(state, static_cast<int>(state.range(0))) == nullptr) {
        return;
    }
    for (auto _ : state) {
        const int status = runToEnd("ss", args);
        if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ss failed");
            break;
        }
    }
    report(state, rowsNow());
}

void ownersCold(benchmark::State& state) {
    TcpHolder* const holder = holderFor(state, static_cast<int>(state.range(0)));
    if (holder == nullptr) {
        return;
    }
    std::optional<LinuxTcpTable> table;
    std::optional<std::vector<TcpEntry>> rows;
    std::vector<ProcessId> owners;
    std::uint64_t walks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.emplace(); // the last one goes here, untimed
        rows = table->snapshot();
        if (!holdsAll(state, rows, *holder)) {
            break;
        }
        state.ResumeTiming();
        owners = table->owners(*rows);
        walks += table->walks();
    }
    if (!state.error_occurred() && !owners.empty()) {
        ownsAll(state, *rows, owners, *holder);
    }
    report(state, rows ? rows->size() : 0, 0,
           state.iterations() > 0 ? static_cast<double>(walks) / static_cast<double>(state.iterations()) : 0);
}

void ownersWarm(benchmark::State& state, int renewed) {
    TcpHolder* const holder = holderFor(state, static_cast<int>(state.range(0)));
    if (holder == nullptr) {
        return;
    }
    LinuxTcpTable table;
    auto rows = table.snapshot();
    if (!holdsAll(state, rows, *holder) || !ownsAll(state, *rows, table.owners(*rows), *holder)) {
        return;
    }
    const std::uint64_t walksBefore = table.walks();
    std::vector<ProcessId> owners;
    for (auto _ : state) {
        if (renewed > 0) {
            state.PauseTiming();
            try {
                holder->renew(renewed);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
                break;
            }
            rows = table.snapshot();
            if (!holdsAll(state, rows, *holder)) {
                break;
            }
            state.ResumeTiming();
        }
        owners = table.owners(*rows);
    }
    if (!state.error_occurred() && !owners.empty()) {
        ownsAll(state, *rows, owners, *holder);
    }
    const auto walks = static_cast<double>(table.walks() - walksBefore);
    report(state, rows ? rows->size() : 0, 0,
           state.iterations() > 0 ? walks / static_cast<double>(state.iterations()) : 0);
}

// Wall-clock times: the commands run in child processes, whose CPU time the benchmark does not see.
// Other load on the machine only ever adds time, so the fastest repetition is reported too.
void timed(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->ComputeStatistics("min", [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        });
}

// In order of the holder's size, so that it is made once for each.
void registerAll() {
    for (const int connections : {kFew, kMany}) {
        timed(benchmark::RegisterBenchmark("tick/snapshot_sock_diag", tickSnapshot, TcpSource::SockDiag)
                  ->Arg(connections));
        timed(benchmark::RegisterBenchmark("tick/snapshot_net_tcp", tickSnapshot, TcpSource::ProcFile)
                  ->Arg(connections));
        benchmark::RegisterBenchmark("tick/compare_rows", compareRows)->Arg(connections)->MinTime(1.0);
        timed(benchmark::RegisterBenchmark("tick/read_net_tcp", readNetTcp)->Arg(connections));
        timed(benchmark::RegisterBenchmark("tick/ss_tan", command, std::vector<std::string>{"-tan"})
                  ->Arg(connections));
    }
    timed(benchmark::RegisterBenchmark("owners/cold", ownersCold)->Arg(kMany));
    timed(benchmark::RegisterBenchmark("owners/warm_10_new", ownersWarm, kRenewed)->Arg(kMany));
    timed(benchmark::RegisterBenchmark("owners/warm_all_known", ownersWarm, 0)->Arg(kMany));
    timed(benchmark::RegisterBenchmark("owners/ss_tanp", command, std::vector<std::string>{"-tanp"})
              ->Arg(kMany));
}

} // namespace
} // namespace qv::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qv::bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qv::bench::g_holder.reset();
    return 0;
}
