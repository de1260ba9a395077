#!/usr/bin/env bash
# Builds the benchmarks in Release mode into build-bench/, runs them and the commands a user would run
# instead (cmp, ps), times the running monitor from a program's start to its verdict, measures the CPU
# an idle qvmon takes (as root only), and prints the figures with their ratios. Run from anywhere in the
# repository:
#   bench/run.sh
# The tools it compares against come with scripts/install-deps.sh --bench.
set -euo pipefail

cd "$(dirname "$0")/.."
build=build-bench

for tool in cmake ninja hyperfine cmp ps; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/run.sh: $tool is missing; scripts/install-deps.sh --bench installs it" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-bench-run.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# Ending through exit runs the EXIT trap; a signal left to its default would skip it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The benchmarks make their scratch folders under TMPDIR: one killed outright leaves them here, and
# the trap above takes them away.
export TMPDIR=$work

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF
# Only what the benchmarks run: the rest of the program is not measured here.
cmake --build "$build" --target qv_scan_bench qv_compare_bench qv_listing_bench qv-compare-files \
    qv-list-processes qv_latency_bench qvmon

# Medians of several repetitions (the scan's fastest ones too), interleaved at random between the benchmarks of one executable: the
# figures are meant to hold on a shared machine whose other load comes and goes. The scan benchmark
# sets its own repetitions.
gbench() {
    local name=$1
    shift
    echo
    echo "== $name"
    "$build/bench/$name" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_enable_random_interleaving=true \
        --benchmark_out_format=csv --benchmark_out="$work/$name.csv" "$@"
}

# Two files of 100 MB that differ only in their last byte, each written in one piece: a file written
# in small pieces reads back markedly slower from the page cache, for any tool. The in-process and
# the whole-command comparisons read these same files.
size=$((100 * 1024 * 1024))
dd if=/dev/urandom of="$work/first.bin" bs=$size count=1 iflag=fullblock status=none
printf '\000' | dd of="$work/first.bin" bs=1 seek=$((size - 1)) conv=notrunc status=none
dd if="$work/first.bin" of="$work/second.bin" bs=$size count=1 iflag=fullblock status=none
printf '\001' | dd of="$work/second.bin" bs=1 seek=$((size - 1)) conv=notrunc status=none
first=$(printf '%q' "$work/first.bin")
second=$(printf '%q' "$work/second.bin")
compare_tool=$(printf '%q' "$build/bench/qv-compare-files")
list_tool=$(printf '%q' "$build/bench/qv-list-processes")

gbench qv_scan_bench
gbench qv_compare_bench "$work/first.bin" "$work/second.bin"
gbench qv_listing_bench

# No shell in between (-N): it would cost as much as ps itself. cmp and qv-compare-files exit with 1
# for files that differ, which hyperfine must not take for a failure (-i).
echo
echo "== hyperfine: cmp and qv-compare-files"
hyperfine -N -i --warmup 3 --min-runs 20 --export-csv "$work/hyperfine-compare.csv" \
    "cmp $first $second" "$compare_tool $first $second"
echo
echo "== hyperfine: ps and qv-list-processes"
hyperfine -N --warmup 10 --min-runs 100 --export-csv "$work/hyperfine-list.csv" \
    'ps -e -o pid=,comm=' "$list_tool"
processes_now=$(ps -e -o pid= | wc -l)

# Last, once the machine is quiet again: both wait for process events and the timers of the monitor.
echo
echo "== qv_latency_bench"
latency_load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/bench/qv_latency_bench" --out "$work/latency.csv"
latency_load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "== idle_cpu.sh"
if [[ $(id -u) == 0 ]]; then
    # Its qvmon as nobody must reach a program folder under this one.
    chmod 0711 "$work"
    QVMON=$build/qvmon bench/idle_cpu.sh --out "$work/idle.csv"
else
    echo "skipped: only root can choose how qvmon sees process events"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# A benchmark that reported an error has no figure to show.
failed=0
for csv in "$work"/qv_*_bench.csv; do
    if awk -F, '/^"/ && $9 == "true" { print "bench/run.sh: " $0; bad = 1 } END { exit !bad }' "$csv" >&2; then
        failed=1
    fi
done
if ((failed)); then
    exit 1
fi

# A column of a benchmark's median row, by its name in the header; "ms" is the time in milliseconds.
# A fourth argument picks another statistic than the median.
median() {
    awk -F, -v name="$2" -v what="$3" -v statistic="${4:-median}" '
        /^name,/ {
            for (i = 1; i <= NF; ++i) {
                gsub(/"/, "", $i)
                column[$i] = i
            }
        }
        index($1, "\"" name "/") == 1 && $1 ~ ("_" statistic "\"$") {
            if (what == "ms") {
                scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
                printf "%.4f\n", $3 * scale
            } else {
                print $(column[what])
            }
        }' "$work/$1.csv"
}
# The median time in milliseconds of command number $2 in a hyperfine export. Counted from the end
# of the row: a command may hold commas.
hyperfine_ms() {
    awk -F, -v row="$(($2 + 1))" 'NR == row { printf "%.4f\n", $(NF - 4) * 1000 }' "$work/$1.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() {
    awk -v r="$1" -v op="$2" -v t="$3" '
        BEGIN { ok = r == "" ? 0 : op == "<=" ? r <= t : op == "<" ? r < t : r >= t; print ok ? "met" : "NOT met" }'
}

list_ms=$(median qv_scan_bench scan/list_processes ms)
remembered_ms=$(median qv_scan_bench scan/routine_remembered ms)
full_ms=$(median qv_scan_bench scan/compare_all ms)
scan_rows=$(median qv_scan_bench scan/routine_remembered processes)
scan_trusted=$(median qv_scan_bench scan/routine_remembered copies)
remembered_ratio=$(ratio "$remembered_ms" "$list_ms")
list_min_ms=$(median qv_scan_bench scan/list_processes ms min)
remembered_min_ms=$(median qv_scan_bench scan/routine_remembered ms min)
full_min_ms=$(median qv_scan_bench scan/compare_all ms min)
remembered_min_ratio=$(ratio "$remembered_min_ms" "$list_min_ms")
# Load from elsewhere can flatter either figure, so the target must hold for both.
remembered_worst_ratio=$(awk -v a="$remembered_ratio" -v b="$remembered_min_ratio" 'BEGIN { print (a > b ? a : b) }')

compare_bps=$(median qv_compare_bench compare/compareFiles bytes_per_second)
cmp_bps=$(median qv_compare_bench compare/cmp bytes_per_second)
compare_ratio=$(ratio "$compare_bps" "$cmp_bps")
cmp_cmd_ms=$(hyperfine_ms hyperfine-compare 1)
compare_cmd_ms=$(hyperfine_ms hyperfine-compare 2)
# The same bytes in both commands, so the throughput ratio is the inverse of the time ratio.
compare_cmd_ratio=$(ratio "$cmp_cmd_ms" "$compare_cmd_ms")

listing_ms=$(median qv_listing_bench listing/list_processes ms)
listing_ids=$(median qv_listing_bench listing/list_processes ids)
listing_listed=$(median qv_listing_bench listing/list_processes processes)
ps_ms=$(hyperfine_ms hyperfine-list 1)
list_cmd_ms=$(hyperfine_ms hyperfine-list 2)

gibs() { awk -v b="$1" 'BEGIN { printf "%.2f GiB/s", b / 1073741824 }'; }

cat <<EOF

== Summary (medians; time ratios: lower is faster; throughput ratios: higher is faster)
machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), Linux $(uname -r), $(df -T "$work" | awk 'NR == 2 { print $2 }') under ${work%/*}
load average before: $load_before, after: $load_after

Scan of 500 processes of 60 trusted 5 MB executables ($scan_trusted of them found trusted, $scan_rows rows in all)
  (a) listing alone (ids, names, paths)       $list_ms ms
  (b) routine scan, remembered comparisons     $remembered_ms ms   (b)/(a) = $remembered_ratio
  (c) scan comparing every executable in full  $full_ms ms   (c)/(a) = $(ratio "$full_ms" "$list_ms"), (c)/(b) = $(ratio "$full_ms" "$remembered_ms")
  fastest repetitions: (a) $list_min_ms ms, (b) $remembered_min_ms ms, (c) $full_min_ms ms; (b)/(a) = $remembered_min_ratio
  target (b)/(a) <= 2, by the medians and by the fastest repetitions: $(verdict "$remembered_worst_ratio" "<=" 2)

compareFiles on two 100 MB files differing in the last byte (bytes of one file per second)
  compareFiles (in process)   $(gibs "$compare_bps")
  cmp a b (whole command)     $(gibs "$cmp_bps")
  compareFiles / cmp = $compare_ratio   target >= 0.9: $(verdict "$compare_ratio" ">=" 0.9)
  hyperfine: cmp $cmp_cmd_ms ms, qv-compare-files $compare_cmd_ms ms; throughput ratio $compare_cmd_ratio   target >= 0.9: $(verdict "$compare_cmd_ratio" ">=" 0.9)

Listing this machine's processes ($listing_ids ids, $listing_listed with an image, during the benchmark; $processes_now by ps at the end)
  LinuxProcesses, ids and images (in process)  $listing_ms ms
  hyperfine: ps -e -o pid=,comm= $ps_ms ms, qv-list-processes $list_cmd_ms ms; qv-list-processes / ps = $(ratio "$list_cmd_ms" "$ps_ms")

Process start to verdict, a fresh unknown program each start (seconds; load average before: $latency_load_before, after: $latency_load_after)
EOF

# One line per event source; a source with misses has not met its target, whatever its median.
awk -F, 'NR > 1 {
        if ($3 != "yes") { printf "  %-18s not measured: qvmon uses the %s here\n", $1 ":", $2; next }
        target = $1 == "connector" ? 0.6 : 1.1
        median = $6 == "" ? "missed" : sprintf("%.3f", $6 / 1000)
        p90 = $7 == "" ? "missed" : sprintf("%.3f", $7 / 1000)
        max = $8 == "" ? "missed" : sprintf("%.3f", $8 / 1000)
        met = $5 == 0 && $6 != "" && $6 / 1000 <= target
        printf "  %-18s %d starts, %d missed: median %s, 90th percentile %s, max %s   target median <= %.1f s: %s\n",
            $2 ":", $4, $5, median, p90, max, target, met ? "met" : "NOT met"
    }' "$work/latency.csv"

if [[ -f $work/idle.csv ]]; then
    echo
    echo "Idle CPU of a running qvmon (share of one core)"
    while IFS=, read -r mode events elapsed cpu percent tasks before after; do
        printf '  %-10s %-18s %6s%% (%s s in %s s; %s tasks started meanwhile; load %s, then %s)   target < 0.3%%: %s\n' \
            "$mode" "$events" "$percent" "$cpu" "$elapsed" "$tasks" "$before" "$after" "$(verdict "$percent" "<" 0.3)"
    done < <(tail -n +2 "$work/idle.csv")
fi

echo
echo "== tcp_run.sh"
QV_BENCH_BUILD=$build bench/tcp_run.sh
