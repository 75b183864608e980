#!/usr/bin/env bash
# Makes the real servers of the end-to-end tests available (see
# harumo_need_real_servers in deps.sh) and names them in DIR/paths.
# Usage: scripts/real-servers.sh DIR
set -euo pipefail
dir=${1:?usage: real-servers.sh DIR}
source "$(dirname "$0")/deps.sh"
mkdir -p "$dir"
# One set-up at a time in the directory.
exec 9>"$dir/.lock"
flock 9
harumo_need_real_servers "$dir"
