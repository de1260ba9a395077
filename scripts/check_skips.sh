#!/usr/bin/env bash
# Fails when a test skipped that tests/declared_skips.txt does not declare: a test that skips for a
# missing tool or right has not tested anything, and only a declared reason makes that acceptable.
# Reads the JUnit file that ctest writes, so run ctest with it first:
#   ctest --test-dir build --output-junit ctest-junit.xml
#   scripts/check_skips.sh build [build-asan ...]
# Each argument is a build folder (its ctest-junit.xml is read) or a JUnit file. A test that ctest did
# not run at all (its executable missing) counts as an undeclared skip too. A declared name that no
# result holds fails as well, so that the list does not keep names of tests that are gone.
set -euo pipefail

declared=${QV_DECLARED_SKIPS:-$(dirname "$0")/../tests/declared_skips.txt}

if (($# == 0)); then
    echo "usage: scripts/check_skips.sh BUILD-FOLDER|JUNIT-FILE..." >&2
    exit 2
fi
if [[ ! -f $declared ]]; then
    echo "scripts/check_skips.sh: no $declared" >&2
    exit 2
fi

# The declared names, one a line; a line without a reason is refused.
names=$(awk '
    /^[[:space:]]*(#|$)/ { next }
    NF < 2 { printf "%s:%d: %s has no reason\n", FILENAME, FNR, $1 > "/dev/stderr"; bad = 1; next }
    { print $1 }
    END { exit bad }' "$declared") || exit 1

# Each test of a JUnit file as "status<TAB>name<TAB>why": status is "skipped" or "ran", why the
# first line of the test's own skip message (GoogleTest prints it after "Skipped"), else ctest's.
results() {
    awk '
        function text(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
            gsub(/&amp;/, "\\&", s)
            return s
        }
        function attribute(line, key,    rest) {
            if (!match(line, key "=\"[^\"]*\"")) return ""
            rest = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
            return text(rest)
        }
        function flush() {
            if (name != "") printf "%s\t%s\t%s\n", skipped ? "skipped" : "ran", name, why
            name = ""
        }
        /<testcase / { flush(); name = attribute($0, "name"); skipped = 0; why = ""; after = 0; next }
        /<skipped/ { skipped = 1; why = attribute($0, "message"); next }
        # Tag-like text inside the output is escaped, so only the tags above start with "<".
        after && why_set == 0 && $0 != "" { why = text($0); why_set = 1 }
        /: Skipped$/ { after = 1; why_set = 0 }
        /<\/testcase>/ { flush() }
        END { flush() }' "$1"
}

all=
for argument in "$@"; do
    file=$argument
    [[ -d $argument ]] && file=$argument/ctest-junit.xml
    if [[ ! -f $file ]]; then
        echo "scripts/check_skips.sh: no $file; run ctest --test-dir $argument --output-junit ctest-junit.xml first" >&2
        exit 2
    fi
    these=$(results "$file")
    if [[ -z $these ]]; then
        echo "scripts/check_skips.sh: $file holds no test" >&2
        exit 2
    fi
    all+=$these$'\n'
    # Each result's undeclared skips, under its own name.
    while IFS=$'\t' read -r status name why; do
        [[ $status == skipped ]] || continue
        if ! grep -Fqx -- "$name" <<<"$names"; then
            echo "$argument: $name skipped and is not declared in $declared: $why" >&2
            failed=1
        fi
    done <<<"$these"
done

# grep reads a text of its own, not a pipe: with pipefail, grep -q leaving early would fail the pipe.
ran=$(cut -f2 <<<"$all")
while read -r name; do
    [[ -n $name ]] || continue
    if ! grep -Fqx -- "$name" <<<"$ran"; then
        echo "$declared: $name is declared, but no result holds a test of that name" >&2
        failed=1
    fi
done <<<"$names"

if ((${failed:-0})); then
    exit 1
fi
skips=$(grep -c '^skipped' <<<"$all" || true)
echo "scripts/check_skips.sh: every skip is declared ($skips skipped in $# result(s))"
