#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the posix
# backend's tests, the host simulator's tests and the end-to-end tests in
# tmux; then the posix backend's tests and the end-to-end tests of the
# lines that run threads once more under the thread sanitizer; the unit
# tests once more with the address and undefined-behaviour sanitizers; the
# whole program and its tests built by clang with warnings as errors; and
# the fuzz targets for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
jobs=$(harumo_jobs) || exit 2
harumo_need_packages build test
harumo_need_lintian build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# The real servers the end-to-end tests talk to (installed, or unpacked
# into build/real-servers where installing would change what is there).
harumo_need_real_servers build/real-servers
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# The thread sanitizer: the posix backend's tests and the end-to-end tests
# of the telnet, TCP and command lines (label tsan). Any report it writes
# fails the run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARUMO_TSAN=ON
cmake --build build-tsan -j "$jobs" --target harumo_posix_tests harumo_e2e_tests
ln -sfn "$PWD/build/real-servers" build-tsan/real-servers
rm -rf build-tsan/tsan-reports
mkdir -p build-tsan/tsan-reports
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan --timeout 300
if compgen -G "build-tsan/tsan-reports/*" >/dev/null; then
    cat build-tsan/tsan-reports/*
    echo "the thread sanitizer found the races above (build-tsan/tsan-reports/)" >&2
    exit 1
fi

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARUMO_SANITIZE=ON -DHARUMO_UNIT_ONLY=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L unit --timeout 300

# Everything built by clang with warnings as errors (compiled only: the
# tests above ran it built by g++). Unoptimised: its warnings do not need
# the optimiser, and it builds faster so.
harumo_need_fuzz_tools
CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARUMO_WERROR=ON
cmake --build build-clang -j "$jobs"

# The fuzz targets, each for a short time under the sanitizers; a finding
# fails the run and leaves its input in build-fuzz/fuzz/findings/.
harumo_need_fuzz_tools
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DHARUMO_FUZZ=ON -DHARUMO_UNIT_ONLY=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_all
fuzz/run.sh build-fuzz "${HARUMO_FUZZ_SECONDS:-20}"
echo "all tests passed"
