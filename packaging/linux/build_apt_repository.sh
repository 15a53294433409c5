#!/usr/bin/env bash
# Adds Debian packages to one suite of a signed APT repository (a suite per Debian release, named
# by its codename: bookworm, trixie; the component "main") and writes that suite's indices anew:
# Packages (and .gz), Release, InRelease and Release.gpg, signed with apt-ftparchive's indices and
# gpg. Each suite has a pool of its own, since each release's package depends on that release's
# libraries; the other suites stay as they are. The pool keeps the versions added before, so that
# tills with an older version see the newer one as an upgrade.
#
# The signing key comes from the environment, never from the repository or the source tree:
#   QELTO_APT_SIGNING_KEY  the key's fingerprint (or another name gpg takes with --local-user)
#   GNUPGHOME              gpg's own variable: the GnuPG home that holds the secret key
# The public key is exported beside the indices as <package>-archive-keyring.gpg, the file that a
# till's sources entry names with signed-by.
#
# Usage: build_apt_repository.sh --repository DIR --suite CODENAME --origin NAME --label NAME
#          --package NAME DEB...
set -euo pipefail
debs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repository) repository=$2; shift 2 ;;
    --suite) suite=$2; shift 2 ;;
    --origin) origin=$2; shift 2 ;;
    --label) label=$2; shift 2 ;;
    --package) package=$2; shift 2 ;;
    --*) echo "build_apt_repository.sh: unknown option $1" >&2; exit 2 ;;
    *) debs+=("$1"); shift ;;
  esac
done
fail() { echo "build_apt_repository.sh: $*" >&2; exit 1; }
[ -n "${QELTO_APT_SIGNING_KEY:-}" ] || fail "QELTO_APT_SIGNING_KEY names no signing key"
[ "${#debs[@]}" -gt 0 ] || fail "no package to add"
case "${suite:-}" in
  '' | *[!a-z0-9]*) fail "unusable suite name: '${suite:-}' (a Debian codename such as trixie)" ;;
esac
# Release fields are one line each.
for value in "$origin" "$label" "$package"; do
  case "$value" in '' | *$'\n'*) fail "unusable Release field value: '$value'" ;; esac
done
gpg=(gpg --batch --yes --no-tty --local-user "$QELTO_APT_SIGNING_KEY")
"${gpg[@]}" --list-secret-keys "$QELTO_APT_SIGNING_KEY" >/dev/null 2>&1 ||
  fail "no secret key '$QELTO_APT_SIGNING_KEY' in the GnuPG home ${GNUPGHOME:-~/.gnupg}"

component=main
architecture=$(dpkg --print-architecture)
pool="pool/$suite/$component/${package:0:1}/$package"
mkdir -p "$repository/$pool"
for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not the package $package"
  cp "$deb" "$repository/$pool/"
done

cd "$repository"
binary="dists/$suite/$component/binary-$architecture"
rm -rf "dists/$suite"
mkdir -p "$binary"
apt-ftparchive packages "pool/$suite" >"$binary/Packages"
gzip -9n <"$binary/Packages" >"$binary/Packages.gz"
apt-ftparchive \
  -o "APT::FTPArchive::Release::Origin=$origin" -o "APT::FTPArchive::Release::Label=$label" \
  -o "APT::FTPArchive::Release::Suite=$suite" -o "APT::FTPArchive::Release::Codename=$suite" \
  -o "APT::FTPArchive::Release::Architectures=$architecture" \
  -o "APT::FTPArchive::Release::Components=$component" \
  release "dists/$suite" >"dists/Release.new"
mv "dists/Release.new" "dists/$suite/Release"
"${gpg[@]}" --digest-algo SHA512 --clearsign --output "dists/$suite/InRelease" "dists/$suite/Release"
"${gpg[@]}" --digest-algo SHA512 --armor --detach-sign --output "dists/$suite/Release.gpg" \
  "dists/$suite/Release"
"${gpg[@]}" --export "$QELTO_APT_SIGNING_KEY" >"$package-archive-keyring.gpg.new"
[ -s "$package-archive-keyring.gpg.new" ] || fail "gpg exported no public key"
mv "$package-archive-keyring.gpg.new" "$package-archive-keyring.gpg"
