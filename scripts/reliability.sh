#!/usr/bin/env bash
# Runs the reliability checks and writes their figures into docs/RELIABILITY.md.
#   scripts/reliability.sh              every check in full (about an hour on 2 cores)
#   scripts/reliability.sh --quick      what CI runs: short fuzzing and the thread sanitizer; fails when
#                                       one fails, writes nothing (the crash tests are part of the test
#                                       suite, and the stress run gives figures, not a verdict)
#   scripts/reliability.sh --only NAME  one check in full, then docs/RELIABILITY.md again
#   scripts/reliability.sh --assemble   docs/RELIABILITY.md again from the sections as they are
# Each check is scripts/reliability/NAME.sh; it prints its section in Markdown on standard output and
# ends non-zero on a failure. A full run keeps the section in docs/reliability/NAME.md.
set -euo pipefail
cd "$(dirname "$0")/.."

checks=(crash fuzz stress tsan)
mode=full
case "${1:-}" in
    --quick)
        mode=quick
        checks=(fuzz tsan)
        ;;
    --only)
        [[ -n "${2:-}" && -x "scripts/reliability/$2.sh" ]] || { echo "no such check: ${2:-}" >&2; exit 2; }
        checks=("$2")
        ;;
    --assemble) checks=() ;;
    "") ;;
    *) echo "usage: $0 [--quick | --only NAME]" >&2; exit 2 ;;
esac

if [[ $mode == quick ]]; then
    for check in "${checks[@]}"; do
        echo "=== reliability: $check (quick)" >&2
        "scripts/reliability/$check.sh" --quick
    done
    exit 0
fi

mkdir -p docs/reliability
for check in "${checks[@]+"${checks[@]}"}"; do
    echo "=== reliability: $check" >&2
    # A failed check keeps the section of its last good run.
    if ! "scripts/reliability/$check.sh" > "docs/reliability/$check.md.new"; then
        rm -f "docs/reliability/$check.md.new"
        echo "reliability check failed: $check" >&2
        exit 1
    fi
    mv "docs/reliability/$check.md.new" "docs/reliability/$check.md"
done

{
    cat <<'HEAD'
# Reliability

What Quorvane was put through to show that it keeps working and loses nothing: killed in the middle of
every file operation, starved of disk, fed hostile input, flooded with processes and connections, and
run under the thread sanitizer. Every figure below was written by `scripts/reliability.sh`; each section
names the command that reproduces it alone. CI runs the short versions (`scripts/reliability.sh --quick`).

HEAD
    for check in crash fuzz stress tsan; do
        if [[ -f "docs/reliability/$check.md" ]]; then
            cat "docs/reliability/$check.md"
            echo
        fi
    done
} > docs/RELIABILITY.md.new
mv docs/RELIABILITY.md.new docs/RELIABILITY.md
echo "wrote docs/RELIABILITY.md" >&2
