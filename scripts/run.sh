#!/usr/bin/env bash
# Builds the program and runs it in this terminal. With HARUMO_PORT0 set it
# uses that line; without it, it starts the bundled host simulator in demo
# mode on a pty and talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
harumo_need_packages build

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target harumo harumo-host

if [ -n "${HARUMO_PORT0:-}" ]; then
    exec build/harumo "$@"
fi

dir=$(mktemp -d /tmp/harumo-demo.XXXXXX)
build/harumo-host --demo --link "$dir/line" --quiet >"$dir/host.log" 2>&1 &
host=$!
trap 'kill "$host" 2>/dev/null || true; wait "$host" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done
HARUMO_PORT0="$dir/line" build/harumo "$@"
