#!/usr/bin/env bash
# start: an X server of the tests' own and an initialised Wine prefix (the slow first wineboot
# happens once per build tree); stop: ends both. Usage: wine_session.sh start|stop PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$(realpath -m "$2")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
session="${WINEPREFIX%/}.session"

case "$action" in
  start)
    mkdir -p "$session"
    if [ -f "$session/xvfb.pid" ] && kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null; then
      kill "$(cat "$session/xvfb.pid")" || true
    fi
    rm -f "$session/display"
    # -displayfd: the server picks a free display number and writes it once it is ready.
    # -noreset: a server that resets when its last client leaves closes every connection still
    # being set up, and programs start and end here all the time.
    exec {fd}>"$session/display.raw"
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$session/display.raw" ] && break
      sleep 0.1
    done
    exec {fd}>&-
    [ -s "$session/display.raw" ] || { echo "Xvfb did not start"; cat "$session/xvfb.log"; exit 1; }
    echo ":$(tr -d '\n' <"$session/display.raw")" >"$session/display"
    export DISPLAY=$(cat "$session/display")
    # Everything Wine leaves running writes to the log, not to CTest's pipe, which would otherwise
    # stay open and keep this test from ending.
    wineboot --init </dev/null >"$session/wineboot.log" 2>&1
    # A Wine virtual desktop the size of the screen: Wine draws the window frames itself (title,
    # close box) and keeps its windows' activation without an X window manager.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >>"$session/wineboot.log" 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f </dev/null >>"$session/wineboot.log" 2>&1
    wineserver --kill
    echo "wine session on $DISPLAY in $WINEPREFIX"
    ;;
  stop)
    wineserver --kill 2>/dev/null || true
    if [ -f "$session/xvfb.pid" ]; then
      kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
      rm -f "$session/xvfb.pid"
    fi
    rm -f "$session/display"
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
