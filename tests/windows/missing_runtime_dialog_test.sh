#!/usr/bin/env bash
# The shell without a WebView2 runtime, under Wine on the tests' X server: the "Error" task
# dialog appears (a screenshot is kept beside this test's output), a second launch meanwhile hands
# over and exits 0, a click on the dialog's close box dismisses it, and the process then ends
# through fail-fast with the setup error on standard error. (Wine 8 delivers no key to the
# unowned dialog here, so Escape cannot be pressed for real; the close box takes the same
# cancellation path.)
# Usage: missing_runtime_dialog_test.sh WINE_RUN BIN_DIR OUT_DIR
set -uo pipefail
wine_run=$1 bin=$2 out=$3
mkdir -p "$out"
identifier="com.example.qelto-test.dialog.$$"
session="${WINEPREFIX%/}.session"
export DISPLAY=$(cat "$session/display")
fail() { echo "FAIL: $*"; [ -n "${first:-}" ] && kill "$first" 2>/dev/null; exit 1; }

"$wine_run" "$bin/windows_host.exe" report-exit shell_host.exe "$identifier" \
  >"$out/first.stdout" 2>"$out/first.stderr" &
first=$!

dialog=""
for _ in $(seq 600); do
  dialog=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no window titled Error appeared"
sleep 1  # let it paint
import -window root "$out/missing_runtime_dialog.png" || fail "screenshot failed"
echo "dialog window $dialog, screenshot $out/missing_runtime_dialog.png"

# A second launch while the dialog is up: the first instance's handoff window is already there.
start=$(date +%s)
"$wine_run" "$bin/windows_host.exe" report-exit shell_host.exe "$identifier" \
  >"$out/second.stdout" 2>"$out/second.stderr"
grep -qx 'exit code 0x00000000' <(tr -d '\r' <"$out/second.stdout") ||
  fail "second launch: $(cat "$out/second.stdout" "$out/second.stderr")"
echo "second launch handed over and exited 0 after $(( $(date +%s) - start )) s"
xdotool search --name '^Error$' >/dev/null || fail "the dialog went away on the second launch"

# A real click through the X server, on the close box that Wine's desktop draws.
read -r close_x close_y < <("$wine_run" "$bin/windows_host.exe" close-box Error | tr -d '\r')
[ -n "${close_y:-}" ] || fail "could not find the dialog's close box"
xdotool mousemove "$close_x" "$close_y" click 1
for _ in $(seq 300); do
  grep -q 'exit code' "$out/first.stdout" && break
  sleep 0.1
done
grep -q 'exit code' "$out/first.stdout" || fail "the close box did not dismiss the dialog"
wait "$first"

tr -d '\r' <"$out/first.stdout" | grep -qx 'exit code 0xC0000409' ||
  fail "exit status: $(cat "$out/first.stdout")"
grep -q 'Failed to setup app: error encountered during setup hook: the WebView2 runtime is not installed' \
  "$out/first.stderr" || fail "standard error: $(cat "$out/first.stderr")"
echo "ended with 0xC0000409; standard error:"
cat "$out/first.stderr"
