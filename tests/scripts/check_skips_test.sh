#!/usr/bin/env bash
# scripts/check_skips.sh over JUnit files as ctest 3.25 writes them: each case gives a declared list
# and a result, and the exit code and the message the script must give.
set -uo pipefail

script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_skips.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-check-skips.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# A JUnit file with one test case per argument "name=status", status passed, skipped or missing (its
# executable was not found). The skipped ones carry GoogleTest's skip message in their output.
junit() {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<testsuite name="(empty)" tests="1">'
    local entry name status
    for entry in "$@"; do
        name=${entry%=*}
        status=${entry##*=}
        case $status in
        passed)
            printf '\t<testcase name="%s" classname="%s" time="0.01" status="run">\n' "$name" "$name"
            printf '\t\t<system-out>[ RUN      ] %s\n[       OK ] %s (0 ms)\n</system-out>\n' "$name" "$name"
            ;;
        skipped)
            printf '\t<testcase name="%s" classname="%s" time="0.01" status="notrun">\n' "$name" "$name"
            printf '\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>\n'
            printf '\t\t<system-out>[ RUN      ] %s\nsome_test.cpp:12: Skipped\nroot writes into folders &lt;whatever&gt; their mode\n\n[  SKIPPED ] %s (0 ms)\n</system-out>\n' "$name" "$name"
            ;;
        missing)
            printf '\t<testcase name="%s" classname="%s" time="0" status="notrun">\n' "$name" "$name"
            printf '\t\t<skipped message="Unable to find executable"/>\n'
            printf '\t\t<system-out>Unable to find executable: /gone</system-out>\n'
            ;;
        esac
        printf '\t</testcase>\n'
    done
    echo '</testsuite>'
}

failures=0
# check NAME DECLARED-LIST EXPECTED-EXIT EXPECTED-MESSAGE-PART ENTRY...
check() {
    local name=$1 list=$2 want_exit=$3 want_text=$4
    shift 4
    mkdir -p "$work/$name"
    printf '%b' "$list" >"$work/$name/declared.txt"
    junit "$@" >"$work/$name/ctest-junit.xml"
    local output code
    output=$(QV_DECLARED_SKIPS="$work/$name/declared.txt" "$script" "$work/$name" 2>&1)
    code=$?
    if [[ $code != "$want_exit" || $output != *"$want_text"* ]]; then
        echo "FAILED $name: exit $code (wanted $want_exit), output:"
        echo "$output"
        echo "(wanted it to hold: $want_text)"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

declared='# comment\n\nPosix.RootSkip   root writes into folders whatever their mode\n'

check no_skip "$declared" 0 "every skip is declared" Posix.RootSkip=passed Other.Test=passed
check declared_skip "$declared" 0 "every skip is declared (1 skipped" Posix.RootSkip=skipped Other.Test=passed
check undeclared_skip "$declared" 1 \
    "Other.Test skipped and is not declared in $work/undeclared_skip/declared.txt: root writes into folders <whatever> their mode" \
    Posix.RootSkip=skipped Other.Test=skipped
# A declared name is one whole name, not a prefix of another.
check prefix_is_not_a_name "$declared" 1 "Posix.RootSkipMore skipped and is not declared" \
    Posix.RootSkip=passed Posix.RootSkipMore=skipped
check executable_missing "$declared" 1 "Other.Test skipped and is not declared" \
    Posix.RootSkip=passed Other.Test=missing
check stale_declaration "$declared" 1 "Posix.RootSkip is declared, but no result holds a test of that name" \
    Other.Test=passed
check reason_missing 'Posix.RootSkip\n' 1 "Posix.RootSkip has no reason" Posix.RootSkip=passed
# A declared skip among thousands of results is found however early it stands.
many=()
for ((i = 0; i < 20000; ++i)); do
    many+=("Suite.Test$i=passed")
done
check early_among_many "$declared" 0 "every skip is declared (1 skipped" Posix.RootSkip=skipped "${many[@]}"

# A build folder without a JUnit file: told how to make one, not passed.
mkdir -p "$work/no_result"
output=$(QV_DECLARED_SKIPS="$work/no_skip/declared.txt" "$script" "$work/no_result" 2>&1)
code=$?
if [[ $code == 2 && $output == *"--output-junit"* ]]; then
    echo "ok no_result"
else
    echo "FAILED no_result: exit $code: $output"
    failures=$((failures + 1))
fi

# Two results: an undeclared skip in the second is named with its folder.
output=$(QV_DECLARED_SKIPS="$work/no_skip/declared.txt" "$script" "$work/no_skip" "$work/undeclared_skip" 2>&1)
code=$?
if [[ $code == 1 && $output == *"$work/undeclared_skip: Other.Test skipped"* && $output != *"$work/no_skip:"* ]]; then
    echo "ok two_results"
else
    echo "FAILED two_results: exit $code: $output"
    failures=$((failures + 1))
fi

((failures == 0))
