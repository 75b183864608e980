#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian/Ubuntu).
# Sourced by run.sh and test.sh; pass the package groups wanted: build, test.
set -euo pipefail

harumo_need_packages() {
    local want=()
    command -v cmake >/dev/null 2>&1 || want+=(cmake)
    command -v g++ >/dev/null 2>&1 || want+=(g++)
    command -v ninja >/dev/null 2>&1 || want+=(ninja-build)
    dpkg -s libc-bin >/dev/null 2>&1 || true
    if [[ " $* " == *" test "* ]]; then
        [ -f /usr/include/gtest/gtest.h ] || want+=(libgtest-dev)
        command -v tmux >/dev/null 2>&1 || want+=(tmux)
        command -v script >/dev/null 2>&1 || want+=(bsdutils)
    fi
    # iconv's CP932 tables come with the C library's gconv modules.
    if ! iconv -l 2>/dev/null | grep -qi 'CP932'; then want+=(libc-bin); fi
    if [ ${#want[@]} -eq 0 ]; then return 0; fi
    echo "installing: ${want[*]}" >&2
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
            echo "please install as root: apt-get install ${want[*]}" >&2
            return 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || true
    $sudo apt-get install -y -qq "${want[@]}"
}
