#!/usr/bin/env bash
# Builds bench/native/bench_reader_cost.cpp natively and counts the reader's
# instructions for an empty page and the 3 KB and 25 KB articles, with the
# fixed part (the line through the two articles at 0 bytes). Under callgrind
# where valgrind is installed, which counts the same on any machine, the
# first parse of a process and a later one; else with the processor's
# counter, later parses only.
# Usage: bench/native/reader_cost.sh [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/native-cost}
source_file=$root/bench/native/bench_reader_cost.cpp
if ! command -v valgrind >/dev/null; then
    exec "$root/bench/native/build.sh" "$source_file" "$out"
fi
"$root/bench/native/build.sh" "$source_file" "$out" empty first >/dev/null
program=$out/bench_reader_cost
count() {  # PAGE MODE: prints the page's bytes and the instructions of its parse
    local log bytes
    log=$(mktemp)
    # Symbols bound at start, so the first parse pays no lazy binding.
    bytes=$(LD_BIND_NOW=1 valgrind --tool=callgrind --toggle-collect='*MeasuredParse*' \
        --callgrind-out-file=/dev/null "$program" "$1" "$2" 2>"$log")
    echo "$bytes $(sed -n 's/.*Collected : //p' "$log")"
    rm -f "$log"
}
for page in empty 3k 25k; do
    read -r bytes first < <(count "$page" first)
    read -r _ later < <(count "$page" later)
    echo "$page $bytes $first $later"
done | awk '
    { page[NR] = $1; bytes[NR] = $2; first[NR] = $3; later[NR] = $4
      printf "%-6s %6d bytes: first parse %10d, later parse %10d instructions\n", $1, $2, $3, $4 }
    END {
        pf = (first[3] - first[2]) / (bytes[3] - bytes[2]); pl = (later[3] - later[2]) / (bytes[3] - bytes[2])
        printf "fixed part (the 3 KB and 25 KB line at 0 bytes): first parse %.0f, later parse %.0f instructions\n",
            first[2] - pf * bytes[2], later[2] - pl * bytes[2]
    }'
