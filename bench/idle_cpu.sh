#!/usr/bin/env bash
# The CPU time a running qvmon takes on an otherwise idle machine: its user and system time over a
# stretch of time, as a share of one core. It runs the qvmon of build-bench/ (bench/report.py builds it)
# from a program folder of its own, on the offscreen platform, with HOME and the XDG folders in a
# temporary folder, and waits until it has started before it measures. Run from anywhere in the
# repository:
#   bench/idle_cpu.sh [--seconds N] [--out FILE] [--window hidden|shown]... [MODE...]
# Each MODE runs a qvmon of its own, one after the other:
#   connector  as root: qvmon subscribes to the process connector;
#   poll       as root without CAP_NET_ADMIN: the connector refuses it and qvmon polls the process ids,
#              and reads the exe link of each process at every pass, to see a program that replaces
#              itself;
#   user       as nobody, as a user runs it: the poll, and only nobody's processes in its scans.
# Default: all three. Each qvmon is measured with its window hidden, as it starts, then shown, as a
# second start of qvmon asks it (the connection list polls the TCP table only then); --window measures
# only the states named. QVMON names another qvmon binary. FILE receives the readings as CSV, from which
# bench/figures.py computes the figures.
set -euo pipefail

cd "$(dirname "$0")/.."
qvmon=${QVMON:-build-bench/qvmon}
seconds=60
out=
modes=()
windows=()
usage="usage: bench/idle_cpu.sh [--seconds N] [--out FILE] [--window hidden|shown]... [connector|poll|user]..."
while (($#)); do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --window)
        case ${2-} in
        hidden | shown) windows+=("$2"); shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
        esac
        ;;
    connector | poll | user) modes+=("$1"); shift ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
((${#modes[@]})) || modes=(connector poll user)
# Hidden first: qvmon starts so, and a shown window is not hidden again.
want_hidden='' want_shown=''
for window in "${windows[@]}"; do
    [[ $window == hidden ]] && want_hidden=1 || want_shown=1
done
((${#windows[@]})) || want_hidden=1 want_shown=1

if [[ ! -x $qvmon ]]; then
    echo "bench/idle_cpu.sh: no $qvmon; bench/report.py builds it" >&2
    exit 1
fi
if [[ $(id -u) != 0 ]]; then
    echo "bench/idle_cpu.sh: only root can choose how qvmon sees process events; run as root" >&2
    exit 1
fi
if ! command -v python3 >/dev/null; then
    echo "bench/idle_cpu.sh: python3 is missing; scripts/install-deps.sh installs it" >&2
    exit 1
fi

source bench/qvmon_run.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-idle-cpu.XXXXXX")
trap 'stop_qvmon; rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# nobody must reach its program folder.
chmod 0711 "$work"

ticks_per_second=$(getconf CLK_TCK)
# The readings during the measurement are builtins that set variables: a process started by this
# script would be a process event for qvmon, and set off scans of its own.
# Tasks (processes and threads) started on the machine since it booted, into $tasks.
read_tasks() {
    local name value
    while read -r name value; do
        if [[ $name == processes ]]; then
            tasks=$value
            return
        fi
    done </proc/stat
}
readings=${out:-$work/readings.csv}
echo "mode,window,events,time_before,time_after,ticks_before,ticks_after,ticks_per_second,tasks_before,"\
"tasks_after,load_before,load_after" >"$readings"

# One reading of the running qvmon of $folder, its window as $1 says, appended to the readings.
measure() {
    local window=$1 pause load_before load_after tasks_before tasks_after ticks_before ticks_after
    local time_before time_after
    rm -f "$folder/pause"
    mkfifo "$folder/pause"
    exec {pause}<>"$folder/pause"
    read -r load_before _ </proc/loadavg
    read_tasks
    tasks_before=$tasks
    read_ticks "$running"
    ticks_before=$ticks
    time_before=$EPOCHREALTIME
    # A sleep that starts no process: nothing ever comes through the pipe.
    read -rt "$seconds" -u "$pause" || true
    read_ticks "$running"
    ticks_after=$ticks
    time_after=$EPOCHREALTIME
    read_tasks
    tasks_after=$tasks
    read -r load_after _ </proc/loadavg
    exec {pause}<&-

    echo "$mode,$window,$events,$time_before,$time_after,$ticks_before,$ticks_after,$ticks_per_second,"\
"$tasks_before,$tasks_after,$load_before,$load_after" >>"$readings"
    python3 bench/figures.py idle "$readings" | tail -n 1
}

for mode in "${modes[@]}"; do
    folder=$work/$mode
    prepare_qvmon "$folder" "$qvmon"
    case $mode in
    connector) as=() ;;
    # Root's later programs get only the capabilities of the bounding set, so qvmon has no
    # CAP_NET_ADMIN, and the rest of root's view of the processes.
    poll) as=(setpriv --bounding-set=-net_admin --inh-caps=-net_admin) ;;
    user)
        chown -R nobody:nogroup "$folder"
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        if ! "${as[@]}" test -x "$folder/program/qvmon"; then
            echo "$mode: not measured: nobody cannot reach $folder" >&2
            continue
        fi
        ;;
    esac

    launch_qvmon "$folder" "${as[@]}"
    if ! wait_for_trusted_list "$folder"; then
        stop_qvmon
        exit 1
    fi
    # The first scan compares everything and the start-up writes its files: not idle yet.
    sleep 5
    if [[ -n $(connector_socket "$running") ]]; then
        events="process connector"
    else
        events="process id poll"
    fi

    [[ -z $want_hidden ]] || measure hidden
    if [[ -n $want_shown ]]; then
        if ! show_qvmon_window "$folder" "${as[@]}"; then
            stop_qvmon
            exit 1
        fi
        # The second start is a process event: the scans it sets off are over by then.
        sleep 5
        measure shown
    fi
    stop_qvmon
done
