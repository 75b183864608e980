#!/usr/bin/env bash
# Builds the program and runs it in this terminal. With HARUMO_PORT0 set it
# uses that line; without it, it starts the bundled host simulator in demo
# mode on a pty of its own and talks to it. Any number of demos can run at
# once: each has its own line and its own settings directory (CHAT.ENV and
# CHAT.MES are taken from the build directory at the start and put back at
# the end).
# HARUMO_DEMO_LINE=telnet runs the demo over telnet on the loopback address
# instead of the pty (the simulator listens on a free port of 127.0.0.1).
# HARUMO_DEMO_CODE=utf-8 or euc-jp runs the demo in that character code
# (the simulator's --code, the program's HARUMO_CODE0).
# HARUMO_BUILD names the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
jobs=$(harumo_jobs) || exit 2
harumo_need_packages build

build=${HARUMO_BUILD:-build}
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

demo_line=${HARUMO_DEMO_LINE:-pty}
case "$demo_line" in
pty | telnet) ;;
*)
    echo "run.sh: HARUMO_DEMO_LINE is pty or telnet, not \"$demo_line\"" >&2
    exit 2
    ;;
esac

demo_code=${HARUMO_DEMO_CODE:-sjis}
case "$demo_code" in
sjis | utf-8 | euc-jp) ;;
*)
    echo "run.sh: HARUMO_DEMO_CODE is sjis, utf-8 or euc-jp, not \"$demo_code\"" >&2
    exit 2
    ;;
esac

dir=$(mktemp -d /tmp/harumo-demo.XXXXXX)
for f in CHAT.ENV CHAT.MES; do [ ! -f "$build/$f" ] || cp "$build/$f" "$dir/$f"; done
if [ "$demo_line" = telnet ]; then
    "$build/harumo-host" --demo --code "$demo_code" --listen 127.0.0.1:0 --telnet --quiet \
        >"$dir/host.out" 2>"$dir/host.log" &
else
    "$build/harumo-host" --demo --code "$demo_code" --link "$dir/line" --quiet >"$dir/host.log" 2>&1 &
fi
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
line="$dir/line"
if [ "$demo_line" = telnet ]; then
    # The simulator's first line names the address it listens on.
    line=
    for _ in $(seq 50); do
        address=$(sed -n 's/^listen //p' "$dir/host.out" 2>/dev/null || true)
        [ -z "$address" ] || { line="telnet:$address"; break; }
        sleep 0.1
    done
    [ -n "$line" ] || { echo "run.sh: the host simulator did not start:" >&2; cat "$dir/host.log" >&2; exit 1; }
else
    for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done
fi
# Drive D is the demo's directory; the settings live there.
status=0
# The demo starts with the mouse on (F9, マウス turns it off).
HARUMO_MOUSE=${HARUMO_MOUSE:-1} HARUMO_DRIVE_D="$dir" HARUMO_PORT0="$line" HARUMO_CODE0="$demo_code" \
    "$build/harumo" /E 'D:\' "$@" || status=$?
exit "$status"
