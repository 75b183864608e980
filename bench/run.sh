#!/bin/sh
# Builds the program in release mode and runs the benchmark against it:
# prints the table and writes it to bench/RESULTS.md. Arguments go to the
# driver (--quick for a short look, --flood-lines N, --idle-seconds S, ...);
# a run with arguments writes build-release/bench/RESULTS-custom.md instead,
# so that bench/RESULTS.md only ever holds full runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-release"
mkdir -p "$build/bench"
log="$build/bench/build.log"
# JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) limits the build on a shared machine.
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}}
case "$jobs" in
'' | 0* | *[!0-9]*)
    echo "JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) is a number of jobs from 1 up, not \"$jobs\"" >&2
    exit 2
    ;;
esac

if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHARUMO_UNIT_ONLY=OFF &&
       ninja -C "$build" -j "$jobs" harumo; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi

# The driver: a separate build, never part of the program's build or tests.
g++ -std=c++20 -O2 -Wall -Wextra -pthread -o "$build/bench/harumo-bench" "$here"/*.cpp

# The program runs from a directory of its own, with the files the build puts
# beside it; it writes CHAT.ENV there.
work="$build/bench/work"
rm -rf "$work"
mkdir -p "$work"
cp "$build/harumo" "$work/"
for f in "$root"/data/*; do cp "$build/$(basename "$f")" "$work/"; done

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$root" status --porcelain -- src data 2>/dev/null)" ]; then
    commit="$commit + uncommitted changes"
fi
compiler=$(g++ --version | head -n 1)

results="$here/RESULTS.md"
[ $# -gt 0 ] && results="$build/bench/RESULTS-custom.md"
"$build/bench/harumo-bench" --dir "$work" --results "$results" \
    --compiler "$compiler" --commit "$commit" "$@"
echo "written: $results"
