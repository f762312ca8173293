#!/usr/bin/env bash
# Starts SHIPTAB in DIR (default: the current directory): builds when needed,
# starts the record manager when none is running, then runs the program with
# the remaining arguments ("/BT" leaves the record manager loaded at exit).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-.}"
[[ $# -gt 0 ]] && shift
if [[ ! -x "$here/build/bin/shiptab" || ! -x "$here/build/bin/recmgr" ]]; then
  cmake -S "$here" -B "$here/build" >/dev/null
  cmake --build "$here/build" -j "$(nproc 2>/dev/null || echo 2)" --target recmgr shiptab >/dev/null
fi
mkdir -p "$dir"
"$here/build/bin/recmgr"
cd "$dir"
exec "$here/build/bin/shiptab" "$@"
