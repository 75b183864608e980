#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian/Ubuntu).
# Sourced by run.sh and test.sh; pass the package groups wanted: build, test.
#
# Nothing already installed is touched: each tool or file is looked for on
# its own (no pipes whose early end could make a test fail), packages are
# installed only when missing and never upgraded, and the package lists are
# fetched only when something is to be installed.
set -euo pipefail

# harumo_want_command COMMAND PACKAGE: PACKAGE is wanted when COMMAND is not
# on the PATH.
harumo_want_command() {
    command -v "$1" >/dev/null 2>&1 || harumo_want+=("$2")
}

# harumo_want_file PATH PACKAGE: PACKAGE is wanted when PATH does not exist.
harumo_want_file() {
    [ -e "$1" ] || harumo_want+=("$2")
}

# True when iconv knows CP932. The list is taken whole first: a grep that
# stops reading early would kill iconv with SIGPIPE and fail the test.
harumo_have_cp932() {
    local list
    list=$(iconv -l 2>/dev/null) || return 1
    [[ ${list^^} == *CP932* ]]
}

# Installs the packages in harumo_want (nothing when it is empty).
harumo_install_wanted() {
    if [ ${#harumo_want[@]} -eq 0 ]; then return 0; fi
    echo "installing: ${harumo_want[*]}" >&2
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
            echo "please install as root: apt-get install --no-upgrade ${harumo_want[*]}" >&2
            return 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || true
    $sudo apt-get install -y -qq --no-upgrade "${harumo_want[@]}"
}

harumo_need_packages() {
    harumo_want=()
    harumo_want_command cmake cmake
    harumo_want_command g++ g++
    harumo_want_command ninja ninja-build
    harumo_want_command iconv libc-bin
    if [[ " $* " == *" test "* ]]; then
        harumo_want_file /usr/include/gtest/gtest.h libgtest-dev
        harumo_want_command tmux tmux
        harumo_want_command script bsdutils
        # the renderer test in tmux builds a locale of its own from this charmap
        harumo_want_file /usr/share/i18n/charmaps/UTF-8.gz locales
    fi
    # The installed program's tests: the manual pages, the Debian package
    # (cpack asks file and dpkg-shlibdeps), another user, another locale.
    if [[ " $* " == *" test "* ]]; then
        harumo_want_command groff groff-base
        harumo_want_command man man-db
        harumo_want_command dpkg-shlibdeps dpkg-dev
        harumo_want_command file file
        harumo_want_command setpriv util-linux
        harumo_want_file /usr/share/i18n/locales/ja_JP locales
    fi
    # Terminal programs that start the program with their line on its
    # standard input and output.
    if [[ " $* " == *" test "* ]]; then
        harumo_want_command cu cu
        harumo_want_command picocom picocom
        harumo_want_command minicom minicom
        harumo_want_command kermit ckermit
        harumo_want_command screen screen
    fi
    # The CP932 tables are the C library's own gconv modules: if iconv runs
    # and lacks them, no package install brings them back without touching
    # the C library, so only say so.
    if command -v iconv >/dev/null 2>&1 && ! harumo_have_cp932; then
        echo "warning: iconv does not know CP932 (the C library's gconv modules are missing)" >&2
    fi
    harumo_install_wanted
}

# The fuzz targets (fuzz/): clang 14 and its libFuzzer runtime, when missing.
harumo_need_fuzz_tools() {
    harumo_want=()
    harumo_want_command clang++-14 clang-14
    dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || harumo_want+=(libclang-rt-14-dev)
    harumo_install_wanted
}
