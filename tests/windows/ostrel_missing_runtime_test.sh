#!/usr/bin/env bash
# Ostrel.exe without a WebView2 runtime, under Wine on the tests' X server: the SDK's loader beside
# it answers that no runtime is installed, the per-user data folder is created, the "Error" task
# dialog appears with its text (a screenshot is kept beside
# this test's output), a second launch meanwhile exits 0 within 5 s having created no window, a
# click on the dialog's close box dismisses it, and the process then ends with 0xC0000409
# (fail-fast) and the fatal report, naming its source file relative to the project, on standard
# error.
# Usage: ostrel_missing_runtime_test.sh WINE_RUN BIN_DIR OSTREL_WINDOWS_PATH OUT_DIR
wine_run=$1 bin=$2 ostrel=$3 out=$4
source "$(dirname "$0")/ostrel_test_lib.sh"
start_clean

host report-exit "$ostrel" >"$out/first.stdout" 2>"$out/first.stderr" &
first=$!

dialog=$(wait_for_dialog)
[ -n "$dialog" ] || fail "no window titled Error appeared"
sleep 1  # let it paint
import -window root "$out/missing_runtime_dialog.png" || fail "screenshot failed"
echo "dialog window $dialog, screenshot $out/missing_runtime_dialog.png"

# What led there: the loader DLL beside the executable loads and finds no runtime.
host loader-answer "${ostrel%\\*}\\WebView2Loader.dll" | tr -d '\r' >"$out/loader_answer.txt"
grep -qE '^answer 0x8[0-9A-F]{7} -$' "$out/loader_answer.txt" ||
  fail "the loader beside Ostrel.exe: $(cat "$out/loader_answer.txt")"
echo "the loader beside Ostrel.exe: $(cat "$out/loader_answer.txt")"

folder=$(data_folders)
[ -n "$folder" ] && [ -d "$folder" ] || fail "no data folder $QELTO_IDENTIFIER under AppData/Local"
echo "data folder: ${folder#"${WINEPREFIX%/}/"}"

# The dialog's title, its whole text (the link in the task dialog's own markup) and its button.
host window-texts Error | tr -d '\r' >"$out/dialog_texts.txt"
link=https://developer.microsoft.com/en-us/microsoft-edge/webview2/
diff -u - "$out/dialog_texts.txt" <<TEXT || fail "the dialog's text is not the missing-runtime text"
Error
Could not find the WebView2 Runtime.

Make sure it is installed or download it from <A href="$link">$link</A>

You may have it installed on another user account, but it is not available for this one.

OK
TEXT

# A second launch while the dialog is up: watched from its start for any top-level window.
host launch 1 1 60 "$ostrel" 2>"$out/second.stderr" | tr -d '\r' >"$out/second.txt"
read -r state index code milliseconds windows <"$out/second.txt"
[ "$state" = exit ] || fail "second launch did not end within 60 s: $(cat "$out/second.txt")"
[ "$code" = 0x00000000 ] || fail "second launch exit code $code"
[ "$windows" = 0 ] || fail "second launch created $windows top-level window(s)"
[ "$milliseconds" -lt 5000 ] || fail "second launch took $milliseconds ms"
echo "second launch exited 0 after $milliseconds ms with no window"
[ -z "$(wait_for_no_dialog 1)" ] && fail "the dialog went away on the second launch"

click_dialog_close_box
for _ in $(seq 300); do
  grep -q 'exit code' "$out/first.stdout" && break
  sleep 0.1
done
grep -q 'exit code' "$out/first.stdout" || fail "the close box did not dismiss the dialog"
wait "$first"

tr -d '\r' <"$out/first.stdout" | grep -qx 'exit code 0xC0000409' ||
  fail "exit status: $(cat "$out/first.stdout")"
report=$(tr -d '\r' <"$out/first.stderr")
grep -qE "^fatal fault in thread 'main' at src/shell/run_shell\.cpp:[0-9]+ " <<<"$report" ||
  fail "the report names no project-relative source place: $report"
grep -qxF 'Failed to setup app: error encountered during setup hook: the WebView2 runtime is not installed' \
  <<<"$report" || fail "standard error: $report"
echo "ended with 0xC0000409; standard error:"
echo "$report"
