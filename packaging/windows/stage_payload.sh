#!/usr/bin/env bash
# The payload that both Windows installers (NSIS and MSI) ship, staged into WORK/payload: the
# executable under its product name and the files that ship beside it, optionally signed with
# osslsigncode (WORK/sign.sh then signs any further file in place, as the installers' own files).
# Usage: stage_payload.sh --executable-file EXE --work DIR --executable-name NAME --product NAME
#          [--strip STRIP] [--beside FILE]... [--certificate PEM --key PEM]
set -euo pipefail
beside=()
certificate="" key="" strip=""
while [ $# -gt 0 ]; do
  case "$1" in
    --executable-file) exe=$2 ;;
    --work) work=$2 ;;
    --executable-name) executable_name=$2 ;;
    --product) product=$2 ;;
    --strip) strip=$2 ;;
    --beside) beside+=("$2") ;;
    --certificate) certificate=$2 ;;
    --key) key=$2 ;;
    *) echo "stage_payload.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -n "$certificate" ] || [ -n "$key" ]; then
  [ -f "$certificate" ] && [ -f "$key" ] ||
    { echo "stage_payload.sh: signing needs both --certificate and --key files" >&2; exit 1; }
fi

rm -rf "$work"
mkdir -p "$work/payload"
cp "$exe" "$work/payload/$executable_name.exe"
[ -n "$strip" ] && "$strip" "$work/payload/$executable_name.exe"
for file in "${beside[@]}"; do cp "$file" "$work/payload/"; done
if [ -n "$certificate" ]; then
  sign="$work/sign.sh"
  cat >"$sign" <<SIGN
#!/bin/sh
# Signs one file in place (SHA-256 Authenticode; no time stamp, which would need the network).
set -e
osslsigncode sign -certs '$certificate' -key '$key' -h sha256 -n '$product' -in "\$1" -out "\$1.signed" >/dev/null
mv "\$1.signed" "\$1"
SIGN
  chmod +x "$sign"
  for file in "$work/payload"/*.exe "$work/payload"/*.dll; do
    [ -f "$file" ] && "$sign" "$file"
  done
fi
exit 0
