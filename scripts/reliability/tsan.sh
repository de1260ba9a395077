#!/usr/bin/env bash
# The tests that run a thread of their own beside the window thread, built with the thread sanitizer:
# the event sources over the real system, the monitor that takes their counts, the journal's writer
# with its sender, the panel that loads icons, qvmon itself and the end-to-end run. Prints a Markdown
# section ("## Thread sanitizer") with the tests run and what the sanitizer found; exits 1 when it found
# anything or a test failed. Run from anywhere in the repository:
#   scripts/reliability/tsan.sh
# The build folder is build-tsan/, or $QV_TSAN_BUILD.
set -euo pipefail

cd "$(dirname "$0")/../.."
build=${QV_TSAN_BUILD:-build-tsan}
# Suites by their GoogleTest names, as ctest lists them.
suites='ProcessEventsLive|PidPollEvents|ConnectorEventsLive|ConnectorEventsHook|HelperEvents|JournalLogTest|RescanSchedulerTest|QtMonitorTest|PanelTest|PanelIconTest|Qvmon|EndToEnd'

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-tsan.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

started=$SECONDS
# The tsan preset (CMakePresets.json), into $build.
if ! cmake --preset tsan -B "$build" >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" --target qv_platform_tests qv_behaviour_tests qv_app_tests qv_end_to_end_tests \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
built=$((SECONDS - started))

# Each process that the sanitizer watches, qvmon started by a test included, writes its reports to
# a file of its own; exitcode makes a process with a report fail its test as well. tsan.supp says why
# each suppression is there.
export TSAN_OPTIONS="log_path=$work/report second_deadlock_stack=1 exitcode=66 \
suppressions=$PWD/scripts/reliability/tsan.supp ${TSAN_OPTIONS-}"
status=0
ctest --test-dir "$build" -R "^($suites)\\." --output-on-failure >"$work/ctest.log" 2>&1 || status=$?
ran=$((SECONDS - started - built))

reports=("$work"/report.*)
[[ -e ${reports[0]} ]] || reports=()
summary=$(grep -h '^SUMMARY: ThreadSanitizer' "${reports[@]}" /dev/null | sort | uniq -c | sort -rn || true)

echo "## Thread sanitizer"
echo
echo "Built with \`-DQV_SANITIZE_THREAD=ON\` (RelWithDebInfo; ${built} s to bring $build up to date);"
echo "the tests took ${ran} s. Qt and the C library are not built with the sanitizer: a race inside them"
echo "alone is not seen, and the calls from Qt's libraries into the sanitizer's interceptors are ignored"
echo "(scripts/reliability/tsan.supp says why)."
echo
echo "Tests run (\`ctest -R '^($suites)\\.'\`):"
echo
echo '```'
grep -E '^ *[0-9]+/[0-9]+ Test' "$work/ctest.log" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/ +\.+ */ /; s/ +[0-9.]+ sec$//'
grep -E 'tests passed|tests failed' "$work/ctest.log" || true
echo '```'
echo
if [[ -z $summary ]]; then
    echo "Findings: none."
else
    echo "Findings ($(cat "${reports[@]}" | grep -c '^WARNING: ThreadSanitizer') reports):"
    echo
    echo '```'
    echo "$summary"
    echo '```'
    echo
    echo "The first report in full:"
    echo
    echo '```'
    sed -n '/^WARNING: ThreadSanitizer/,/^SUMMARY/p' "${reports[0]}" | head -80
    echo '```'
fi
echo
echo "Reproduce: \`scripts/reliability/tsan.sh\`"

if [[ $status != 0 ]]; then
    echo "scripts/reliability/tsan.sh: some tests failed; ctest's output:" >&2
    cat "$work/ctest.log" >&2
fi
[[ $status == 0 && -z $summary ]]
