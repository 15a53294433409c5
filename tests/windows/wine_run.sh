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
exec wine "$@"
