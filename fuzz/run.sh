#!/usr/bin/env bash
# Runs fuzz targets built with -DHARUMO_FUZZ=ON, each for a time, on a copy
# of its seed corpus (fuzz/corpus/NAME) in the build directory.
#   fuzz/run.sh BUILD_DIR SECONDS [NAME...]     (no NAME: every target)
# A finding stops the run with a failure; its input is left as
# BUILD_DIR/fuzz/findings/NAME-crash-* (or -timeout-, -leak-, -oom-), and
# "BUILD_DIR/fuzz/fuzz_NAME FILE" runs it again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for d in "$here"/corpus/*/; do names+=("$(basename "$d")"); done
fi
mkdir -p "$build/fuzz/findings"
failed=()
for name in "${names[@]}"; do
    bin="$build/fuzz/fuzz_$name"
    work="$build/fuzz/corpus/$name"
    mkdir -p "$work"
    cp -n "$here/corpus/$name/"* "$work/" 2>/dev/null || true
    echo "fuzz: $name for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
         UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
         "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
             -print_final_stats=1 -artifact_prefix="$build/fuzz/findings/$name-" \
             "$work" >"$build/fuzz/$name.log" 2>&1; then
        echo "fuzz: $name FOUND A FAULT (log: $build/fuzz/$name.log)" >&2
        grep -E '==== rule broken|ERROR: |SUMMARY|runtime error|Test unit written' -A3 "$build/fuzz/$name.log" | head -40 >&2
        failed+=("$name")
    else
        grep -E '^stat::number_of_executed_units' "$build/fuzz/$name.log" | sed "s/^/fuzz: $name /" || true
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: faults found by: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: ${#names[@]} targets ran without a finding"
