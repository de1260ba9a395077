# Sourced by the scripts that measure a running qvmon (bench/idle_cpu.sh, bench/memory_hour.sh,
# scripts/reliability/stress.sh): how they start and stop it and what they read of it. The readings use
# builtins only where a measurement is under way, since a process a script starts is one more process
# event for qvmon.

# Ends process $1: SIGTERM, which ends qvmon cleanly within a moment, then SIGKILL after 10 s.
stop_process() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The running qvmon's id, set by launch_qvmon.
running=
stop_qvmon() {
    [[ -n $running ]] || return 0
    stop_process "$running"
    running=
}

# Further VAR=VALUE settings for the qvmon that launch_qvmon starts.
qvmon_settings=()

# Makes FOLDER's program folder, a portable copy of the qvmon binary QVMON (its marker beside it, so
# that the program folder is its data folder), and its HOME and XDG folders.
prepare_qvmon() {
    mkdir -p "$1"/{program,home,config,data,cache,runtime}
    chmod 0700 "$1/runtime"
    cp "$2" "$1/program/qvmon"
    : >"$1/program/qvmon.portable"
}

# The command that runs a qvmon of FOLDER, into the array qvmon_command: a clean environment (no
# display, no session bus, nothing of the caller's) with the offscreen platform, HOME and the XDG folders
# under FOLDER, and the VAR=VALUE settings of the array qvmon_settings, if set.
command_of_qvmon() {
    local folder=$1
    qvmon_command=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen HOME="$folder/home"
        XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache"
        XDG_RUNTIME_DIR="$folder/runtime" "${qvmon_settings[@]}")
}

# Starts FOLDER/program/qvmon in the background, its process id into $running: the words after FOLDER
# (setpriv ...) run it, as command_of_qvmon says. Its output goes to FOLDER/log.
launch_qvmon() {
    local folder=$1
    shift
    command_of_qvmon "$folder"
    "$@" "${qvmon_command[@]}" "$folder/program/qvmon" >"$folder/log" 2>&1 &
    running=$!
}

# Asks the running qvmon of FOLDER to show its main window, as a user does by starting it again: the
# words after FOLDER run the second start as launch_qvmon ran the first. The second start ends as soon
# as the first has the request; it fails when it did not reach it, within 30 s at most, since one that
# found no monitor to ask would run on as a monitor itself.
show_qvmon_window() {
    local folder=$1
    shift
    command_of_qvmon "$folder"
    if ! "$@" "${qvmon_command[@]}" timeout 30 "$folder/program/qvmon" >>"$folder/log" 2>&1; then
        echo "the second start of qvmon did not show the first one's window; its output:" >&2
        cat "$folder/log" >&2
        return 1
    fi
}

# Waits until the qvmon of FOLDER has made its trusted list in its program folder, just before its
# first scan. Prints its output and fails when it ended instead.
wait_for_trusted_list() {
    local folder=$1
    for _ in $(seq 300); do
        [[ -e $folder/program/trusted.txt ]] && return 0
        kill -0 "$running" 2>/dev/null || break
        sleep 0.1
    done
    echo "qvmon did not start; its output:" >&2
    cat "$folder/log" >&2
    return 1
}

# utime + stime of process $1 in clock ticks, into $ticks. The name in parentheses may hold spaces: the
# fields are counted after it.
read_ticks() {
    local line fields
    read -r line <"/proc/$1/stat"
    read -ra fields <<<"${line##*) }"
    ticks=$((fields[11] + fields[12]))
}

# The inode of the process connector socket (netlink protocol 11) that process $1 holds, or nothing.
connector_socket() {
    local inodes
    inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
    awk -v inodes="$inodes" '
        BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; ++i) mine[list[i]] = 1 }
        NR > 1 && $2 == 11 && ($NF in mine) { print $NF; exit }' /proc/net/netlink
}
