#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file under src/, two at a time, as
# the build folder's compile_commands.json compiles them (the presets write it); the generated moc and
# resource files of the build folder are left out. Fails on any warning, in src/ or in a header of it.
#   scripts/tidy.sh           over build/, which `cmake --preset dev` configures
#   scripts/tidy.sh FOLDER    over another build folder
# clang-tidy comes with scripts/install-deps.sh --tidy; $CLANG_TIDY names another one.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}
if [[ ! -f $build/compile_commands.json ]]; then
    echo "tidy.sh: $build/compile_commands.json is missing; configure and build with the dev preset first" >&2
    exit 1
fi
if ! command -v "$tidy" >/dev/null; then
    echo "tidy.sh: $tidy is missing; scripts/install-deps.sh --tidy installs it" >&2
    exit 1
fi

# The files of src/ that the build compiles, each once.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD/src/" <<'PY'
import json, os, sys
commands, src = sys.argv[1], sys.argv[2]
files = set()
for entry in json.load(open(commands)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(src):
        files.add(path)
print("\n".join(sorted(files)))
PY
)
if ((${#files[@]} == 0)); then
    echo "tidy.sh: no file of src/ in $build/compile_commands.json" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-tidy.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Each file's findings go to a log of its own, so that two runs side by side do not mix their lines.
# GCC's warning options that clang does not know are not findings.
check_one() {
    local log
    log="$1/$(printf '%s' "$4" | tr '/' '_').log"
    "$2" -p "$3" --quiet --extra-arg=-Wno-unknown-warning-option "$4" >"$log" 2>&1 || echo "$4" >>"$log.failed"
}
export -f check_one

started=$SECONDS
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P 2 bash -c 'check_one "$@"' _ "$work" "$tidy" "$build" || true

failed=("$work"/*.failed)
[[ -e ${failed[0]} ]] || failed=()
for marker in "${failed[@]+"${failed[@]}"}"; do
    cat "${marker%.failed}"
done
echo "tidy.sh: ${#files[@]} files in $((SECONDS - started)) s, ${#failed[@]} with findings" >&2
((${#failed[@]} == 0))
