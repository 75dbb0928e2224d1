#!/usr/bin/env bash
# Builds the spanned-table benchmark (bench/bench_table_spans.cpp) natively
# and runs it; arguments go to the benchmark.
# Usage: bench/native/table_spans.sh [LIMIT_SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/bench/native/build.sh" "$root/bench/bench_table_spans.cpp" "${OUT_DIR:-$root/build/native-spans}" "$@"
