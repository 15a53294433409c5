#!/usr/bin/env bash
# Installs a Debian package in a clean root file system of its release, made afresh with
# mmdebstrap from Debian's mirror with only what a desktop session brings (an X server, a window
# manager, D-Bus, AT-SPI), apt resolving the package's dependencies there; then starts the
# installed program on the virtual X server (tests/package/installed_check.py): the offline screen
# appears, and on a release whose toolkit puts the page on AT-SPI its heading and button are there.
# Runs as root, from scripts/package.
#   tests/package/clean_install.sh RELEASE DEB EXECUTABLE PRODUCT
set -euo pipefail
cd "$(dirname "$0")/../.."
release=$1 deb=$(realpath "$2") executable=$3 product=$4
work=out/clean-install/$release
root=$work/root
mirror=${QELTO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${QELTO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

if findmnt --list --noheadings --output TARGET | grep -q "^$PWD/$root\(/\|$\)"; then
  echo "clean_install.sh: something is still mounted under $root" >&2
  exit 1
fi
rm -rf --one-file-system "$work"
mkdir -p "$work"
cp "$deb" "$work/"
# The package goes in through apt, as a till installs it, which fetches its dependencies.
mmdebstrap --variant=apt \
  --include=xvfb,xauth,openbox,dbus,dbus-daemon,xdotool,x11-utils,imagemagick,python3,python3-pyatspi,gir1.2-atspi-2.0,at-spi2-core \
  --customize-hook="copy-in $work/$(basename "$deb") /root" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /root/$(basename "$deb")" \
  --skip=cleanup/apt/lists \
  "$release" "$root" \
  "deb $mirror $release main" "deb $mirror $release-updates main" \
  "deb $security $release-security main"

at_spi=()
if [ "$release" != bookworm ]; then at_spi=(--at-spi); fi
scripts/debian-root --at "$root" "$release" /usr/bin/python3 tests/package/installed_check.py \
  --executable "$executable" --product "$product" "${at_spi[@]}"
