#!/usr/bin/env bash
# Builds the per-machine Windows installer (MSI) with wixl from the same payload as the NSIS
# installer, optionally signing the payload and the MSI with osslsigncode.
# Usage: build_msi.sh --executable-file EXE --output FILE.msi --work DIR --upgrade-code UUID
#          --product NAME --executable-name NAME --version VERSION --identifier ID
#          --company NAME --icon ICO [--strip STRIP] [--beside FILE]... [--bootstrapper EXE]
#          [--certificate PEM --key PEM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installer_options.sh
. "$here/installer_options.sh"
read_installer_options build_msi.sh "$@"
fail() { echo "build_msi.sh: $*" >&2; exit 1; }
# The values become MSI strings, formatted texts and file names: characters that Windows
# Installer or Windows would read as markup or separators are refused rather than passed on.
for value in "$product" "$executable_name" "$version" "$identifier" "$company"; do
  case "$value" in
    '' | *[\"\$\`\\/:\*\?\<\>\|\[\]\{\}]* ) fail "unusable value for the installer: '$value'" ;;
  esac
done
[[ "$upgrade_code" =~ ^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$ ]] ||
  fail "upgrade code '$upgrade_code' is not an upper-case UUID"
# Windows Installer compares the first three fields of the product version.
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+) ]] || fail "version '$version' is not x.y.z"
msi_version="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}"

stage=("$here/stage_payload.sh" --executable-file "$exe" --work "$work"
       --executable-name "$executable_name" --product "$product")
[ -n "$strip" ] && stage+=(--strip "$strip")
for file in "${beside[@]}"; do stage+=(--beside "$file"); done
[ -n "$certificate" ] && stage+=(--certificate "$certificate" --key "$key")
"${stage[@]}"

# One component per payload file (its GUID derived from its path, so it stays the same across
# versions); the executable's carries the Start-menu shortcut.
components="$work/payload-components.wxi" references="$work/payload-references.wxi"
header='<?xml version="1.0" encoding="utf-8"?>
<Include xmlns="http://schemas.microsoft.com/wix/2006/wi">'
echo "$header" >"$components"
echo "$header" >"$references"
number=0
while IFS= read -r name; do
  number=$((number + 1))
  id="payload_$number"
  {
    echo "  <Component Id=\"$id\" Guid=\"*\" Win64=\"yes\">"
    echo "    <File Id=\"$id\" Name=\"$name\" Source=\"payload/$name\" KeyPath=\"yes\">"
    if [ "$name" = "$executable_name.exe" ]; then
      echo "      <Shortcut Id=\"start_menu\" Directory=\"ProgramMenuFolder\" Name=\"$product\""
      echo "                WorkingDirectory=\"INSTALLDIR\" Icon=\"program.ico\"/>"
    fi
    echo "    </File>"
    echo "  </Component>"
  } >>"$components"
  echo "  <ComponentRef Id=\"$id\"/>" >>"$references"
done < <(cd "$work/payload" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
[ -z "$(cd "$work/payload" && find . -mindepth 1 -type d)" ] || fail "the payload has folders"
echo '</Include>' >>"$components"
echo '</Include>' >>"$references"

binary="$work/bootstrapper-binary.wxi"
echo "$header" >"$binary"
if [ -n "$bootstrapper" ]; then
  cp "$bootstrapper" "$work/MicrosoftEdgeWebview2Setup.exe"
  echo '  <Binary Id="webview2_bootstrapper" SourceFile="MicrosoftEdgeWebview2Setup.exe"/>' >>"$binary"
fi
echo '</Include>' >>"$binary"
# wixl takes the files it packs by paths relative to the folder it runs in.
cp "$icon" "$work/program.ico"
msi="$work/$(basename "$output")"
(cd "$work" && wixl -a x64 -o "$msi" \
  -D "ProductName=$product" -D "ExecutableName=$executable_name" -D "Version=$msi_version" \
  -D "Identifier=$identifier" -D "CompanyName=$company" -D "UpgradeCode=$upgrade_code" \
  -D "IconFile=program.ico" -D "PayloadComponents=payload-components.wxi" -D "PayloadReferences=payload-references.wxi" \
  -D "BootstrapperBinary=bootstrapper-binary.wxi" \
  "$here/installer.wxs")

# What wixl cannot express. The Run entry's condition; AUTOSTART as a secure property, which a
# per-machine install passes on to its elevated part.
query() { msibuild "$msi" -q "$1"; }
query "UPDATE \`Component\` SET \`Condition\` = 'AUTOSTART = \"1\" OR (AUTOSTARTFOUND AND NOT AUTOSTART)' WHERE \`Component\` = 'autostart'"
# Another build of the same version (a new ProductCode) replaces the installed one rather than
# installing beside it under a second entry: the upgrade's version range includes its own
# version (1 = migrate features, 512 = maximum version inclusive). The attributes belong to the
# row's key, so the row is replaced.
query "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
query "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '$msi_version', 513, 'WIX_UPGRADE_DETECTED')"
query "UPDATE \`Property\` SET \`Value\` = 'AUTOSTART;WEBVIEW2_CHECK;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"
# Add/Remove Programs shows the folder (type 51: set a property, once the folders are resolved).
query "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('set_install_location', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')"
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('set_install_location', 1001)"
# The runtime counts as installed when any of its three keys holds a version other than 0.0.0.0
# (which its own installer leaves after an uninstall).
missing='WEBVIEW2_CHECK = "1" AND (NOT WEBVIEW2_MACHINE OR WEBVIEW2_MACHINE = "0.0.0.0") AND (NOT WEBVIEW2_MACHINE64 OR WEBVIEW2_MACHINE64 = "0.0.0.0") AND (NOT WEBVIEW2_USER OR WEBVIEW2_USER = "0.0.0.0")'
if [ -n "$bootstrapper" ]; then
  # Runs the Evergreen bootstrapper silently where the runtime is missing, as the system (no
  # impersonation, deferred), going on whatever it answers: the runtime can also come later.
  # Type 3138 = 2 (executable in the Binary table) + 64 (result ignored) + 1024 (deferred)
  # + 2048 (not impersonated).
  query "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('install_webview2', 3138, 'webview2_bootstrapper', '/silent /install')"
  query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('install_webview2', 'NOT Installed AND $missing', 6500)"
fi
[ -n "$certificate" ] && "$work/sign.sh" "$msi"
mkdir -p "$(dirname "$output")"
mv "$msi" "$output"
