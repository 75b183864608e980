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
        # the real servers' tests make a user of their own
        harumo_want_command useradd passwd
        harumo_want_command flock util-linux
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

# The number of jobs a build (and test.sh's tests) may run at once: JOBS,
# else CMAKE_BUILD_PARALLEL_LEVEL, else one per core. Prints it; fails with
# a message when the number given is not a whole number from 1 up.
harumo_jobs() {
    local jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
    if [ -z "$jobs" ]; then
        jobs=$(nproc 2>/dev/null || echo 2)
    elif ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) is a number of jobs from 1 up, not \"$jobs\"" >&2
        return 2
    fi
    echo "$jobs"
}

# lintian, for the test of the Debian package: installed when that upgrades
# and removes nothing; otherwise it and the packages it needs that are
# missing are unpacked into BUILD/lintian and run from there by the script
# BUILD/lintian/lintian (what is installed stays as it is).
harumo_need_lintian() {
    local build=$1
    if command -v lintian >/dev/null 2>&1 || [ -x "$build/lintian/lintian" ]; then return 0; fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then sudo="sudo"; fi
    if ! apt-cache show lintian >/dev/null 2>&1; then $sudo apt-get update -qq || true; fi
    local plan
    plan=$(apt-get install -s --no-upgrade lintian 2>/dev/null) || {
        echo "cannot find lintian in the package lists" >&2
        return 1
    }
    if ! grep -q '^Inst [^ ]* \[' <<<"$plan" && ! grep -q '^Remv ' <<<"$plan"; then
        harumo_want=(lintian)
        harumo_install_wanted
        return
    fi
    echo "unpacking lintian into $build/lintian (installing it would upgrade installed packages)" >&2
    local dir="$build/lintian" new deb
    new=$(awk '/^Inst / && $3 !~ /^\[/ {print $2}' <<<"$plan")
    rm -rf "$dir"
    mkdir -p "$dir/debs" "$dir/root"
    # shellcheck disable=SC2086 # one word a package
    if ! (cd "$dir/debs" && apt-get download -qq $new 2>/dev/null); then
        echo "cannot download lintian and the packages it needs" >&2
        return 1
    fi
    for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/root"; done
    rm -rf "$dir/debs"
    local root lib="" libs="" d
    root=$(cd "$dir/root" && pwd)
    for d in "$root"/usr/share/perl5 "$root"/usr/lib/*/perl5/* "$root"/usr/share/perl/* "$root"/usr/lib/*/perl/*; do
        if [ -d "$d" ]; then lib="$lib${lib:+:}$d"; fi
    done
    for d in "$root"/usr/lib/*-linux-gnu; do
        if [ -d "$d" ]; then libs="$libs${libs:+:}$d"; fi
    done
    {
        echo '#!/bin/sh'
        echo "PERL5LIB='$lib' PATH='$root/usr/bin':\"\$PATH\" LD_LIBRARY_PATH='$libs' exec perl '$root/usr/bin/lintian' \"\$@\""
    } >"$dir/lintian.part"
    chmod 755 "$dir/lintian.part"
    mv "$dir/lintian.part" "$dir/lintian"
}

# The fuzz targets (fuzz/): clang 14 and its libFuzzer runtime, when missing.
harumo_need_fuzz_tools() {
    harumo_want=()
    harumo_want_command clang++-14 clang-14
    dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || harumo_want+=(libclang-rt-14-dev)
    harumo_install_wanted
}

# ---- the real servers of the end-to-end tests ----
# busybox's telnetd, inetutils' telnetd, dropbear, the OpenSSH client and
# TinyMUX.
# A package is installed (never upgrading anything) unless installing it
# would upgrade or remove something installed, or would start a service
# of its own; then it is unpacked into the directory given instead and run
# from there. The directory's file "paths" then names each program:
# busybox=PATH, telnetd=PATH, dropbear=PATH, dropbearkey=PATH, ssh=PATH,
# netmux=PATH (TinyMUX's server) and tinymux_game=DIR (its game template).

# True when installing the package would upgrade or remove anything.
harumo_install_changes_others() {
    local plan
    plan=$(apt-get -s install --no-upgrade "$1" 2>/dev/null) || return 0
    grep -Eq '^(Remv |Inst [^ ]+ \[)' <<<"$plan"
}

# Unpacks the package into DIR/root (its .deb kept in DIR/debs).
harumo_unpack() {
    local pkg=$1 dir=$2
    mkdir -p "$dir/debs" "$dir/root"
    if ! ls "$dir/debs/${pkg}_"*.deb >/dev/null 2>&1; then
        if ! apt-cache policy "$pkg" 2>/dev/null | grep -q 'Candidate: [0-9]'; then
            apt-get update -qq || true
        fi
        (cd "$dir/debs" && apt-get download -qq "$pkg" 2>/dev/null) || return 1
    fi
    dpkg -x "$dir/debs/${pkg}_"*.deb "$dir/root"
}

# Installs the package when that changes nothing installed, else unpacks it.
harumo_install_or_unpack() {
    local pkg=$1 dir=$2
    if harumo_install_changes_others "$pkg"; then
        harumo_unpack "$pkg" "$dir"
    else
        harumo_want=("$pkg")
        harumo_install_wanted
    fi
}

harumo_need_real_servers() {
    local dir=$1
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    local busybox="" telnetd="" dropbear="" dropbearkey="" ssh=""
    # busybox-static has the telnetd applet; it replaces a busybox installed.
    for b in "$dir/root/bin/busybox" "$(command -v busybox || true)"; do
        if [ -n "$b" ] && [ -x "$b" ] && "$b" --list 2>/dev/null | grep -qx telnetd; then busybox=$b; break; fi
    done
    if [ -z "$busybox" ]; then
        if dpkg -s busybox >/dev/null 2>&1; then harumo_unpack busybox-static "$dir"; busybox="$dir/root/bin/busybox"
        else harumo_install_or_unpack busybox-static "$dir"; busybox=$(command -v busybox || echo "$dir/root/bin/busybox"); fi
    fi
    # inetutils' telnetd is always unpacked: its package brings a super-server
    # and a system logger of its own, which would serve telnet to the world.
    telnetd="$dir/root/usr/sbin/telnetd"
    [ -x "$telnetd" ] || harumo_unpack inetutils-telnetd "$dir"
    for d in dropbear dropbearkey; do
        local p
        p=$(command -v "$d" || true)
        [ -n "$p" ] || p="$dir/root/usr/sbin/$d"
        [ -x "$p" ] || p="$dir/root/usr/bin/$d"
        if [ ! -x "$p" ]; then
            harumo_install_or_unpack dropbear-bin "$dir"
            p=$(command -v "$d" || true)
            [ -n "$p" ] || { [ -x "$dir/root/usr/sbin/$d" ] && p="$dir/root/usr/sbin/$d"; } || p="$dir/root/usr/bin/$d"
        fi
        printf -v "$d" '%s' "$p"
    done
    ssh=$(command -v ssh || true)
    if [ -z "$ssh" ]; then harumo_install_or_unpack openssh-client "$dir"; ssh=$(command -v ssh || echo "$dir/root/usr/bin/ssh"); fi
    # TinyMUX: its server (netmux, beside the helpers it starts) and the
    # game template (the welcome and help texts). Installed only when that
    # changes nothing else and the package brings nothing that would start
    # on its own (an init script, a unit, a maintainer script); else unpacked.
    local mux_root="" mux_found="" r
    for r in "" "$dir/root"; do
        if [ -x "$r/usr/lib/tinymux/game/bin/netmux" ] && [ -d "$r/usr/share/tinymux/game/text" ]; then
            mux_root=$r mux_found=1
            break
        fi
    done
    if [ -z "$mux_found" ]; then
        mkdir -p "$dir/debs"
        if ! ls "$dir/debs/tinymux_"*.deb >/dev/null 2>&1; then
            if ! apt-cache policy tinymux 2>/dev/null | grep -q 'Candidate: [0-9]'; then apt-get update -qq || true; fi
            (cd "$dir/debs" && apt-get download -qq tinymux 2>/dev/null) || { echo "cannot download tinymux" >&2; return 1; }
        fi
        local deb files scripts
        deb=$(ls "$dir/debs/tinymux_"*.deb)
        files=$(dpkg-deb -c "$deb")
        scripts=$(dpkg-deb -I "$deb")
        if harumo_install_changes_others tinymux ||
            grep -Eq '\./(etc/init\.d|etc/systemd|lib/systemd|usr/lib/systemd|etc/cron)' <<<"$files" ||
            grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst)' <<<"$scripts"; then
            dpkg -x "$deb" "$dir/root"
            mux_root="$dir/root"
        else
            harumo_want=(tinymux)
            harumo_install_wanted
            mux_root=""
        fi
    fi
    printf 'busybox=%s\ntelnetd=%s\ndropbear=%s\ndropbearkey=%s\nssh=%s\nnetmux=%s\ntinymux_game=%s\n' \
        "$busybox" "$telnetd" "$dropbear" "$dropbearkey" "$ssh" \
        "$mux_root/usr/lib/tinymux/game/bin/netmux" "$mux_root/usr/share/tinymux/game" >"$dir/paths.new"
    mv "$dir/paths.new" "$dir/paths"
}
