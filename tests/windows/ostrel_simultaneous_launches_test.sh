#!/usr/bin/env bash
# Twenty launches of Ostrel.exe started at the same instant: nineteen exit 0 and exactly one
# instance stays, showing the missing-runtime dialog; closing it ends that one with 0xC0000409.
# Usage: ostrel_simultaneous_launches_test.sh WINE_RUN BIN_DIR OSTREL_WINDOWS_PATH OUT_DIR
wine_run=$1 bin=$2 ostrel=$3 out=$4
source "$(dirname "$0")/ostrel_test_lib.sh"
start_clean

# Generous: twenty Wine processes start slowly on a loaded machine. Into a file, not a pipe: the
# instance that stays inherits the output handle and would hold a pipe open.
host launch 20 19 180 "$ostrel" >"$out/launches.raw" 2>"$out/launches.stderr"
tr -d '\r' <"$out/launches.raw" >"$out/launches.txt"
cat "$out/launches.txt"
exited=$(grep -c '^exit ' "$out/launches.txt")
exited_zero=$(grep -c '^exit [0-9]* 0x00000000 ' "$out/launches.txt")
running=$(grep -c '^running ' "$out/launches.txt")
survivor=$(awk '$1 == "running" { print $3 }' "$out/launches.txt" | head -n 1)
[ "$exited" = 19 ] && [ "$exited_zero" = 19 ] ||
  fail "$exited launches ended, $exited_zero of them with 0"
[ "$running" = 1 ] || fail "$running instances running"
read -r _ _ _ windows dialogs < <(grep '^running ' "$out/launches.txt")
# The survivor may still be on its way to the dialog: look again.
if [ "$dialogs" != 1 ]; then
  [ -n "$(wait_for_dialog)" ] || fail "the remaining instance shows no Error dialog"
fi
sleep 2  # nothing else may come up meanwhile
dialogs=$(xdotool search --name '^Error$' 2>/dev/null | wc -l)
[ "$dialogs" = 1 ] || fail "$dialogs Error dialogs"
echo "one instance left (process $survivor), one dialog"

# The waiter holds a handle on the instance before its dialog closes: the instance ends at once
# then, and a process that is gone can no longer be opened for its exit code.
host wait-pid "$survivor" 60 >"$out/survivor.raw" &
waiter=$!
for _ in $(seq 300); do
  grep -q '^waiting for ' "$out/survivor.raw" 2>/dev/null && break
  kill -0 "$waiter" 2>/dev/null || break
  sleep 0.1
done
grep -q '^waiting for ' "$out/survivor.raw" || fail "no hold on the instance: $(cat "$out/survivor.raw")"
click_dialog_close_box
wait "$waiter"
tr -d '\r' <"$out/survivor.raw" >"$out/survivor.txt"
grep -qx 'exit code 0xC0000409' "$out/survivor.txt" || fail "the instance: $(cat "$out/survivor.txt")"
# The twenty shared one standard error: only the instance that stayed reported anything.
reports=$(tr -d '\r' <"$out/launches.stderr" | grep -c '^fatal fault in thread ')
[ "$reports" = 1 ] || fail "$reports fatal reports: $(cat "$out/launches.stderr")"
echo "the instance ended with 0xC0000409 once its dialog was closed, with the one fatal report"
