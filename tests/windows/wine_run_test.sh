#!/usr/bin/env bash
# wine_run.sh's output ends with its program, also when that program was the first on a fresh
# server (so it started the prefix's own programs: services, the desktop and the rest) and another
# program keeps that server going. Usage: wine_run_test.sh WINE_RUN WINDOWS_TESTS_EXE (WINEPREFIX
# set; runs alone)
set -euo pipefail
wine_run=$1
tests_exe=$(winepath -w "$2" 2>/dev/null)
: "${WINEPREFIX:?}"
cmd='C:\windows\system32\cmd.exe'
output="${WINEPREFIX%/}.wine_run_test"
wineserver -w  # the tests before have ended, and with them their server

prefix_runs() {  # whether a program of this prefix with $1 in its command line runs
  local process
  for process in $(pgrep -f "$1" || true); do
    { tr '\0' '\n' <"/proc/$process/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      return 0
  done
  return 1
}

started=$(date +%s%N)
# The first program opens the desktop (the icon test draws on it), then waits a few seconds.
# Its standard error is what the prefix's programs keep (as CTest, both outputs go to one pipe).
first="$tests_exe --gtest_filter=DefaultIcon.AlphaAllZero* & ping -n 4 127.0.0.1 >nul & echo done"
"$wine_run" "$cmd" /c "$first" 2>&1 | cat >"$output" &
reader=$!
for _ in $(seq 300); do prefix_runs 'explorer.exe /desktop' && break; sleep 0.1; done
prefix_runs 'explorer.exe /desktop' || { echo "the first program opened no desktop"; exit 1; }
"$wine_run" "$cmd" /c 'ping -n 45 127.0.0.1 >nul' >/dev/null 2>&1 &
keeper=$!
wait "$reader"
ended=$((($(date +%s%N) - started) / 1000000))
server_kept=false
kill -0 "$keeper" 2>/dev/null && server_kept=true
# Ends the other program and the prefix's own (nothing else runs beside this test).
wineserver -k 2>/dev/null || true
wait "$keeper" 2>/dev/null || true

echo "the first program's output ended after $ended ms"
grep -q done "$output" || { echo "the first program's output is missing"; exit 1; }
rm -f "$output"
$server_kept || { echo "its output stayed open until the server ended"; exit 1; }
