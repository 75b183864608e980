#!/usr/bin/env bash
# Builds the program and runs it in this terminal. With HARUMO_PORT0 set it
# uses that line; without it, it starts the bundled host simulator in demo
# mode on a pty of its own and talks to it. Any number of demos can run at
# once: each has its own line and its own settings directory (CHAT.ENV and
# CHAT.MES are taken from the build directory at the start and put back at
# the end).
# HARUMO_BUILD names the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
harumo_need_packages build

build=${HARUMO_BUILD:-build}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build"
# One build at a time in the directory: a second run.sh waits for the first.
(
    flock 9
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$jobs" --target harumo harumo-host
) 9>"$build/.run-build.lock"

if [ -n "${HARUMO_PORT0:-}" ]; then
    exec "$build/harumo" "$@"
fi

dir=$(mktemp -d /tmp/harumo-demo.XXXXXX)
for f in CHAT.ENV CHAT.MES; do [ ! -f "$build/$f" ] || cp "$build/$f" "$dir/$f"; done
"$build/harumo-host" --demo --link "$dir/line" --quiet >"$dir/host.log" 2>&1 &
host=$!
finish() {
    kill "$host" 2>/dev/null || true
    wait "$host" 2>/dev/null || true
    # The settings of this demo become those of the next one.
    for f in CHAT.ENV CHAT.MES; do
        [ ! -f "$dir/$f" ] || { cp "$dir/$f" "$build/$f.$$" && mv "$build/$f.$$" "$build/$f"; } || true
    done
    rm -rf "$dir"
}
trap finish EXIT
for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done
# Drive D is the demo's directory; the settings live there.
status=0
HARUMO_DRIVE_D="$dir" HARUMO_PORT0="$dir/line" "$build/harumo" /E 'D:\' "$@" || status=$?
exit "$status"
