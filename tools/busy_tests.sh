#!/usr/bin/env bash
# Runs the desktop test programs with the machine kept busy: twice as many busy
# loops as it has cores. A test that passes idle and fails here waits for a
# time where it should wait for a state. Prints each failing test and a last
# line with the counts. For developers; the CI run does not use it.
#   tools/busy_tests.sh [--rounds N] [--only PROGRAM]... [BUILD_DIR]
# The programs are built beforehand (default build folder: ./build).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=1
build=$root/build
programs=()
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --only) programs+=("$2"); shift 2 ;;
        -h|--help) sed -n 2,7p "$0"; exit 0 ;;
        *) build=$1; shift ;;
    esac
done
build=$(cd "$build" && pwd)
[ ${#programs[@]} -gt 0 ] || programs=(test_framework test_util test_widgets test_viewer test_shell test_e2e frame_host)
for p in "${programs[@]}"; do
    [ -f "$build/tests/$p.exe" ] || { echo "busy: $build/tests/$p.exe is not built" >&2; exit 2; }
done
[ -f "$build/src/voc.exe" ] || { echo "busy: $build/src/voc.exe is not built (test_e2e drives it)" >&2; exit 2; }

. "$root/tools/wine-session.sh"
loops=()
stop_all() {
    local pid
    for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null; done
    loops=()
    wine_session_stop
}
wine_session_start "$build" xvfb
trap stop_all EXIT
trap 'exit 130' INT TERM

export TEST_SOURCE_DIR=$root TEST_BINARY_DIR=$build TEST_DICTIONARY_DIR=$build/testdata/dictionary
export TEST_VIEWER_EXE=$build/src/voc.exe
python3 "$root/tools/make_dictionary.py" "$TEST_DICTIONARY_DIR" >/dev/null || exit 2

for _ in $(seq $((2 * $(nproc)))); do
    sh -c 'while :; do :; done' &
    loops+=($!)
done
echo "busy: ${#loops[@]} busy loops on $(nproc) cores"

# The output of each program that failed stays in build/busy_logs.
logs=$build/busy_logs
rm -rf "$logs"; mkdir -p "$logs"
passed=0 failed=0
for round in $(seq "$rounds"); do
    round_failed=0
    for p in "${programs[@]}"; do
        log=$logs/round$round-$p.log
        if [ "$p" = frame_host ]; then
            (cd "$build/tests" && "$build/wine-run" ./frame_host.exe --shots "$build/frame_demo" "$build/screenshot.exe") >"$log" 2>&1
            status=$?
            if [ $status -eq 0 ]; then passed=$((passed + 1)); rm -f "$log"; else
                failed=$((failed + 1)); round_failed=$((round_failed + 1)); echo "round $round: FAILED frame_host (exit $status)"; fi
            continue
        fi
        (cd "$build/tests" && timeout 900 "$build/wine-run" "./$p.exe" --gtest_brief=1) >"$log" 2>&1
        status=$?
        ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
        bad=$(grep -E '^\[  FAILED  \] [A-Za-z_0-9/]+\.[A-Za-z_0-9/]+' "$log" | grep -v ' listed below' | sed 's/ (.*//; s/, where .*//' | sort -u)
        passed=$((passed + ${ok:-0}))
        if [ -n "$bad" ]; then
            n=$(printf '%s\n' "$bad" | wc -l)
            failed=$((failed + n)); round_failed=$((round_failed + n))
            printf '%s\n' "$bad" | sed "s/^\[  FAILED  \] /round $round: FAILED $p /"
        elif [ $status -ne 0 ]; then
            # Ended without a verdict (a crash, a hang cut short): the program counts as one failure.
            failed=$((failed + 1)); round_failed=$((round_failed + 1))
            echo "round $round: FAILED $p (exit $status, no test verdict; last lines below)"
            tail -5 "$log" | sed 's/^/    /'
        fi
        [ $status -eq 0 ] && rm -f "$log"
    done
    echo "round $round: $round_failed failed; load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "busy: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
