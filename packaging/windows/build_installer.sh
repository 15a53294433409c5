#!/usr/bin/env bash
# Builds the per-user Windows installer with makensis, optionally signing the executable, the
# installer and its uninstaller with osslsigncode.
# Usage: build_installer.sh --executable-file EXE --output SETUP.exe --work DIR
#          --product NAME --executable-name NAME --version VERSION --identifier ID
#          --company NAME --icon ICO [--strip STRIP] [--beside FILE]... [--bootstrapper EXE]
#          [--certificate PEM --key PEM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installer_options.sh
. "$here/installer_options.sh"
read_installer_options build_installer.sh "$@"
fail() { echo "build_installer.sh: $*" >&2; exit 1; }
# The values become NSIS strings and file names: characters that NSIS or Windows would read as
# markup or separators are refused rather than passed on.
for value in "$product" "$executable_name" "$version" "$identifier" "$company"; do
  case "$value" in
    '' | *[\"\$\`\\/:\*\?\<\>\|]* ) fail "unusable value for the installer: '$value'" ;;
  esac
done
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+) ]] || fail "version '$version' is not x.y.z"
version_quad="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}.0"
if [ -n "$certificate" ] || [ -n "$key" ]; then
  [ -f "$certificate" ] && [ -f "$key" ] || fail "signing needs both --certificate and --key files"
fi

# The payload, staged by the script that stages the MSI's too.
stage=("$here/stage_payload.sh" --executable-file "$exe" --work "$work"
       --executable-name "$executable_name" --product "$product")
[ -n "$strip" ] && stage+=(--strip "$strip")
for file in "${beside[@]}"; do stage+=(--beside "$file"); done
[ -n "$certificate" ] && stage+=(--certificate "$certificate" --key "$key")
"${stage[@]}"
sign_command=()
[ -n "$certificate" ] && sign_command=("-DSIGN_COMMAND=$work/sign.sh")
# What the uninstaller removes: exactly the payload's files.
(cd "$work/payload" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort |
  sed 's|.*|  Delete "$INSTDIR\\&"|') >"$work/payload.nsh"
bootstrapper_define=()
[ -n "$bootstrapper" ] && bootstrapper_define=("-DBOOTSTRAPPER=$bootstrapper")

mkdir -p "$(dirname "$output")"
makensis -V2 -WX -NOCD \
  "-DPRODUCT_NAME=$product" "-DEXECUTABLE_NAME=$executable_name" "-DVERSION=$version" \
  "-DVERSION_QUAD=$version_quad" "-DIDENTIFIER=$identifier" "-DCOMPANY_NAME=$company" \
  "-DICON_FILE=$icon" "-DPAYLOAD_DIR=$work/payload" "-DPAYLOAD_LIST=$work/payload.nsh" \
  "-DOUTPUT_FILE=$output" "${bootstrapper_define[@]}" "${sign_command[@]}" \
  "$here/installer.nsi"
