#!/usr/bin/env bash
# Builds the TCP table benchmark in Release mode, runs it and prints its figures beside `ss -tan` and
# `ss -tanp`, with the ratios and targets. Run from anywhere in the repository:
#   bench/tcp_run.sh
# The build folder is build-bench/, or $QV_BENCH_BUILD. The benchmark's helper holds up to 8,001
# sockets, so the hard limit on open files (ulimit -Hn) must allow 8,064.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${QV_BENCH_BUILD:-build-bench}

for tool in cmake ninja ss; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/tcp_run.sh: $tool is missing; scripts/install-deps.sh --bench installs it" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-tcp-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target qv_tcp_bench qv-bench-tcp-holder

# The ticks: medians of 5 repetitions, in order, since the helper is remade for every switch between
# 100 and 4,000 connections. The owners: 10 repetitions interleaved at random with ss -tanp's, all
# over the same 4,000 connections, so that load from elsewhere falls on both alike.
echo
echo "== qv_tcp_bench: ticks"
"$build/bench/qv_tcp_bench" --benchmark_filter='^tick/' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out_format=csv --benchmark_out="$work/tick.csv"
echo
echo "== qv_tcp_bench: owners"
"$build/bench/qv_tcp_bench" --benchmark_filter='^owners/' --benchmark_repetitions=10 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out_format=csv --benchmark_out="$work/owners.csv"
cat "$work/tick.csv" "$work/owners.csv" >"$work/tcp.csv"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# A benchmark that reported an error has no figure to show.
if awk -F, '/^"/ && $9 == "true" { print "bench/tcp_run.sh: " $0; bad = 1 } END { exit !bad }' "$work/tcp.csv" >&2; then
    exit 1
fi

# A column of a benchmark's median row, by its name in the header; "ms" is the time in milliseconds.
# A third argument picks another statistic than the median ("min": the fastest repetition).
median() {
    awk -F, -v name="$1" -v what="$2" -v statistic="${3:-median}" '
        /^name,/ {
            for (i = 1; i <= NF; ++i) {
                gsub(/"/, "", $i)
                column[$i] = i
            }
        }
        index($1, "\"" name "/") == 1 && $1 ~ ("_" statistic "\"$") {
            if (what == "ms") {
                scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
                printf "%.3f\n", $3 * scale
            } else {
                print $(column[what])
            }
        }' "$work/tcp.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print r <= t ? "met" : "NOT met" }'; }

tick_line() {
    local n=$1
    local diag proc raw ss
    diag=$(median "tick/snapshot_sock_diag/$n" ms)
    proc=$(median "tick/snapshot_net_tcp/$n" ms)
    raw=$(median "tick/read_net_tcp/$n" ms)
    ss=$(median "tick/ss_tan/$n" ms)
    printf '  %5d connections (%s rows): snapshot() by sock_diag %s ms, by net/tcp %s ms; reading net/tcp alone %s ms; ss -tan %s ms\n' \
        "$n" "$(median "tick/snapshot_sock_diag/$n" rows)" "$diag" "$proc" "$raw" "$ss"
    printf '        sock_diag / net/tcp = %s, sock_diag / ss -tan = %s\n' "$(ratio "$diag" "$proc")" "$(ratio "$diag" "$ss")"
}

cold=$(median owners/cold/4000 ms)
warm=$(median owners/warm_10_new/4000 ms)
known=$(median owners/warm_all_known/4000 ms)
ssp=$(median owners/ss_tanp/4000 ms)
cold_min=$(median owners/cold/4000 ms min)
warm_min=$(median owners/warm_10_new/4000 ms min)
known_min=$(median owners/warm_all_known/4000 ms min)
ssp_min=$(median owners/ss_tanp/4000 ms min)

cat <<EOF_SUMMARY

== Summary (medians; time ratios: lower is faster)
machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), Linux $(uname -r)
load average before: $load_before, after: $load_after

A tick with no change: snapshot() and the row-count comparison
$(tick_line 100)
$(tick_line 4000)

A rebuild's owners() at 4,000 connections ($(median owners/cold/4000 rows) rows), beside ss -tanp ($ssp ms)
  cold (first call of a new table)       $cold ms   / ss -tanp = $(ratio "$cold" "$ssp")   target <= 1.0: $(verdict "$(ratio "$cold" "$ssp")" 1.0)
  warm, all but 10 sockets known         $warm ms   / ss -tanp = $(ratio "$warm" "$ssp")   target <= 0.25: $(verdict "$(ratio "$warm" "$ssp")" 0.25)
       ($(median owners/warm_10_new/4000 walks_per_call) walks per call)
  warm, every socket known               $known ms   / ss -tanp = $(ratio "$known" "$ssp")   target <= 0.25: $(verdict "$(ratio "$known" "$ssp")" 0.25)
       ($(median owners/warm_all_known/4000 walks_per_call) walks per call)
  fastest repetitions: cold $cold_min ms, warm $warm_min ms, every socket known $known_min ms, ss -tanp $ssp_min ms;
       ratios $(ratio "$cold_min" "$ssp_min"), $(ratio "$warm_min" "$ssp_min"), $(ratio "$known_min" "$ssp_min")
EOF_SUMMARY
