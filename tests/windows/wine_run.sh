#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest: in the build tree's prefix (WINEPREFIX, set by
# tests/windows/CMakeLists.txt) and on the X server that wine_session.sh started.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the tests}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
session="${WINEPREFIX%/}.session"
if [ -f "$session/display" ]; then
  DISPLAY=$(cat "$session/display")
  export DISPLAY
fi
# The first program on a fresh server starts the prefix's own (services, the desktop, device
# drivers), which keep the outputs it had and live as long as the server; so do programs it
# starts. Onto files or a terminal that does no harm (and what they write later is kept).
if [ ! -p /dev/stdout ] && [ ! -p /dev/stderr ]; then
  exec wine "$@"
fi
# On a pipe (CTest's), they would keep the test from ending while other tests keep that server
# going. The program writes to files instead, which are copied to the pipe as they grow, until
# the program has ended.
mkdir -p "$session"
stdout_file=$(mktemp "$session/stdout.XXXXXX")
stderr_file=$(mktemp "$session/stderr.XXXXXX")
program=$$
(
  tail --pid="$program" --sleep-interval=0.1 --follow --bytes=+1 "$stdout_file" &
  tail --pid="$program" --sleep-interval=0.1 --follow --bytes=+1 "$stderr_file" >&2
  wait
  rm -f "$stdout_file" "$stderr_file"
) &
exec wine "$@" >"$stdout_file" 2>"$stderr_file"
