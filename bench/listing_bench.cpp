// The platform's listing of this machine's processes as it runs: every id, and the name and path of
// each. The whole-command comparison with ps is made by bench/report.sh with qv-list-processes.

#include "platform/linux/proc_processes.h"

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

} // namespace
} // namespace qv::bench

BENCHMARK_MAIN();
