// SnapshotStore::compareFiles on two 100 MB files that differ only in their last byte, beside `cmp`
// on the same files. Both figures count the bytes of one file per comparison, the length compared.
//   qv_compare_bench [benchmark flags] [FILE1 FILE2]

#include "platform/linux/posix_files.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "support/scratch.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

constexpr std::size_t kFileBytes = std::size_t{100} << 20;

// Bytes with no pattern a file system or a comparison could take a shortcut on.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < size; i += sizeof state) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (std::size_t k = 0; k < sizeof state && i + k < size; ++k) {
            bytes[i + k] = static_cast<char>(state >> (8 * k));
        }
    }
    return bytes;
}

// The two files: made here, or given on the command line so that bench/report.py can hand the same ones
// to hyperfine. How a file came into the page cache changes how fast it reads back, so both tools
// must read the same files.
class CompareSetup {
public:
    CompareSetup() {
        m_folder.emplace();
        m_first = *m_folder / "first.bin";
        m_second = *m_folder / "second.bin";
        // One write each, as report.py makes its files.
        std::string bytes = noise(kFileBytes);
        writeNewFile(m_first, bytes, 0644);
        bytes.back() = static_cast<char>(~bytes.back());
        writeNewFile(m_second, bytes, 0644);
        m_length = static_cast<std::int64_t>(kFileBytes);
    }

    CompareSetup(std::string first, std::string second)
        : m_first(std::move(first))
        , m_second(std::move(second)) {
        PosixFileSystem files;
        const auto firstStamp = files.stamp(m_first, Links::Follow);
        const auto secondStamp = files.stamp(m_second, Links::Follow);
        if (!firstStamp || !secondStamp || firstStamp->size != secondStamp->size) {
            throw std::runtime_error("the files to compare must be regular files of the same length");
        }
        m_length = firstStamp->size;
    }

    const std::string& first() const { return m_first; }
    const std::string& second() const { return m_second; }
    // The length compared: the bytes of one file.
    std::int64_t length() const { return m_length; }

private:
    std::optional<ScratchFolder> m_folder;
    std::string m_first;
    std::string m_second;
    std::int64_t m_length = 0;
};

std::unique_ptr<CompareSetup> g_setup;
std::string g_setupError;

bool haveSetup(benchmark::State& state) {
    if (!g_setup) {
        state.SkipWithError(("no setup: " + g_setupError).c_str());
        return false;
    }
    return true;
}

void compareFiles(benchmark::State& state) {
    if (!haveSetup(state)) {
        return;
    }
    PosixFileSystem files;
    PosixFlavour flavour;
    // compareFiles never looks in the cache folder, so the store needs none.
    SnapshotStore snapshots(files, flavour, {});
    // Once untimed, so both files are in the page cache as they are for cmp.
    if (snapshots.compareFiles(g_setup->first(), g_setup->second()) != Match::Different) {
        state.SkipWithError("compareFiles did not find the files different");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshots.compareFiles(g_setup->first(), g_setup->second()));
    }
    state.SetBytesProcessed(state.iterations() * g_setup->length());
}

// The whole command, as a user would run it: its start-up is part of what they wait for.
void cmpCommand(benchmark::State& state) {
    if (!haveSetup(state)) {
        return;
    }
    const std::vector<std::string> args = {g_setup->first(), g_setup->second()};
    // cmp exits with 1 for files that differ.
    const auto reportsDifferent = [&args] {
        const int status = runToEnd("cmp", args);
        return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    if (!reportsDifferent()) {
        state.SkipWithError("cmp did not report the files different");
        return;
    }
    for (auto _ : state) {
        if (!reportsDifferent()) {
            state.SkipWithError("cmp did not report the files different");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_setup->length());
}

} // namespace
} // namespace qv::bench

int main(int argc, char** argv) {
    using namespace qv::bench;
    benchmark::Initialize(&argc, argv);
    // What is left after the benchmark's own flags: nothing, or the two files.
    if (argc != 3 && benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::fprintf(stderr, "usage: qv_compare_bench [benchmark flags] [FILE1 FILE2]\n");
        return 1;
    }
    try {
        g_setup =
            argc == 3 ? std::make_unique<CompareSetup>(argv[1], argv[2]) : std::make_unique<CompareSetup>();
    } catch (const std::exception& error) {
        g_setupError = error.what();
        std::fprintf(stderr, "compare setup failed: %s\n", error.what());
    }
    benchmark::RegisterBenchmark("compare/compareFiles", compareFiles)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("compare/cmp", cmpCommand)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return g_setupError.empty() ? 0 : 1;
}
