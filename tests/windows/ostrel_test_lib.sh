# Shared by the tests of Ostrel.exe under Wine. Sourced with wine_run, bin, ostrel and out set.
set -uo pipefail
mkdir -p "$out"
session="${WINEPREFIX%/}.session"
export DISPLAY=$(cat "$session/display")
host() { "$wine_run" "$bin/windows_host.exe" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }
# Whatever a failed test leaves running goes, so that the next test starts with no instance.
trap '"$wine_run" taskkill /F /IM Ostrel.exe >/dev/null 2>&1 || true' EXIT

# The X window of the task dialog titled Error, waited for up to 60 s.
wait_for_dialog() {
  local dialog=""
  for _ in $(seq 600); do
    dialog=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  echo "$dialog"
}

# A real click through the X server on the close box that Wine's desktop draws for the dialog.
# (Wine 8 delivers no key to the unowned dialog here, so Escape cannot be pressed for real; the
# close box takes the same cancellation path.)
click_dialog_close_box() {
  local close_x close_y
  read -r close_x close_y < <(host close-box Error | tr -d '\r')
  [ -n "${close_y:-}" ] || fail "could not find the dialog's close box"
  xdotool mousemove "$close_x" "$close_y" click 1
}

# The product's per-user data folder in the prefix (LOCALAPPDATA of Wine's user).
data_folders() {
  compgen -G "${WINEPREFIX%/}/drive_c/users/*/AppData/Local/$QELTO_IDENTIFIER" || true
}

# Nothing of an earlier run is left: no instance, no data folder.
start_clean() {
  local folder
  while read -r folder; do [ -n "$folder" ] && rm -rf "$folder"; done < <(data_folders)
  [ -z "$(wait_for_no_dialog 1)" ] || fail "an Error dialog is already up"
}

# Empty once no dialog titled Error is left, within $1 seconds.
wait_for_no_dialog() {
  for _ in $(seq $(( $1 * 10 ))); do
    xdotool search --name '^Error$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "still there"
}
