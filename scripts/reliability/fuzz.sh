#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang into build-fuzz/ and runs each one, two at a time at
# most, from its seed corpus in fuzz/corpus/<target>/. Prints a Markdown section with what each run
# reached; fails on any finding (a crash, a sanitizer report, a broken property, a hang, a leak).
#   scripts/reliability/fuzz.sh              600 seconds per target
#   scripts/reliability/fuzz.sh --quick      15 seconds per target, for CI
#   scripts/reliability/fuzz.sh --seconds N  N seconds per target
# clang and libclang-rt-14-dev come with scripts/install-deps.sh --fuzz. A finding is kept in
# build-fuzz/findings/; running the target on that file alone reproduces it.
set -euo pipefail

usage() {
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

command_line="scripts/reliability/fuzz.sh${*:+ $*}"
seconds=600
while (($# > 0)); do
    case "$1" in
    --quick) seconds=15 ;;
    --seconds)
        [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || usage
        seconds=$2
        shift
        ;;
    *) usage ;;
    esac
    shift
done

cd "$(dirname "$0")/../.."
# The fuzz preset's folder (CMakePresets.json).
build="build-fuzz"

for tool in cmake ninja clang clang++; do
    if ! command -v "$tool" >/dev/null; then
        echo "fuzz.sh: $tool is missing; scripts/install-deps.sh --fuzz installs it" >&2
        exit 1
    fi
done

# What each target parses, in the order they run.
targets=(list_reader proc_net_tcp sock_diag connector desktop_entry icon_theme search_path proc_text path_flavour
    display_text)
declare -A parses=(
    [list_reader]="trusted-list lines, whole, in pieces, and read from the file"
    [proc_net_tcp]="/proc/net/tcp and tcp6 text; the table's rows, their address texts; TCP state names"
    [sock_diag]="sock_diag netlink datagrams of both families; the table's rows, their address texts"
    [connector]="process connector datagrams; the records qvmon-events makes of them; subscription replies"
    [desktop_entry]="desktop-entry keys, escapes, booleans, Exec lines; autostart entries"
    [icon_theme]="icon theme indexes: groups, inherited themes, folders and their sizes"
    [search_path]="PATH and XDG variables"
    [proc_text]="/proc names, socket and exe link texts"
    [path_flavour]="path flavours: identities, normalisation, snapshot names; filter"
    [display_text]="bytes from the system as they are shown"
)

# The build's output goes to stderr, so that stdout holds only the report. The preset builds the
# targets alone with clang, RelWithDebInfo and warnings as errors.
cmake --preset fuzz >&2
cmake --build --preset fuzz -j 2 >&2

# Working corpora start from the seeds at every run, so that runs compare; findings stay until the
# next run.
runs="$build/fuzz-runs"
findings="$build/findings"
rm -rf -- "$runs" "$findings"
mkdir -p "$runs" "$findings"
trap 'exit 130' INT
trap 'exit 143' TERM

run_target() {
    local name=$1
    mkdir -p "$runs/$name/corpus"
    local status=0
    # Wall, user and system seconds of the run.
    { TIMEFORMAT='%R %U %S' && time "$build/fuzz/fuzz_$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
        "$runs/$name/corpus" "fuzz/corpus/$name" >"$runs/$name/log" 2>&1; } 2>"$runs/$name/time" || status=$?
    echo "$status" >"$runs/$name/status"
}

echo "fuzz.sh: ${#targets[@]} targets, $seconds seconds each, two at a time" >&2
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    pids=()
    for name in "${targets[@]:i:2}"; do
        echo "fuzz.sh: running $name" >&2
        run_target "$name" &
        pids+=($!)
    done
    wait "${pids[@]}"
done

# The value of a libFuzzer final statistic, e.g. number_of_executed_units.
final_stat() {
    sed -n "s/^stat::$2: *//p" "$runs/$1/log" | tail -1
}
# A field of the last status line with coverage, e.g. "cov" or "ft".
status_field() {
    grep -Eo "$2: [0-9]+" "$runs/$1/log" | tail -1 | cut -d' ' -f2
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
clang_version=$(clang++ --version | head -1)
failed=0
echo "## Hostile input: fuzzing"
echo
echo "Every parser of text or datagrams from outside, run under libFuzzer with the address and"
echo "undefined-behaviour sanitizers, for $seconds seconds per target, two targets at a time. Each target also"
echo "checks properties of what it parses (round trips, bounds, pieces that must read as the whole); a"
echo "broken one counts as a finding. Runs start from the seed corpora in \`fuzz/corpus/\`."
echo
echo "| Target | Parses | Runs | Seconds (CPU) | Edges | Features | Corpus | Findings |"
echo "|---|---|--:|--:|--:|--:|--:|---|"
for name in "${targets[@]}"; do
    read -r wall user system <"$runs/$name/time" || true
    cpu_seconds=$(awk -v u="${user:-0}" -v s="${system:-0}" 'BEGIN { printf "%.0f", u + s }')
    found=()
    while IFS= read -r -d '' artifact; do
        found+=("${artifact#"$build/"}")
    done < <(find "$findings" -maxdepth 1 -type f -name "$name-*" -print0)
    status=$(cat "$runs/$name/status")
    if ((status != 0 || ${#found[@]} > 0)); then
        failed=1
        what=$(grep -m1 -E "ERROR:|property broken|SUMMARY" "$runs/$name/log" | sed 's/^==[0-9]*== *//; s/|/\\|/g' || true)
        result="**exit $status** ${what:-} ${found[*]:-}"
    else
        result="none"
    fi
    printf '| %s | %s | %s | %s (%s) | %s | %s | %s | %s |\n' "fuzz_$name" "${parses[$name]}" \
        "$(final_stat "$name" number_of_executed_units)" "$(printf '%.0f' "${wall:-0}")" "$cpu_seconds" \
        "$(status_field "$name" cov)" "$(status_field "$name" ft)" "$(status_field "$name" corp)" "$result"
done
echo
echo "Runs: inputs executed. Seconds: the run's wall time, and in brackets the CPU seconds it got, fewer"
echo "when other work shares the machine. Edges and features: libFuzzer's coverage counters (\`cov\`,"
echo "\`ft\`) at the end of the run. Corpus: the inputs libFuzzer kept for what they cover, seeds included."
echo
echo "Machine: $cpu, $(nproc) cores; $clang_version; $(date -u '+%Y-%m-%d %H:%M UTC')."
echo "Reproduce: \`$command_line\` (scripts/install-deps.sh --fuzz for clang). A finding is kept in"
echo "\`build-fuzz/findings/\`; \`build-fuzz/fuzz/fuzz_<target> <file>\` runs that input alone."
# What earlier runs found, and the fixes, stay beside the figures.
echo
cat fuzz/findings.md
if ((failed)); then
    echo "fuzz.sh: findings; see build-fuzz/findings/ and $runs/<target>/log" >&2
fi
exit "$failed"
