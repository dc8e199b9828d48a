#!/usr/bin/env bash
# Fetches and unpacks a Debian source package of the host's suite into the
# cache once: a deb-src line is added for the download only and removed
# again afterwards (also on failure).
#
# usage: fetch_source.sh SOURCE_PACKAGE      prints the unpacked directory
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pkg=$1
dest="$TARVELLE_CACHE/src/$pkg"
if [ -f "$dest/.unpacked" ]; then
  cat "$dest/.unpacked"
  exit 0
fi
command -v dpkg-source > /dev/null || die "dpkg-source is missing (package dpkg-dev)"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
list=/etc/apt/sources.list.d/tarvelle-deb-src.sources
cleanup_hook() {
  if [ -f "$list" ]; then
    rm -f "$list"
    apt-get update -qq > /dev/null 2>&1 || true
  fi
}
# Same form and key as the system's own entries, or apt refuses both.
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
  "$DEBIAN_MIRROR" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg > "$list"
apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
rm -rf "$dest"
mkdir -p "$dest"
(cd "$dest" && apt-get source -q "$pkg" >&2)
dir=$(find "$dest" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$dir" ] || die "apt-get source $pkg unpacked nothing"
echo "$dir" > "$dest/.unpacked"
echo "$dir"
