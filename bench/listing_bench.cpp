// The platform's listing of this machine's processes as it runs: every id, and the name and path of
// each. The whole-command comparison with ps is made by bench/report.py with qv-list-processes. Beside
// it, one pass of the process id poll that runs every second when the process connector is closed.

#include "platform/linux/pid_poll_events.h"
#include "platform/linux/proc_processes.h"

#include <algorithm>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

void listProcesses(benchmark::State& state) {
    LinuxProcesses processes;
    std::size_t ids = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto all = processes.processIds();
        if (!all) {
            state.SkipWithError("the processes cannot be listed");
            break;
        }
        ids = all->size();
        listed = 0;
        for (const ProcessId id : *all) {
            auto image = processes.image(id);
            benchmark::DoNotOptimize(image);
            listed += image ? 1 : 0;
        }
    }
    state.counters["ids"] = static_cast<double>(ids);
    state.counters["processes"] = static_cast<double>(listed);
}

BENCHMARK(listProcesses)
    ->Name("listing/list_processes")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Each pass after the first is compared with the one before, as in the running monitor.
void pidPollPass(benchmark::State& state) {
    PidPoll poll;
    if (!poll.poll()) {
        state.SkipWithError("the processes cannot be listed");
        return;
    }
    for (auto _ : state) {
        auto found = poll.poll();
        benchmark::DoNotOptimize(found);
    }
    LinuxProcesses processes;
    const auto ids = processes.processIds().value_or(std::vector<ProcessId>{});
    const auto readable = std::count_if(
        ids.begin(), ids.end(), [&](ProcessId id) { return processes.executableLink(id).has_value(); });
    state.counters["ids"] = static_cast<double>(ids.size());
    // The processes whose exe link the poll reads at every pass: those that can be opened, as above.
    state.counters["processes"] = static_cast<double>(readable);
}

BENCHMARK(pidPollPass)
    ->Name("listing/pid_poll_pass")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace
} // namespace qv::bench

BENCHMARK_MAIN();
