#!/usr/bin/env bash
# One LZMA2 stream on one core: our decoder against liblzma's (xz -dc -T1)
# on three payloads of SIZE_MB each (default 200): x86 code (the system's
# ELF libraries and programs), text (its manuals, licences and headers)
# and mixed binaries (everything under /usr/lib). Each is one file in one
# solid block without a branch filter (one stream, no dictionary reset,
# so nothing can be decoded in parallel), level 6 on both sides.
#
#   bench/lzma2_one_stream.sh [BUILD_DIR, default build-bench]
#
# Ours: `trsfx-pack test` of the installer (every CRC checked, nothing
# written), against `xz -dc -T1 > /dev/null` (its check verified); best of
# RUNS (default 3) wall times each, and the ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
size_mb=${SIZE_MB:-200}
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/lzma2-one-stream.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/bench_lib.sh
. "$root/bench/bench_lib.sh"
pack="$build/pack/trsfx-pack"
stub="$build/app/trsfx"

# fill OUT FILE... : concatenates the files (again from the first if they
# run out) up to SIZE_MB.
fill() {
  local out=$1 limit=$((size_mb << 20))
  shift
  : > "$out"
  while [ "$(stat -c %s "$out")" -lt "$limit" ]; do
    for f in "$@"; do
      cat "$f" >> "$out" 2>/dev/null || true
      [ "$(stat -c %s "$out")" -ge "$limit" ] && break
    done
  done
  truncate -s "$limit" "$out"
}

is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; }

mapfile -t libs < <(find /usr/lib/x86_64-linux-gnu /usr/bin /usr/sbin /usr/libexec -type f -size +8k 2>/dev/null | sort)
code_files=()
for f in "${libs[@]}"; do is_elf "$f" && code_files+=("$f"); done
mkdir -p "$work/text-src"
i=0
while read -r m; do
  zcat "$m" > "$work/text-src/$i" 2>/dev/null || true
  i=$((i + 1))
done < <(find /usr/share/man -name '*.gz' | sort)
mapfile -t text_files < <( (find "$work/text-src" -type f; find /usr/share/doc /usr/share/common-licenses /usr/include -type f \
  ! -name '*.gz' ! -name '*.png' 2>/dev/null) | sort)
mapfile -t mixed_files < <(find /usr/lib -type f 2>/dev/null | sort)

printf '%-8s %10s %10s %8s\n' payload "xz (ms)" "ours (ms)" ratio
for kind in code text mixed; do
  dir="$work/$kind"
  mkdir -p "$dir"
  case $kind in
    code) fill "$dir/payload" "${code_files[@]}" ;;
    text) fill "$dir/payload" "${text_files[@]}" ;;
    mixed) fill "$dir/payload" "${mixed_files[@]}" ;;
  esac
  printf '#!/bin/sh\nexit 0\n' > "$dir/run"
  chmod +x "$dir/run"
  xz -6 -T1 -k -c "$dir/payload" > "$work/$kind.xz"
  "$pack" create -q -o "$work/$kind.installer" --stub "$stub" --run run --level 6 --filter none \
    --solid-block 0 --threads 1 "$dir"
  rm -rf "$dir"
  xz_ms=$(best_of "$runs" xz -dc -T1 "$work/$kind.xz")
  ours_ms=$(best_of "$runs" "$pack" test -q "$work/$kind.installer")
  printf '%-8s %10d %10d %8.2f\n' "$kind" "$xz_ms" "$ours_ms" "$(awk -v a="$ours_ms" -v b="$xz_ms" 'BEGIN { print a / b }')"
  rm -f "$work/$kind.xz" "$work/$kind.installer"
done
