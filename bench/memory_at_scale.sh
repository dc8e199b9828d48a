#!/usr/bin/env bash
# Memory at scale, run by hand (not by CTest): one SIZE_GIB (default 5)
# file of a repeating pattern packed by trsfx-pack with its default layout
# (LZMA2 blocks of 16 MiB, decoded in parallel), installed silently, side
# by side, best of three:
#  - this build's stub, and an older stub when one is given (before and
#    after a change, in the same rounds);
#  - `bsdtar -x` of the same archive (cut out of the installer) into a
#    folder, then `rm -rf` of it.
# Each with its wall time and peak resident memory (the largest process of
# the run), next to the dictionary size the archive declares.
# usage: bench/memory_at_scale.sh [BUILD_DIR] [SIZE_GIB] [OLDER_STUB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_gib=${2:-5}
older=${3:-}
pack="$build/pack/trsfx-pack"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$root/bench/bench_lib.sh"

echo "== preparing a ${size_gib} GiB file of a repeating pattern"
mkdir -p "$work/payload"
printf '#!/bin/sh\nexit 0\n' > "$work/payload/run"
chmod 755 "$work/payload/run"
/usr/bin/python3 - "$work/payload/pattern.bin" "$size_gib" <<'PY'
import sys
block = bytes(range(256)) * 4096 + b"Tarvelle " * 7000  # 1 MiB and a bit
with open(sys.argv[1], "wb") as f:
    left = int(sys.argv[2]) << 30
    while left:
        piece = block[:min(left, len(block))]
        f.write(piece)
        left -= len(piece)
PY
"$pack" create -q -o "$work/installer" "$work/payload" --run run --stub "$build/app/trsfx"
rm -rf "$work/payload"
archive_part "$work/installer" "$work/payload.7z"
ls -l "$work/installer"
[ -z "$older" ] || on_other_stub "$work/installer" "$build/app/trsfx" "$older" "$work/older-installer"

# measure NAME command...: best wall time (ms) and the peak RSS (MiB) of
# ROUNDS runs (default 3).
ROUNDS=${ROUNDS:-3}
measure() {
  local name=$1 best=999999999 peak=0
  shift
  for _ in $(seq "$ROUNDS"); do
    sync
    local t0 t1 kib
    t0=$(now_ms)
    kib=$(peak_kib "$@")
    t1=$(now_ms)
    (( t1 - t0 < best )) && best=$((t1 - t0))
    (( kib > peak )) && peak=$kib
  done
  printf '%-24s %8d ms  peak RSS %5d MiB\n' "$name" "$best" $((peak / 1024))
}
bsdtar_x_rm() {
  mkdir "$work/out"
  bsdtar -xf "$work/payload.7z" -C "$work/out"
  rm -rf "$work/out"
}
export -f bsdtar_x_rm
export work

echo "== ${size_gib} GiB install"
measure "stub -s" env TMPDIR="$work" "$work/installer" -s
[ -n "$older" ] && measure "older stub -s" env TMPDIR="$work" "$work/older-installer" -s
measure "bsdtar -x + rm -rf" bash -c bsdtar_x_rm
