// What the history adds to every scan: ScanHistory::record() of a scan of 500 processes, 20 of them
// unknown or changed programs. A rescan that finds the same set is the common case and writes nothing;
// beside it, scans whose set changes each time, with the entries going to a log that drops them.

#include "scan/scan_history.h"

#include <string>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

constexpr int kRows = 500;
constexpr int kFlagged = 20; // unknown or changed, one process each

class DroppedLog final : public EventLog {
public:
    void write(const LogEntry& entry) override { benchmark::DoNotOptimize(entry.message.data()); }
};

// A scan's result as the scanner makes it; `variant` renames the flagged programs.
ScanResult scanResult(int variant) {
    ScanResult result;
    for (int i = 0; i < kRows; ++i) {
        ProcessRow row;
        row.id = static_cast<ProcessId>(1000 + i);
        row.image.path = "/usr/lib/some/long/folder/program-" + std::to_string(i % 60);
        row.entry = row.image.path;
        if (i % (kRows / kFlagged) == 0) {
            row.image.path =
                "/home/user/Downloads/program-" + std::to_string(variant) + "-" + std::to_string(i);
            row.entry = row.image.path;
            row.icon = i % 2 == 0 ? RowIcon::Unknown : RowIcon::Changed;
            (row.icon == RowIcon::Unknown ? result.unknown : result.changed).push_back(row.image.path);
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

void sameSet(benchmark::State& state) {
    DroppedLog log;
    ScanHistory history(log);
    const ScanResult result = scanResult(0);
    history.record(result);
    for (auto _ : state) {
        history.record(result);
    }
}

void changedSet(benchmark::State& state) {
    DroppedLog log;
    ScanHistory history(log);
    const ScanResult results[] = {scanResult(0), scanResult(1)};
    int next = 0;
    for (auto _ : state) {
        history.record(results[next]);
        next = 1 - next;
    }
}

BENCHMARK(sameSet)->Name("history/same_set")->Unit(benchmark::kMicrosecond);
BENCHMARK(changedSet)->Name("history/changed_set")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qv::bench

BENCHMARK_MAIN();
