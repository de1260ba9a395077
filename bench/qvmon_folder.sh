# Sourced by bench/idle_cpu.sh and bench/memory_hour.sh: a qvmon of their own, from a program folder
# of its own, with HOME and the XDG folders beside it; its id is in $running while it runs.

# Ends process $1: SIGTERM, which ends qvmon cleanly within a moment, then SIGKILL after 5 s.
stop_process() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

running=
stop_qvmon() {
    [[ -n $running ]] || return 0
    stop_process "$running"
    running=
}

# Makes folder $1 with a program folder holding a copy of the qvmon binary $2, and HOME and the XDG
# folders for it.
make_qvmon_folder() {
    mkdir -p "$1"/{program,home,config,data,cache,runtime}
    chmod 0700 "$1/runtime"
    cp "$2" "$1/program/qvmon"
}

# Starts the qvmon of folder $1 on the offscreen platform, through the command in the further
# arguments if any (setpriv ...), and waits until it has started. When it does not start, prints its
# output and returns 1.
start_qvmon() {
    local folder=$1
    shift
    # A clean environment: no display, no session bus, nothing of the caller's.
    "$@" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen HOME="$folder/home" \
        XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" \
        XDG_RUNTIME_DIR="$folder/runtime" "$folder/program/qvmon" >"$folder/log" 2>&1 &
    running=$!
    # The program folder is writable, so it is the data folder: trusted.txt appears there just before
    # the first scan.
    for _ in $(seq 300); do
        [[ -e $folder/program/trusted.txt ]] && return 0
        kill -0 "$running" 2>/dev/null || break
        sleep 0.1
    done
    echo "qvmon did not start; its output:" >&2
    cat "$folder/log" >&2
    return 1
}
