#!/usr/bin/env bash
# Installs every Debian package the build, the stub and the test suite need.
# Only missing packages are installed, and the package lists are refreshed
# only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config
  binutils  # objcopy, nm, readelf: the stub's graphical part is checked with them
  libwxgtk3.2-dev liblzma-dev nettle-dev libx11-dev libgtk-3-dev
  libgtest-dev libgmock-dev googletest
  # tests: virtual X server, window driving, screenshots, independent 7z tools
  xvfb xauth xdotool imagemagick
  # tests: a small ext4 image with blocks reserved for root, mounted on a
  # loop device; another user's run (setpriv)
  e2fsprogs mount util-linux
  # tests: a real Wayland compositor, nested in Xvfb or headless
  weston
  libarchive-tools python3-py7zr python3-ppmd
  # tests: OpenSSL as an independent reference for the engine's AES and SHA-256
  libssl-dev
  # tests: the openssl command signs and checks installers independently
  openssl
  # the portable stub's build root and the clean roots its tests run in
  debootstrap
  # the vendor's package: its checker, and the manual pages' formatter
  lintian man-db groff-base
  # benchmarks (bench/): peak memory, system calls per file, liblzma's
  # own decoder
  time strace xz-utils
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
