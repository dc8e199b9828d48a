#!/usr/bin/env bash
# Silent-install benchmark, run by hand (not by CTest):
#  1. a 200 MB LZMA2 payload installed silently by the stub (the program
#     exits at once) against `bsdtar -x` of the same archive into a folder;
#  2. the stub's own start-up: an archive with one tiny file and a program
#     that exits at once. Silent mode needs no display.
# usage: bench/silent_install.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mb=${2:-200}
stub="$build/app/trsfx"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_install.XXXXXX")
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

echo "== preparing a ${size_mb} MB payload"
mkdir -p "$work/payload/data"
printf '#!/bin/sh\nexit 0\n' > "$work/payload/run"
chmod 755 "$work/payload/run"
# Half text-like, half incompressible, in files of 8 MB.
/usr/bin/python3 "$root/bench/install_payload.py" "$work/payload/data" "$size_mb"
(cd "$work/payload" && bsdtar --format 7zip --options 7zip:compression=lzma2,7zip:compression-level=1 \
  -cf "$work/payload.7z" run data)
printf 'RunProgram="run"' > "$work/config.txt"
bash "$root/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/payload.7z" "$work/installer" > /dev/null
ls -l "$work/payload.7z"

. "$root/bench/bench_lib.sh"
bsdtar_x() { rm -rf "$work/out"; mkdir "$work/out"; bsdtar -xf "$work/payload.7z" -C "$work/out"; }
stub_s() { TMPDIR="$work" "$work/installer" -s; }

run_both() {
  local t_bsdtar t_stub
  t_bsdtar=$(best_of 3 bsdtar_x)
  t_stub=$(best_of 3 stub_s)
  echo "bsdtar -x:        ${t_bsdtar} ms"
  echo "stub -s install:  ${t_stub} ms"
  awk -v a="$t_stub" -v b="$t_bsdtar" 'BEGIN { printf "ratio stub/bsdtar: %.3f (target <= 1.10)\n", a / b }'
}

echo "== ${size_mb} MB LZMA2 install"
run_both

echo "== start-up (one tiny file, program exits at once)"
mkdir -p "$work/tiny"
printf '#!/bin/sh\nexit 0\n' > "$work/tiny/run"
chmod 755 "$work/tiny/run"
(cd "$work/tiny" && bsdtar --format 7zip -cf "$work/tiny.7z" run)
bash "$root/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/tiny.7z" "$work/tiny-installer" > /dev/null
startup() { TMPDIR="$work" "$work/tiny-installer" -s; }
startup
echo "stub start-up: $(best_of 10 startup) ms (target < 150)"
