#!/usr/bin/env bash
# Runs every benchmark of the project beside the commands a user would run instead (cmp, ps, ss), in
# one run, and writes docs/PERFORMANCE.md from its figures: each as a ratio to its peer, against its
# target, with the machine it ran on. Run from anywhere in the repository, as root for the idle CPU
# figures and the desktop-sized TCP tables:
#   bench/report.sh [--out FILE]
# It builds in Release mode into build-bench/ (and bench/memory_hour.sh into build-memory-hour/). The
# tools it compares against come with scripts/install-deps.sh --bench.
set -euo pipefail

cd "$(dirname "$0")/.."
repository=$(pwd)
build=build-bench
out=docs/PERFORMANCE.md
while (($#)); do
    case $1 in
    --out) out=$2; shift 2 ;;
    *) echo "usage: bench/report.sh [--out FILE]" >&2; exit 2 ;;
    esac
done

# How long the parts that wait on the monitor's timers run: the whole run stays under a quarter of an
# hour on two cores.
latency_starts=40
idle_seconds=40

for tool in cmake ninja hyperfine cmp ps ss awk; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/report.sh: $tool is missing; scripts/install-deps.sh --bench installs it" >&2
        exit 1
    fi
done
# The TCP benchmark's helper holds up to 8,001 sockets.
if (($(ulimit -Hn) < 8064)); then
    echo "bench/report.sh: the hard limit on open files (ulimit -Hn) is below 8,064" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-report.XXXXXX")
ehash=/proc/sys/net/ipv4/tcp_child_ehash_entries
ehash_before=
cleanup() {
    [[ -z $ehash_before ]] || echo "$ehash_before" >"$ehash"
    rm -rf -- "$work"
}
trap cleanup EXIT
# Ending through exit runs the EXIT trap; a signal left to its default would skip it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The benchmarks make their scratch folders under TMPDIR: one killed outright leaves them here, and
# the trap above takes them away. qvmon as nobody must reach a program folder under this one.
export TMPDIR=$work
chmod 0711 "$work"

started_at=$(date -u '+%Y-%m-%d %H:%M')
started_s=$SECONDS
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)

# == Build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target qv_scan_bench qv_compare_bench qv_listing_bench qv-compare-files \
    qv-list-processes qv_latency_bench qv_tcp_bench qv-bench-tcp-holder qvmon
build_seconds=$((SECONDS - started_s))

# == Scan, compareFiles and the listing, beside cmp and ps
# Medians of several repetitions (the scan's fastest ones too), interleaved at random between the
# benchmarks of one executable: the figures are meant to hold on a shared machine whose other load
# comes and goes. The scan benchmark sets its own repetitions.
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

load_scan_before=$(load)
gbench qv_scan_bench
gbench qv_compare_bench "$work/first.bin" "$work/second.bin"
gbench qv_listing_bench
# No shell in between (-N): it would cost as much as ps itself. cmp and qv-compare-files exit with 1
# for files that differ, which hyperfine must not take for a failure (-i).
echo
echo "== hyperfine: cmp and qv-compare-files"
hyperfine -N -i --warmup 3 --min-runs 20 --export-csv "$work/hyperfine-compare.csv" \
    "cmp $first $second" "$(printf '%q' "$build/bench/qv-compare-files") $first $second"
echo
echo "== hyperfine: ps and qv-list-processes"
hyperfine -N --warmup 10 --min-runs 100 --export-csv "$work/hyperfine-list.csv" \
    'ps -e -o pid=,comm=' "$(printf '%q' "$build/bench/qv-list-processes")"
processes_now=$(ps -e -o pid= | wc -l)
load_scan_after=$(load)

# == The TCP table beside ss -tan and ss -tanp
# The ticks: medians of 5 repetitions, in order, since the helper is remade for every switch between
# 100 and 4,000 connections. The owners: 10 repetitions interleaved at random with ss -tanp's, all
# over the same 4,000 connections, so that load from elsewhere falls on both alike.
load_tcp_before=$(load)
echo
echo "== qv_tcp_bench: ticks"
"$build/bench/qv_tcp_bench" --benchmark_filter='^tick/' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out_format=csv --benchmark_out="$work/tick.csv"
echo
echo "== qv_tcp_bench: owners"
"$build/bench/qv_tcp_bench" --benchmark_filter='^owners/' --benchmark_repetitions=10 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out_format=csv --benchmark_out="$work/owners.csv"
load_tcp_after=$(load)

# == The running monitor; last, once the machine is quiet again: these wait on its timers.
echo
echo "== qv_latency_bench"
load_latency_before=$(load)
"$build/bench/qv_latency_bench" --starts "$latency_starts" --out "$work/latency.csv"
load_latency_after=$(load)

as_root=no
[[ $(id -u) != 0 ]] || as_root=yes
echo
echo "== idle_cpu.sh"
if [[ $as_root == yes ]]; then
    QVMON=$build/qvmon bench/idle_cpu.sh --seconds "$idle_seconds" --out "$work/idle.csv"
else
    echo "skipped: only root can choose how qvmon sees process events"
fi

# The kernel's established-socket table, which every read of the TCP table walks, has its size set at
# boot from the memory; a network namespace made while tcp_child_ehash_entries is set gets a table of
# that size instead (Linux 6.1 and later, root), as an 8 or 16 GiB desktop has.
echo
echo "== idle_cpu.sh and the TCP table's reads on desktop-sized tables"
namespaces=no
if [[ $as_root == yes && -w $ehash ]] && command -v unshare >/dev/null && command -v ip >/dev/null; then
    namespaces=yes
    ehash_before=$(<"$ehash")
    for buckets in 131072 65536; do
        echo "$buckets" >"$ehash"
        unshare -n bash -c '
            set -e
            ip link set lo up
            QVMON=$1/qvmon bench/idle_cpu.sh --seconds "$2" --out "$3/idle-$4.csv" connector
            "$1/bench/qv_tcp_bench" --benchmark_filter="^tick/snapshot_(sock_diag|net_tcp)/100/" \
                --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
                --benchmark_out_format=csv --benchmark_out="$3/tick-$4.csv"' \
            namespace "$build" "$idle_seconds" "$work" "$buckets"
    done
    echo "$ehash_before" >"$ehash"
    ehash_before=
else
    echo "skipped: needs root, $ehash (Linux 6.1 and later), unshare and ip"
fi

echo
echo "== memory_hour.sh"
load_memory_before=$(load)
bench/memory_hour.sh --out "$work/memory.md"
load_memory_after=$(load)
load_end=$(load)
finished_at=$(date -u '+%H:%M')
run_minutes=$(((SECONDS - started_s + 30) / 60))

# A benchmark that reported an error has no figure to show.
failed=0
for csv in "$work"/qv_*_bench.csv "$work"/tick*.csv "$work"/owners.csv; do
    [[ -f $csv ]] || continue
    if awk -F, '/^"/ && $9 == "true" { print "bench/report.sh: " $0; bad = 1 } END { exit !bad }' "$csv" >&2; then
        failed=1
    fi
done
if ((failed)); then
    exit 1
fi

# == The figures
# A column of a benchmark's median row in a CSV of Google Benchmark, by its name in the header; "ms" is
# the time in milliseconds. A fourth argument picks another statistic ("min": the fastest repetition).
median() {
    awk -F, -v name="$2" -v what="$3" -v statistic="${4:-median}" '
        /^name,/ {
            delete column
            for (i = 1; i <= NF; ++i) {
                gsub(/"/, "", $i)
                column[$i] = i
            }
        }
        index($1, "\"" name "/") == 1 && $1 ~ ("_" statistic "\"$") {
            if (what == "ms") {
                scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
                printf "%.6f\n", $3 * scale
            } else {
                print $(column[what])
            }
        }' "$work/$1.csv"
}
# Column $3 (median, mean or stddev) of command number $2 in a hyperfine export, in milliseconds.
# Counted from the end of the row: a command may hold commas.
hyperfine_ms() {
    awk -F, -v row="$(($2 + 1))" -v what="$3" '
        NR == row { at = what == "mean" ? NF - 6 : what == "stddev" ? NF - 5 : NF - 4; printf "%.6f\n", $at * 1000 }' \
        "$work/$1.csv"
}
# Three significant figures, without an exponent.
num() {
    awk -v v="$1" 'BEGIN { a = v < 0 ? -v : v
        printf (a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f") "\n", v }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
# "Met" or "Not met", for a figure against a target: $2 is <=, < or >=.
verdict() {
    awk -v r="$1" -v op="$2" -v t="$3" '
        BEGIN { ok = r == "" ? 0 : op == "<=" ? r <= t : op == "<" ? r < t : r >= t; print ok ? "Met" : "Not met" }'
}
gibs() { awk -v b="$1" 'BEGIN { printf "%.2f\n", b / 1073741824 }'; }
# 262144 as 262,144.
grouped() {
    awk -v n="$1" 'BEGIN {
        s = sprintf("%d", n)
        while (length(s) > 3) { tail = "," substr(s, length(s) - 2) tail; s = substr(s, 1, length(s) - 3) }
        print s tail }'
}
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }

# The machine.
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
cpu_mhz=$(awk -F': ' '/^cpu MHz/ { printf "%.0f", $2; exit }' /proc/cpuinfo)
cpus=$(nproc)
threads_per_core=$(lscpu 2>/dev/null | awk -F: '/^Thread\(s\) per core/ { gsub(/ /, "", $2); print $2 }')
memory_gib=$(awk '/^MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
kernel=$(uname -r)
debian=$(. /etc/os-release && echo "$PRETTY_NAME")
[[ ! -f /etc/debian_version ]] || debian+=" (Debian $(</etc/debian_version))"
virt=$(systemd-detect-virt 2>/dev/null || true)
compiler_path=$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build/CMakeCache.txt")
compiler=$("$compiler_path" --version | head -1)
tmp_fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')
buckets_here=$( (dmesg 2>/dev/null || true) |
    awk '/TCP established hash table entries:/ { for (i = 1; i < NF; ++i) if ($i == "entries:") n = $(i + 1) } END { print n }')
if [[ -n $buckets_here ]]; then
    buckets_here=$(grouped "$buckets_here")
else
    buckets_here="an unknown number of"
fi
package() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "unknown"; }
tools="$(cmake --version | head -1), Google Benchmark $(package libbenchmark-dev) (Debian), Qt $(package qt6-base-dev) (Debian), $(hyperfine --version), $(cmp --version | head -1), $(ps --version), $(ss --version), $(setpriv --version 2>/dev/null || echo setpriv missing), bash $BASH_VERSION"
commit=$(git rev-parse --short HEAD)
changed=$(git status --porcelain -- src bench CMakeLists.txt | wc -l)
if ((changed)); then
    commit_note="commit \`$commit\` with $changed changed files in \`src/\` and \`bench/\` not yet committed"
else
    commit_note="commit \`$commit\`"
fi
cpu_line="$cpus (\`nproc\`)"
case $threads_per_core in
"") ;;
1) cpu_line+=", one thread per core" ;;
*) cpu_line+=", $threads_per_core threads per core" ;;
esac
[[ -z $virt || $virt == none ]] || cpu_line+=", under $virt (\`systemd-detect-virt\`)"
# Whether other work was going on: any 1-minute load average above half a core during the run.
busiest=$(printf '%s\n' "$load_start" "$load_scan_before" "$load_scan_after" "$load_tcp_before" \
    "$load_tcp_after" "$load_latency_before" "$load_latency_after" "$load_memory_before" "$load_end" |
    awk '{ if ($1 > m) m = $1 } END { print m + 0 }')
if awk -v m="$busiest" 'BEGIN { exit !(m > 0.5) }'; then
    busy_note="**The machine was busy during this run**: the 1-minute load average reached $busiest on its $cpus CPUs, from other work besides the benchmarks. Other load only ever adds time, so the figures may come out slower than on a quiet machine, and the idle CPU figures higher; the ratios, whose two sides ran interleaved or back to back, move less."
else
    busy_note="The machine was quiet during this run: the 1-minute load average stayed at or below $busiest."
fi

# 1. The scan.
list_ms=$(median qv_scan_bench scan/list_processes ms)
remembered_ms=$(median qv_scan_bench scan/routine_remembered ms)
full_ms=$(median qv_scan_bench scan/compare_all ms)
list_min_ms=$(median qv_scan_bench scan/list_processes ms min)
remembered_min_ms=$(median qv_scan_bench scan/routine_remembered ms min)
full_min_ms=$(median qv_scan_bench scan/compare_all ms min)
scan_rows=$(median qv_scan_bench scan/routine_remembered processes | awk '{ printf "%d", $1 }')
scan_trusted=$(median qv_scan_bench scan/routine_remembered copies | awk '{ printf "%d", $1 }')
scan_others=$((scan_rows - scan_trusted))
scan_ratio=$(ratio "$remembered_ms" "$list_ms")
scan_ratio_min=$(ratio "$remembered_min_ms" "$list_min_ms")
# Load from elsewhere can flatter either figure, so the target must hold for both.
scan_verdict=$(verdict "$(larger "$scan_ratio" "$scan_ratio_min")" "<=" 2)
full_ratio=$(num "$(ratio "$full_ms" "$list_ms")")
full_ratio_min=$(num "$(ratio "$full_min_ms" "$list_min_ms")")
full_over_remembered=$(ratio "$full_ms" "$remembered_ms" | awk '{ printf "%.0f", $1 }')
list_ms_f=$(num "$list_ms") remembered_ms_f=$(num "$remembered_ms") full_ms_f=$(num "$full_ms")
list_min_ms_f=$(num "$list_min_ms") remembered_min_ms_f=$(num "$remembered_min_ms") full_min_ms_f=$(num "$full_min_ms")

# 2. compareFiles beside cmp.
compare_bps=$(median qv_compare_bench compare/compareFiles bytes_per_second)
cmp_bps=$(median qv_compare_bench compare/cmp bytes_per_second)
compare_ms=$(num "$(median qv_compare_bench compare/compareFiles ms)")
cmp_ms=$(num "$(median qv_compare_bench compare/cmp ms)")
compare_gibs=$(gibs "$compare_bps") cmp_gibs=$(gibs "$cmp_bps")
compare_ratio=$(ratio "$compare_bps" "$cmp_bps")
hf_cmp_ms=$(hyperfine_ms hyperfine-compare 1 median)
hf_compare_ms=$(hyperfine_ms hyperfine-compare 2 median)
hf_cmp=$(num "$hf_cmp_ms") hf_compare=$(num "$hf_compare_ms")
hf_cmp_mean=$(num "$(hyperfine_ms hyperfine-compare 1 mean)") hf_cmp_sd=$(num "$(hyperfine_ms hyperfine-compare 1 stddev)")
hf_compare_mean=$(num "$(hyperfine_ms hyperfine-compare 2 mean)") hf_compare_sd=$(num "$(hyperfine_ms hyperfine-compare 2 stddev)")
hf_cmp_gibs=$(awk -v ms="$hf_cmp_ms" -v b="$size" 'BEGIN { printf "%.2f", b / (ms / 1000) / 1073741824 }')
hf_compare_gibs=$(awk -v ms="$hf_compare_ms" -v b="$size" 'BEGIN { printf "%.2f", b / (ms / 1000) / 1073741824 }')
# The same bytes in both commands, so the throughput ratio is the inverse of the time ratio.
compare_cmd_ratio=$(ratio "$hf_cmp_ms" "$hf_compare_ms")
compare_verdict=$(verdict "$compare_ratio" ">=" 0.9)
compare_cmd_verdict=$(verdict "$compare_cmd_ratio" ">=" 0.9)
if [[ $compare_verdict == Met && $compare_cmd_verdict == Met ]]; then
    compare_summary="Met**, in process and command against command"
else
    compare_summary="$compare_verdict in process, ${compare_cmd_verdict,} command against command**"
fi
compare_extra_ms=$(awk -v a="$hf_compare_ms" -v b="$(median qv_compare_bench compare/compareFiles ms)" 'BEGIN { printf "%.0f", a - b }')

# 3. The listing beside ps.
listing_ms=$(num "$(median qv_listing_bench listing/list_processes ms)")
listing_ids=$(median qv_listing_bench listing/list_processes ids | awk '{ printf "%d", $1 }')
listing_listed=$(median qv_listing_bench listing/list_processes processes | awk '{ printf "%d", $1 }')
poll_pass_ms=$(median qv_listing_bench listing/pid_poll_pass ms)
poll_pass=$(num "$poll_pass_ms")
poll_links=$(median qv_listing_bench listing/pid_poll_pass processes | awk '{ printf "%d", $1 }')
# One pass a second: its milliseconds per second, as a share of one core.
poll_share=$(awk -v ms="$poll_pass_ms" 'BEGIN { printf "%.3f", ms / 10 }')
hf_ps_ms=$(hyperfine_ms hyperfine-list 1 median)
hf_list_ms=$(hyperfine_ms hyperfine-list 2 median)
hf_ps=$(num "$hf_ps_ms") hf_list=$(num "$hf_list_ms")
hf_ps_mean=$(num "$(hyperfine_ms hyperfine-list 1 mean)") hf_ps_sd=$(num "$(hyperfine_ms hyperfine-list 1 stddev)")
hf_list_mean=$(num "$(hyperfine_ms hyperfine-list 2 mean)") hf_list_sd=$(num "$(hyperfine_ms hyperfine-list 2 stddev)")
list_ratio=$(ratio "$hf_list_ms" "$hf_ps_ms")
list_speedup=$(ratio "$hf_ps_ms" "$hf_list_ms" | awk '{ printf "%.1f", $1 }')

# 4. Process start to verdict: one row per source; a source with misses has not met its target,
# whatever its median.
latency_target() { [[ $1 == connector ]] && echo 0.6 || echo 1.1; }
latency_field() { awk -F, -v source="$1" -v n="$2" '$1 == source { print $n }' "$work/latency.csv"; }
seconds() { [[ -z $1 ]] && echo missed || awk -v ms="$1" 'BEGIN { printf "%.3f s", ms / 1000 }'; }
latency_rows=
latency_verdicts=()
for source in connector poll; do
    kind=$(latency_field "$source" 2)
    if [[ $(latency_field "$source" 3) != yes ]]; then
        latency_rows+="| $kind | not measured: qvmon uses the other source here | | | | | | |"$'\n'
        latency_verdicts+=("not measured")
        continue
    fi
    missed=$(latency_field "$source" 5)
    median_ms=$(latency_field "$source" 6)
    target=$(latency_target "$source")
    if [[ $missed == 0 && -n $median_ms ]]; then
        latency_verdicts+=("$(verdict "$(awk -v ms="$median_ms" 'BEGIN { print ms / 1000 }')" "<=" "$target")")
    else
        latency_verdicts+=("Not met")
    fi
    latency_rows+="| $kind | $(latency_field "$source" 4) | $missed | **$(seconds "$median_ms")** | $(seconds "$(latency_field "$source" 7)") | $(seconds "$(latency_field "$source" 8)") | $(seconds "$(latency_field "$source" 9)") | $(latency_field "$source" 10) |"$'\n'
done
latency_connector_median=$(seconds "$(latency_field connector 6)")
latency_poll_median=$(seconds "$(latency_field poll 6)")
latency_trusted=$(latency_field connector 12)
latency_fileless=$(latency_field connector 13)
if [[ ${latency_verdicts[0]} == Met && ${latency_verdicts[1]} == Met ]]; then
    latency_verdict="Both met"
else
    latency_verdict="With the connector: ${latency_verdicts[0]}; with the poll: ${latency_verdicts[1]}"
fi

# 5 and 8. Idle CPU: a table row per mode of an idle_cpu.sh CSV.
idle_rows() {
    local mode events elapsed cpu percent tasks before after
    while IFS=, read -r mode events elapsed cpu percent tasks before after; do
        printf '| %s | %s | %s s in %s s | **%s%%** | %s | %s, then %s |\n' \
            "$mode" "$events" "$cpu" "$elapsed" "$percent" "$tasks" "$before" "$after"
    done < <(tail -n +2 "$1")
}
idle_met=0
idle_missed=0
if [[ -f $work/idle.csv ]]; then
    idle_table=$(idle_rows "$work/idle.csv")
    while IFS=, read -r _ _ _ _ percent _; do
        if [[ $(verdict "$percent" "<" 0.3) == Met ]]; then idle_met=$((idle_met + 1)); else idle_missed=$((idle_missed + 1)); fi
    done < <(tail -n +2 "$work/idle.csv")
    idle_connector=$(awk -F, '$1 == "connector" { print $5 }' "$work/idle.csv")
    idle_brief=$(awk -F, 'NR > 1 { printf "%s%s%% (%s)", sep, $5, $1; sep = ", " }' "$work/idle.csv")
    if ((idle_missed == 0)); then
        idle_verdict="Met in all three ways"
    elif ((idle_met == 0)); then
        idle_verdict="Not met, in any of the three ways"
    else
        idle_verdict="Met in $idle_met of the three ways, not in $idle_missed"
    fi
    idle_section=$(cat <<EOF_IDLE
**Figures** (the load average is the 1-minute one, before and after each part):

| | events | CPU | share of one core | processes and threads started meanwhile | load average |
|---|---|---|---|---|---|
$idle_table

**Target: below 0.3% of one core. $idle_verdict.**
EOF_IDLE
)
else
    idle_connector=
    idle_brief="not measured"
    idle_verdict="Not measured"
    idle_section="**Not measured in this run**: only root can choose how \`qvmon\` sees process events, and the run was not root's."
fi

# 6. The TCP table on each tick.
tick() { num "$(median tick "tick/$1/$2" ms "${3:-median}")"; }
tick_ratio() { ratio "$(median tick "tick/$1/$3" ms)" "$(median tick "tick/$2/$3" ms)"; }
tick_rows_few=$(grouped "$(median tick tick/snapshot_sock_diag/100 rows)")
tick_rows_many=$(grouped "$(median tick tick/snapshot_sock_diag/4000 rows)")
tick_changes=$(awk -F, '/^name,/ { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == "changes") c = i } }
    /_median"/ && c { s += $c } END { printf "%d", s }' "$work/tick.csv")
if ((tick_changes == 0)); then
    tick_changes_note="No tick saw the rows change."
else
    tick_changes_note="Some ticks saw the rows change ($tick_changes in the medians), through connections elsewhere on the machine."
fi
diag_vs_file_many=$(tick_ratio snapshot_sock_diag snapshot_net_tcp 4000)
diag_ms_many=$(tick snapshot_sock_diag 4000)
tick_diag_few=$(tick snapshot_sock_diag 100)
# The comparison alone, in microseconds.
compare_us() { num "$(awk -v ms="$(median tick "tick/compare_rows/$1" ms)" 'BEGIN { print ms * 1000 }')"; }
# Ten ticks a second.
diag_share=$(awk -v ms="$(median tick tick/snapshot_sock_diag/4000 ms)" 'BEGIN { printf "%.1f", ms * 10 / 1000 * 100 }')
tick_table=$(cat <<EOF_TICK
| | 100 connections ($tick_rows_few rows) | 4,000 connections ($tick_rows_many rows) |
|---|---|---|
| \`snapshot()\` by sock_diag | $(tick snapshot_sock_diag 100) ms ($(tick snapshot_sock_diag 100 min)) | **$diag_ms_many ms** ($(tick snapshot_sock_diag 4000 min)) |
| \`snapshot()\` by /proc/net/tcp | $(tick snapshot_net_tcp 100) ms ($(tick snapshot_net_tcp 100 min)) | $(tick snapshot_net_tcp 4000) ms ($(tick snapshot_net_tcp 4000 min)) |
| comparing the rows alone | $(compare_us 100) µs | $(compare_us 4000) µs |
| reading /proc/net/tcp alone | $(tick read_net_tcp 100) ms ($(tick read_net_tcp 100 min)) | $(tick read_net_tcp 4000) ms ($(tick read_net_tcp 4000 min)) |
| \`ss -tan\`, whole command | $(tick ss_tan 100) ms ($(tick ss_tan 100 min)) | $(tick ss_tan 4000) ms ($(tick ss_tan 4000 min)) |
| sock_diag / /proc/net/tcp | $(tick_ratio snapshot_sock_diag snapshot_net_tcp 100) | **$diag_vs_file_many** |
| sock_diag / \`ss -tan\` | $(tick_ratio snapshot_sock_diag ss_tan 100) | $(tick_ratio snapshot_sock_diag ss_tan 4000) |
EOF_TICK
)

# 7. owners() at 4,000 connections.
owners_ms() { median owners "owners/$1/4000" ms "${2:-median}"; }
ssp=$(owners_ms ss_tanp) ssp_min=$(owners_ms ss_tanp min)
owners_row() {
    local ms min
    ms=$(owners_ms "$1") min=$(owners_ms "$1" min)
    printf '| %s | %s ms | %s ms | **%s** | %s |' "$2" "$(num "$ms")" "$(num "$min")" "$(ratio "$ms" "$ssp")" "$(ratio "$min" "$ssp_min")"
}
owners_rows=$(grouped "$(median owners owners/cold/4000 rows)")
cold_ratio=$(ratio "$(owners_ms cold)" "$ssp")
warm_ratio=$(ratio "$(owners_ms warm_10_new)" "$ssp")
known_ratio=$(ratio "$(owners_ms warm_all_known)" "$ssp")
cold_verdict=$(verdict "$cold_ratio" "<=" 1.0)
warm_verdict=$(verdict "$warm_ratio" "<=" 0.25)
known_verdict=$(verdict "$known_ratio" "<=" 0.25)
walks_cold=$(median owners owners/cold/4000 walks_per_call | awk '{ printf "%g", $1 }')
walks_warm=$(median owners owners/warm_10_new/4000 walks_per_call | awk '{ printf "%g", $1 }')
walks_known=$(median owners owners/warm_all_known/4000 walks_per_call | awk '{ printf "%g", $1 }')
owners_table=$(cat <<EOF_OWNERS
| | median | fastest repetition | beside \`ss -tanp\` (medians) | (fastest) |
|---|---|---|---|---|
$(owners_row cold "cold")
$(owners_row warm_10_new "warm, 10 sockets new")
$(owners_row warm_all_known "warm, every socket known")
| \`ss -tanp\`, whole command | $(num "$ssp") ms | $(num "$ssp_min") ms | 1 | 1 |
EOF_OWNERS
)
if [[ $warm_verdict == Met && $known_verdict == Met ]]; then
    warm_summary="Met** in this run, with 10 new sockets ($warm_ratio) and with every socket known ($known_ratio), though with little to spare"
elif [[ $known_verdict == Met ]]; then
    warm_summary="Not met** with 10 new sockets ($warm_ratio); met with every socket known ($known_ratio)"
else
    warm_summary="Not met**, neither with 10 new sockets ($warm_ratio) nor with every socket known ($known_ratio)"
fi

# 8. Desktop-sized tables.
if [[ $namespaces == yes ]]; then
    desktop_row() {
        local percent
        percent=$(awk -F, 'NR == 2 { print $5 }' "$work/idle-$1.csv")
        printf '| %s buckets (%s) | %s ms (sock_diag), %s ms (`/proc/net/tcp`) | %s | **%s%%** |' \
            "$(grouped "$1")" "$2" "$(num "$(median "tick-$1" tick/snapshot_sock_diag/100 ms)")" \
            "$(num "$(median "tick-$1" tick/snapshot_net_tcp/100 ms)")" \
            "$(awk -F, 'NR == 2 { print $2 }' "$work/idle-$1.csv")" "$percent"
    }
    small_percent=$(awk -F, 'NR == 2 { print $5 }' "$work/idle-65536.csv")
    middle_percent=$(awk -F, 'NR == 2 { print $5 }' "$work/idle-131072.csv")
    small_verdict=$(verdict "$small_percent" "<" 0.5)
    desktop_brief="$small_percent% (8 GiB's table), $middle_percent% (16 GiB's)"
    middle_verdict=$(verdict "$middle_percent" "<" 0.5)
    if [[ $small_verdict == Met && $middle_verdict == Met ]]; then
        desktop_verdict="Met** at both sizes ($small_percent% and $middle_percent%)"
    elif [[ $small_verdict == Met ]]; then
        desktop_verdict="Not met** in general: met at the smallest table ($small_percent%), missed at 16 GiB's ($middle_percent%)"
    else
        desktop_verdict="Not met** at either size ($small_percent% at 8 GiB's table, $middle_percent% at 16 GiB's)"
    fi
    here_row="| $buckets_here buckets (this machine) | $(tick snapshot_sock_diag 100) ms (sock_diag), $(tick snapshot_net_tcp 100) ms (\`/proc/net/tcp\`), with 100 connections | $(awk -F, '$1 == "connector" { print $2 }' "$work/idle.csv") | **${idle_connector}%** |"
    desktop_section=$(cat <<EOF_DESKTOP
| table of the kernel | one read, measured in process (100 connections) | events | qvmon, share of one core |
|---|---|---|---|
$here_row
$(desktop_row 131072 "a 16 GiB machine's")
$(desktop_row 65536 "an 8 GiB machine's")

**Target: below 0.5% of one core with the poll on a desktop-sized table. $desktop_verdict.
EOF_DESKTOP
)
else
    small_verdict="Not measured"
    desktop_brief="not measured"
    desktop_verdict="Not measured"
    desktop_section="**Not measured in this run**: it needs root, \`$ehash\` (Linux 6.1 and later), \`unshare\` and \`ip\`."
fi

# 9. Memory over an hour.
memory_section=$(<"$work/memory.md")
memory_verdict=$(sed -n 's/^\*\*Verdict: \([a-z]*\)\.\*\*.*/\1/p' "$work/memory.md")
memory_brief=$(sed -n 's/.*the resident memory changed by \([^,]*\),.*/\1/p' "$work/memory.md")

# == The document. The text is the same every run; @name@ takes the value of $name.
fill() {
    local text name value filled=
    text=$(cat)
    while [[ $text =~ @([a-z_0-9]+)@ ]]; do
        name=${BASH_REMATCH[1]}
        if [[ ! -v $name ]]; then
            echo "bench/report.sh: no figure named $name" >&2
            exit 1
        fi
        value=${!name}
        filled+=${text%%"${BASH_REMATCH[0]}"*}$value
        text=${text#*"${BASH_REMATCH[0]}"}
    done
    printf '%s\n' "$filled$text"
}

{
    fill <<'EOF'
# Performance

Quorvane's benchmarks measure the three things the monitor does over and over: listing the processes,
scanning them against the trusted list, and comparing an executable with its snapshot; and for the
connection list, reading the TCP table and finding each connection's owner. Each is measured beside the
command a user would run for the same job (`ps`, `cmp`, `ss -tan`, `ss -tanp`), in the same run. The rest
measure the running monitor as a whole: how soon its verdict shows a program that has just started, how much
CPU a `qvmon` takes while nothing happens, and whether its memory stays flat over an hour of events.

This file is written by `bench/report.sh` from the figures of one run (@started_at@ to @finished_at@ UTC);
every figure below comes from that run unless the text says otherwise.

## Summary

Time ratios: lower is faster; throughput ratios: higher is faster.

| figure | beside | ratio | target | |
|---|---|---|---|---|
| routine scan of 500 processes (1) | the listing alone | @scan_ratio@ (fastest: @scan_ratio_min@) | at most 2 | @scan_verdict@ |
| `compareFiles`, throughput (2) | `cmp` | @compare_ratio@ in process, @compare_cmd_ratio@ as a command | at least 0.9 | @compare_verdict@, @compare_cmd_verdict@ |
| `qv-list-processes`, time (3) | `ps -e -o pid=,comm=` | @list_ratio@ | none | |
| process start to verdict, median (4) | | @latency_connector_median@ (connector), @latency_poll_median@ (poll) | 0.6 s, 1.1 s | @latency_verdict@ |
| idle CPU of `qvmon`, share of one core (5) | | @idle_brief@ | below 0.3% | @idle_verdict@ |
| TCP table read, 4,000 connections (6) | reading `/proc/net/tcp` | @diag_vs_file_many@ | none | |
| `owners()` cold, 4,000 connections (7) | `ss -tanp` | @cold_ratio@ | at most 1.0 | @cold_verdict@ |
| `owners()` warm, 10 sockets new (7) | `ss -tanp` | @warm_ratio@ | at most 0.25 | @warm_verdict@ |
| `owners()` warm, every socket known (7) | `ss -tanp` | @known_ratio@ | at most 0.25 | @known_verdict@ |
| idle CPU on a desktop's TCP table, share of one core (8) | | @desktop_brief@ | below 0.5% | @small_verdict@ at 8 GiB's |
| resident memory over an hour of events (9) | its 15th minute | @memory_brief@ | flat | @memory_verdict@ |

## Reproducing

```sh
scripts/install-deps.sh --bench   # Google Benchmark, hyperfine, cmp, ps, ss
bench/report.sh                   # as root for sections 5 and 8
```

`bench/report.sh` configures a Release build in `build-bench/`
(`cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF`),
builds the benchmark targets and `qvmon`, runs the Google Benchmark executables, the hyperfine comparisons,
the start-to-verdict benchmark, the idle CPU measurements (as root only) and `bench/memory_hour.sh` (which
builds its own `qvmon`, with faster timers, in `build-memory-hour/`), and writes this file. This run took
@run_minutes@ minutes, of which @build_seconds@ s went to building `build-bench/` (a build from scratch takes
several minutes more on two cores). Everything it makes (a temporary folder under `$TMPDIR`, 600 MiB of
executables and snapshots, two 100 MiB files, 500 processes, the loopback connections, the copies and data
folders of the later parts, their `qvmon`) is removed when it ends, also on Ctrl-C; the benchmark executables
kill and reap their processes and remove their files themselves on SIGINT, SIGTERM, SIGHUP and SIGABRT, and
the started processes end with their parent even when it is killed outright. `bench/idle_cpu.sh` and
`bench/memory_hour.sh` stop their `qvmon` (SIGTERM, then SIGKILL after 10 s) and remove their folders when they
end, also on Ctrl-C.

The pieces can be run on their own, once `bench/report.sh` has built them:

| Target | What it is |
|---|---|
| `build-bench/bench/qv_scan_bench` | the scan of 500 processes (section 1) |
| `build-bench/bench/qv_compare_bench [FILE1 FILE2]` | `compareFiles` and `cmp` on two files, made by the benchmark when none are given (section 2) |
| `build-bench/bench/qv_listing_bench` | the listing of this machine's processes (section 3) |
| `build-bench/bench/qv-compare-files FILE1 FILE2` | `SnapshotStore::compareFiles` as a command; exits 0, 1 or 2 as `cmp` does |
| `build-bench/bench/qv-list-processes` | `LinuxProcesses` as a command: id and executable name of each process that can be opened, names escaped as `qvmon` prints them |
| `build-bench/bench/qv_latency_bench [--starts N] [--out FILE]` | process start to verdict, 50 starts per event source unless told (section 4); FILE receives the figures as CSV |
| `bench/idle_cpu.sh [--seconds N] [--out FILE] [connector\|poll\|user]...` | the CPU of an idle `qvmon` from `build-bench/` (or `$QVMON`), 60 s in each of the three ways unless told (sections 5 and 8); as root |
| `build-bench/bench/qv_tcp_bench` | the TCP table benchmarks (sections 6 and 7); Google Benchmark flags, e.g. `--benchmark_filter='^owners/'` |
| `build-bench/bench/qv-bench-tcp-holder PARENT-ID CONNECTIONS` | the helper: listens on 127.0.0.1, connects to itself CONNECTIONS times, prints `ready PORT`, then takes `renew K` orders on its standard input (close its K newest connections, make K new ones) until that ends; it refuses to start unless PARENT-ID is its parent |
| `bench/memory_hour.sh [--scale N] [--minutes N] [--out FILE]` | the memory of `qvmon` over an hour of events, in two minutes (section 9) |

All times of the Google Benchmark executables are wall-clock times (`UseRealTime`), since `cmp` and `ss` run
in a child process whose CPU time the benchmark does not see.

## The machine and the run

The run went from @started_at@ to @finished_at@ UTC, at @commit_note@.

| | |
|---|---|
| CPUs | @cpu_line@ |
| CPU model | "@cpu_model@" (as `/proc/cpuinfo` names it), @cpu_mhz@ MHz |
| memory | @memory_gib@ GiB |
| kernel | Linux @kernel@; TCP established hash table of @buckets_here@ buckets (from the boot log) |
| system | @debian@ |
| compiler | @compiler@ |
| `$TMPDIR` | @tmp_fs@ |
| tools | @tools@ |
| load average (1, 5, 15 minutes) | @load_start@ before the run, @load_end@ after |

@busy_note@

Google Benchmark repeats each benchmark (5 times; 10 for the scan's listing and routine scan and for the
`owners()` benchmarks, 3 times 2 scans for the scan that compares in full) with the repetitions interleaved at
random where the setup allows it, and the figures are medians; the fastest repetitions are shown as well where
they matter, since load from elsewhere only ever adds time. Debian's Google Benchmark prints "Library was built
as DEBUG": that concerns the library's own build; the code measured is built with `-O3 -DNDEBUG`.

## 1. The scan of 500 processes

**What it measures.** The benchmark builds a small program that waits for a signal (`qv-bench-idle`), writes
60 copies of it into a temporary folder, each padded with zero bytes to 5 MiB (300 MiB in all), and starts 500
processes from them, round-robin, each with its own arguments. It makes a data folder with a `cache` folder
(mode 0700), trusts the 60 paths through `TrustedList::trust` (which writes `trusted.txt` and takes the
snapshots), waits until every copy and snapshot is more than 2 seconds old (comparisons of younger files are
never remembered) and runs one routine scan to fill the memo. Then, through `LinuxProcesses` and
`PosixFileSystem`:

- (a) `scan/list_processes`: the listing alone, `processIds()` and `image()` of every id;
- (b) `scan/routine_remembered`: `Scanner::scan(ScanKind::Routine)` with `rememberComparisons(SystemClock)`;
- (c) `scan/compare_all`: `Scanner::scan()` of a scanner without a memo, so every trusted running executable
  is compared in full with its snapshot: 500 comparisons of 5 MiB, about 5 GiB read per scan.

Each benchmark counts what it saw and reports an error instead of a figure when fewer than the 500 processes
of the copies were listed, or (for the scans) found trusted: a broken setup cannot produce a fast figure. In this
run the routine scan found @scan_trusted@ trusted, among @scan_rows@ rows (the other @scan_others@ are the
machine's own processes, the benchmark's among them). Load average before: @load_scan_before@; after the
hyperfine comparisons of sections 2 and 3: @load_scan_after@.

**Figures.**

| | median | fastest repetition | beside (a) (medians) | beside (a) (fastest) |
|---|---|---|---|---|
| (a) listing alone | @list_ms_f@ ms | @list_min_ms_f@ ms | 1 | 1 |
| (b) routine scan, remembered comparisons | @remembered_ms_f@ ms | @remembered_min_ms_f@ ms | **@scan_ratio@** | **@scan_ratio_min@** |
| (c) scan comparing in full | @full_ms_f@ ms | @full_min_ms_f@ ms | @full_ratio@ | @full_ratio_min@ |

(c) takes @full_over_remembered@ times as long as (b).

**Target: (b)/(a) at most 2, by the medians and by the fastest repetitions. @scan_verdict@** (@scan_ratio@ by
the medians, @scan_ratio_min@ by the fastest repetitions). There is little to spare: in the development runs of
this benchmark on the machine described here the ratio lay between 1.59 and 1.93. A profile of (b)
(`perf record`, in those runs) puts about half of its time in `readlinkat` (the `exe` and `ns/mnt` links that
the listing reads for every process) and about 30% in `fstatat`: for each trusted process the memo needs the
stamps of the executable and of its snapshot, two `lstat` calls on long paths. The rest is building the
snapshot path and the memo key and hashing them.

## 2. `compareFiles` beside `cmp`

**What it measures.** Two files of 100 MiB (104,857,600 bytes) of random bytes that differ only in their last
byte, so both tools read everything. `bench/report.sh` writes each in one piece with `dd` and hands the same two
files to both measurements; both are read once before timing, so both tools find them in the page cache.

- `compare/compareFiles`: `SnapshotStore::compareFiles` through `PosixFileSystem`, in process;
- `compare/cmp`: the whole command `cmp FILE1 FILE2`, started from the benchmark (`posix_spawnp`, output to
  `/dev/null`) and waited for; it must exit with 1 ("different") or the benchmark reports an error;
- hyperfine, whole commands against whole commands:
  `hyperfine -N -i --warmup 3 --min-runs 20 'cmp FILE1 FILE2' 'build-bench/bench/qv-compare-files FILE1 FILE2'`.

Throughput counts **the bytes of one file** per comparison (100 MiB), for both tools.

**Figures.**

| | time per comparison (median) | throughput (one file's bytes) |
|---|---|---|
| `compareFiles`, in process | @compare_ms@ ms | @compare_gibs@ GiB/s |
| `cmp`, whole command | @cmp_ms@ ms | @cmp_gibs@ GiB/s |
| hyperfine: `qv-compare-files`, whole command | @hf_compare@ ms (mean @hf_compare_mean@ ± @hf_compare_sd@) | @hf_compare_gibs@ GiB/s |
| hyperfine: `cmp`, whole command | @hf_cmp@ ms (mean @hf_cmp_mean@ ± @hf_cmp_sd@) | @hf_cmp_gibs@ GiB/s |

Ratios to `cmp`: **@compare_ratio@** in process, **@compare_cmd_ratio@** command against command.

**Target: at least 0.9 of `cmp`'s throughput. @compare_summary@. `cmp` reads 4 KiB at a time (51,205
`read` calls for this pair, counted with `strace -c` in an earlier probe) and counts lines on the way for its
report; `compareFiles` reads 256 KiB chunks of each file alternately and compares them with `memcmp`. As a command, `qv-compare-files` spends about @compare_extra_ms@ ms
more than the comparison alone, in starting a process and in its first reads; we have not broken that down
further.

How the files came into the page cache matters, for every tool. In a side probe, two files produced with `head`
(which writes 4 to 8 KiB at a time) and `cp` compared in 19.7 to 21.5 ms in process, against 9.9 to 10.1 ms for
files of the same size written in one piece, measured back to back; `cmp` slowed down too (hyperfine means 137 ms
against 122 ms). The likely cause is the size of the page-cache folios the kernel keeps for each file. This is
why `bench/report.sh` makes its files in one piece and gives the same files to both tools.

## 3. Listing this machine's processes beside `ps`

**What it measures.** The processes that were running on the machine, without the scan benchmark's: @listing_ids@
ids, of which @listing_listed@ have an executable that `image()` can read (the others are kernel threads and
processes this run may not look into); `ps` counted @processes_now@ at the end.

- `listing/list_processes`: `LinuxProcesses::processIds()` and `image()` of every id, in process;
- hyperfine, whole commands:
  `hyperfine -N --warmup 10 --min-runs 100 'ps -e -o pid=,comm=' build-bench/bench/qv-list-processes`.

The two commands do not print the same thing: `ps` prints every id with its `comm`, kernel threads included,
while `qv-list-processes` prints the id and executable name of each process that has one, which is what the scan
shows.

**Figures.**

| | median |
|---|---|
| `LinuxProcesses`, ids and images, in process | @listing_ms@ ms |
| one pass of the process id poll, in process (`listing/pid_poll_pass`: the ids, and the `exe` link of each of the @poll_links@ processes it may read, to see a program that replaces itself) | @poll_pass@ ms |
| hyperfine: `qv-list-processes` | @hf_list@ ms (mean @hf_list_mean@ ± @hf_list_sd@) |
| hyperfine: `ps -e -o pid=,comm=` | @hf_ps@ ms (mean @hf_ps_mean@ ± @hf_ps_sd@) |

`qv-list-processes` takes **@list_ratio@** of the time of `ps` (@list_speedup@ times as fast). No target was set
for this one. Most of both commands' time is starting a process.

Without the process connector, `qvmon` makes one poll pass a second: @poll_share@% of one core here, which the
idle figures of the poll and user ways (section 5) include.

## 4. Process start to verdict

**What it measures.** `qv_latency_bench` builds the monitor as `qvmon` does (`LinuxServices`,
`Monitor::create()`, `Monitor::load()`) in its own process, on the offscreen platform, with HOME, the XDG
folders and the data folder in a scratch folder. Before `load()` it trusts the executable of every process
that runs, snapshot and all, so that the programs it starts are the only new unknowns. Then, @latency_starts@
times: it writes a fresh copy of `qv-bench-idle` (a program the monitor has never seen), lets the event loop
run for a random pause of 0 to 1 s, starts the copy, and runs the event loop until a scan lists the copy's path
in `Monitor::results().unknownList` and the window shows the Information verdict. The latency is the time from
just before the copy is started to the end of the batch of events in which that scan ran. A copy that no scan
lists within 10 s counts as missed, and a miss ranks above every time in the statistics (the 90th percentile
is taken by nearest rank). After each start the benchmark kills the copy and waits until a scan ran without
it, until 1.2 s have passed (by then the end has reached the monitor from either source) and until the rescan
burst is over, so that each start meets a monitor at rest; the random pause spreads the starts over the whole
cycle of the poll. It counts the starts that still met a burst, set off by other processes on the machine.

It does this twice, with a monitor of its own each time: with the events `qvmon` opens (`openProcessEvents()`:
the process connector, when the benchmark runs as root), and with a started `PidPollEvents` in their place,
the one-second poll that `qvmon` falls back on when it may not subscribe to the connector.

A program whose executable file is gone cannot be trusted with a snapshot: trusted, it shows as changed and
turns the verdict to Warning for as long as it runs. Some tooling runs such processes (from a sealed memfd;
@latency_fileless@ of them in this run, beside @latency_trusted@ that were trusted), so the benchmark leaves every
process whose executable is not a regular file untrusted: they are listed as unknown beside the copies, and the
verdict stays Information.

What the time is made of: the source reports the start (the connector at once, the poll at its next listing,
up to 1 s later), the next notify tick (every 75 ms) takes the events and arms the burst, and the burst's
first tick, 500 ms later, scans. The burst's timer is precise; the notify timer is one of Qt's coarse timers,
which align their wake-ups and may shift them by up to 5% of their interval.

**Figures.** Load average (1, 5, 15 minutes) @load_latency_before@ before, @load_latency_after@ after.

| events | starts | missed | median | 90th percentile | max | fastest | started during another burst |
|---|---|---|---|---|---|---|---|
@latency_rows@
**Targets: median at most 0.6 s with the connector, at most 1.1 s with the poll. @latency_verdict@.** The
median cannot go much lower with these timers: with the connector it is the 500 ms of the burst's first tick
plus about half a notify tick; with the poll, half a poll interval on top, so the poll's target leaves little
to spare, and a busy machine, whose scans and event loop run late, can push either median past its target.

## 5. Idle CPU of a running qvmon

**What it measures.** `bench/idle_cpu.sh` copies the Release `qvmon` of `build-bench/` into a program folder of
its own (which becomes its data folder), starts it on the offscreen platform with a clean environment and
HOME and the XDG folders in a temporary folder, waits until `trusted.txt` appears and 5 s more, and reads the
process's user and system time (`utime` + `stime` in `/proc/<pid>/stat`, in ticks of 1/100 s) before and after
@idle_seconds@ s: the share of one core is that CPU time over the wall time between the readings. During that
time the script starts no process (its readings and its wait are shell builtins), since every process start is
an event for `qvmon`; it counts the processes and threads that the rest of the machine started meanwhile
(`processes` in `/proc/stat`). It measures `qvmon` three ways, one after the other:

- connector: as root; `qvmon` subscribes to the process connector;
- poll: as root without CAP_NET_ADMIN (`setpriv --bounding-set=-net_admin --inh-caps=-net_admin`): the
  connector refuses the subscription and `qvmon` polls the process ids, with root's view of the processes;
- user: as nobody (`setpriv --reuid=nobody --regid=nogroup --clear-groups`), as a user runs it: the poll, and
  scans that see only that user's processes.

The script tells which source `qvmon` uses by looking for a socket of the process connector (netlink
protocol 11) among its file descriptors. The trusted list is the empty one of a first start, so every process
is unknown and the verdict stays Information. The `qvmon` measured includes the connection monitor, which reads
the TCP table ten times a second (section 8).

@idle_section@

What `qvmon` spends is mostly the connection monitor's reads of the TCP table: each makes the kernel scan every
bucket of its established-socket table, @tick_diag_few@ ms at this machine's @buckets_here@ buckets (section 6,
100 connections), ten times a second; section 8 measures the same `qvmon` on desktop-sized tables. The rest
depends on how many processes start around it. With nothing happening it wakes about 24 times a second: ten for
the TCP poll, about 13 for the 75 ms notify tick and, with the poll, once for the listing.
In an earlier probe (before the connection monitor), `perf stat` of a poll `qvmon` over 20 s counted 289 context switches and 32 ms of CPU
(0.16%), and the three ways took 0.13 to 0.22% on the quiet machine. Each start it hears of sets off a burst of
two scans: in a probe by hand, a connector `qvmon` took 9 ticks (0.09 s) in each of two quiet minutes and 24 and
21 ticks in two minutes with 30 starts of `/bin/true` 2 s apart, 4 to 5 ms per start. A burst under way takes
in every start that comes before its end, so even a steady stream of starts costs at most about two scans a
second. The ways run one after the other and meet different activity on the machine, so differences between
them say more about that activity than about the sources.

## The connection monitor

The connection list reads the TCP table ten times a second and rebuilds itself when its rows change; a
rebuild asks which process owns each connection. Both are measured beside the command a user would run for
the same job (`ss -tan`, `ss -tanp`), in the same run, over a helper process that holds 100 or 4,000 loopback
connections.

The per-tick benchmarks run 5 repetitions each, in order; the `owners()` benchmarks 10 repetitions each,
interleaved at random with those of `ss -tanp`. The helper holds at most 8,001 sockets; it needs a hard limit on
open files (`ulimit -Hn`) of at least 8,064 and raises its own soft limit. Its sockets close with a reset
(`SO_LINGER` 0), so no TIME_WAIT row outlives a run and the next run starts from the same table. The benchmark
kills and reaps it when it no longer needs it; it also ends by itself when the benchmark ends in any other way (a
parent-death signal, and the end of its standard input). Load average @load_tcp_before@ before these
benchmarks, @load_tcp_after@ after.

The table: the helper's listening row, two rows per connection (one for each end), and the machine's own rows.
The machine is shared, and over earlier runs on it the figures moved from run to run far more than within one
(`owners()` cold took 29.5 to 49.4 ms and `ss -tanp` 100 to 151 ms over four runs of one day); the ratios move
less, since the `owners()` repetitions are interleaved with those of `ss -tanp`.

## 6. The TCP table on each tick, with no change

**What it measures.** With the helper holding 100, then 4,000 connections, each iteration does what the
connection list does on a tick when nothing changed: `LinuxTcpTable::snapshot()` and the comparison of its
rows with the ones the list was built from.

- `tick/snapshot_sock_diag/N`: `snapshot()` through one `NETLINK_SOCK_DIAG` dump (inet_diag's `TCPDIAG_GETSOCK`,
  which answers both families, the states /proc/net/tcp shows), read to its `NLMSG_DONE`, the rows parsed from
  binary;
- `tick/snapshot_net_tcp/N`: `snapshot()` from `/proc/net/tcp` and `/proc/net/tcp6`, each read to its end into
  one buffer kept between ticks, then parsed (`parseProcNetTcp`, `parseProcNetTcp6`);
- `tick/compare_rows/N`: the comparison alone, of two equal tables, so that every row is compared;
- `tick/read_net_tcp/N`: reading `/proc/net/tcp` to its end and nothing else: the cost of the file before
  anyone parses it;
- `tick/ss_tan/N`: the whole command `ss -tan`, started from the benchmark (`posix_spawnp`, output to
  `/dev/null`) and waited for.

Each benchmark first checks that the table holds every row of the helper (its listening row and both ends of
each connection), and reports an error instead of a figure when it does not. @tick_changes_note@

**Figures** (medians; fastest repetition in brackets).

@tick_table@

**The default is sock_diag.** With a few hundred rows nearly all of the cost is the kernel walking its hash
buckets, which the dump does once for both families and the files once per family (reading the files without
parsing them costs as much). With thousands of rows the dump takes a fraction of the files' time (@diag_vs_file_many@ here; 0.31 to 0.54 over
the runs of one earlier day): the kernel's text formatting, the 4 KiB it hands out per `read` (about 300 reads
for this file) and our parsing are gone. When a dump fails (netlink refused in a sandbox, no inet_diag in the
kernel, an answer that cannot be parsed) the same call reads the two files, which then serve alone. At 4,000
connections a tick costs @diag_ms_many@ ms, @diag_share@% of one core at ten ticks a second. No target was set
for the tick.

## 7. `owners()` on a rebuild, at 4,000 connections

**What it measures.** The helper holds 4,000 connections: 8,001 sockets in one process, @owners_rows@ rows in
the table. Each iteration takes a fresh `snapshot()` outside the timed part, then times
`LinuxTcpTable::owners()` of all its rows:

- `owners/cold/4000`: the first call of a new table (its cache empty), so one walk of every process's
  `/proc/<pid>/fd`, reading each link;
- `owners/warm_10_new/4000`: a table that answered the last call; before each call (untimed) the helper
  replaces 5 of its connections, so the call meets 10 sockets it has not seen and the rest it has;
- `owners/warm_all_known/4000`: the same table asked again for the same rows, all known;
- `owners/ss_tanp/4000`: the whole command `ss -tanp`.

Each benchmark checks that every row of the helper was given the helper's id, and reports the walks per call:
@walks_cold@ for cold, @walks_warm@ for warm with 10 new sockets, @walks_known@ with every socket known.

**Figures.**

@owners_table@

**Target: cold at most 1.0 of `ss -tanp`. @cold_verdict@** (@cold_ratio@; between 0.26 and 0.49 over four runs
of one earlier day).

**Target: warm at most 0.25 of `ss -tanp`. @warm_summary@. Over four runs of one earlier day the ratios lay
between 0.28 and 0.35 with 10 new sockets, and between 0.23 and 0.28 with every socket known.

Why: a socket's owner can only be known from its link in `/proc/<pid>/fd`, one `readlink` per link; no /proc or
netlink interface lists a process's sockets in one call. So every call reads at least one link per socket:

- with every socket known, the cache takes each socket's remembered process and fd, and checks that the link
  still reads `socket:[<inode>]`: one `readlinkat` per socket, about 3 µs each on this machine (a bare system
  call costs 1.1 to 1.5 µs here, in an earlier probe). That check is what keeps an ended process, a closed or
  reused fd or an inode number given out again from ever naming a wrong owner; it alone costs about a quarter
  of `ss -tanp` (@known_ratio@ here);
- with one socket unknown, where it is can only be found by listing every process's fds and reading their
  links; the known ones are read in that walk instead of being checked first, so warm costs what cold costs
  (the figures above differ by noise);
- `ss -tanp` does the same walk and more per socket: `strace -c` counted 8,398 `readlink` and 8,001 `getxattr`
  calls (a security label per socket, failing here) in an earlier probe, and it formats a line per row.

On a desktop the cache counts for more than here: there most fds are files and pipes, not sockets, and a walk
reads all of them, while the check reads only the sockets' links. A check that did not read each link (only that
the process still lives, for instance) would meet the target, but would name the old owner of a socket handed to
another process while the first lives on; we kept the correct one.

A socket that no process we may look into holds (another user's, a kernel socket) is remembered as held by
none until the next walk; otherwise one such socket, which a desktop nearly always has, would make every rebuild
walk.

## 8. Idle CPU of qvmon on a desktop-sized TCP table

**What it measures.** As section 5: `bench/idle_cpu.sh` runs the Release `qvmon` for @idle_seconds@ s and reads
its CPU time, with the connection monitor polling the TCP table every 100 ms. Each read of the table makes the
kernel scan every bucket of its established-socket hash table, whatever the number of connections: once for the
`NETLINK_SOCK_DIAG` dump, which answers both families, twice for `/proc/net/tcp` and `tcp6`; the table's size is set at boot from the machine's memory. On this
machine (@memory_gib@ GiB) it has @buckets_here@ buckets. To see what a desktop pays, `bench/report.sh` also
runs it (as root) in a network namespace of its own whose table has the size of a 16 GiB machine's (131,072
buckets) or an 8 GiB machine's (65,536), set with `net.ipv4.tcp_child_ehash_entries` (Linux 6.1 and later) and
set back afterwards, and times one read of the table there with 100 connections (`qv_tcp_bench`, the two
`tick/snapshot_*/100` benchmarks, 3 repetitions). In such a namespace the process connector is not offered, so
`qvmon` polls the process ids there. The first row is the connector `qvmon` of section 5 and the reads of
section 6, on this machine's table.

@desktop_section@

Nearly all of the cost is the kernel's scan at every one of the ten reads a second; the rest of `qvmon` took
0.13 to 0.22% of a core in the earlier probe before the connection monitor (section 5). A detector cheaper than
reading the table could skip most reads, but the kernel's counters (`/proc/net/sockstat`, `snmp`, `netstat`) do
not change with every change of the table's rows (a half-open connection that times out changes none of them),
so no test could show that such a detector never misses a change of the rows, and the monitor reads the whole
table at every tick.

## 9. Memory over an hour

**What it measures.** `bench/memory_hour.sh` builds `qvmon` with `-DQV_TIME_SCALE=30`, which divides the
intervals of the monitor's timers (notify tick, rescan burst, fallback minute, TCP poll, restore) by 30, so that
an hour of the monitor's ticks, bursts and fallback scans passes in two minutes; a build with that option has no
tests, and every other build keeps the real intervals. It runs that `qvmon` as section 5 does (offscreen, HOME
and the XDG folders in a temporary folder, its own program folder) and keeps up a steady trickle of events in
the hour's time: every 10 s a program `qvmon` has never seen starts (a fresh copy of `sleep` in a temporary
folder) and runs for 20 s, and every 30 s a new process holding 5 loopback connections (`qv-bench-tcp-holder`)
replaces the last one, so the connection list rebuilds and looks for new owners. Every 5 minutes of the hour it
reads `VmRSS` and `VmHWM` from `/proc/<pid>/status`, beside the most processes the machine ran at one moment
since the last reading. Growth is counted from the reading at 15 minutes, after the start-up and the first
bursts, to the end; it is called flat within 1% or a quarter MiB, whichever is more. The scans list every
process, so what they need follows the number of processes, and memory freed after a larger scan stays with the
process for reuse: a step that stays flat afterwards is what such a one-time demand leaves, while a leak by
event would rise at every reading.
The process connector and the poll of the process ids keep their real pace, and the scans take the time they
take. Load average @load_memory_before@ before, @load_memory_after@ after.

@memory_section@
EOF
} >"$work/PERFORMANCE.md"
# Two blank lines where an optional part was empty.
cat -s "$work/PERFORMANCE.md" >"$out"
echo
echo "bench/report.sh: wrote $out"
