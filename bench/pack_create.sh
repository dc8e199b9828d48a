#!/usr/bin/env bash
# trsfx-pack benchmark, run by hand (not by CTest). For each of the two
# benchmark payloads (bench_engine's: one large base64 text file and one
# random file, ~3:1; silent_install.sh's: 8 MB files, half word text, half
# random) it measures side by side in one run:
#  1. `trsfx-pack create` at the default level and solid block, on all
#     cores, against `bsdtar --format 7zip` LZMA2 (default level) of the
#     same tree (target: >= 1.7x faster on 2 cores);
#  2. the installer's size against one solid block (`--solid-block 0`,
#     target: < 2 % larger), and against bsdtar's archive;
#  3. `trsfx-pack test` of the installer against the stub's silent install
#     of it (target: test no slower);
#  4. size and time against `xz -9 -T2` of the same tree as one tar stream.
# usage: bench/pack_create.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mb=${2:-200}
pack="$build/pack/trsfx-pack"
stub="$build/app/trsfx"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_pack.XXXXXX")
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

# Wall and CPU (user + system) time of a command, in ms: "wall cpu".
time_ms() {
  local TIMEFORMAT='%3R %3U %3S' out
  sync
  out=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<< "$out"
}
best_of() {  # best_of N command... -> the best wall time in ms
  local n=$1 best=999999999 t; shift
  for _ in $(seq "$n"); do
    t=$(time_ms "$@" | cut -d' ' -f1)
    (( t < best )) && best=$t
  done
  echo "$best"
}
size_of() { stat -c %s "$1"; }
# The archive part of an installer, as `trsfx-pack list --json` gives it.
archive_size() { "$pack" list --json "$1" | sed -n 's/.*"archive": {"offset": [0-9]*, "size": \([0-9]*\).*/\1/p'; }

make_engine_payload() {  # $1: directory
  mkdir -p "$1"
  head -c $((size_mb * 3 / 4 * 1024 * 1024)) /dev/urandom | base64 > "$1/a.txt"
  head -c $((size_mb / 8 * 1024 * 1024)) /dev/urandom > "$1/b.bin"
}
make_install_payload() {  # $1: directory
  mkdir -p "$1/data"
  /usr/bin/python3 "$root/bench/install_payload.py" "$1/data" "$size_mb"
}

bench_payload() {  # $1: name, $2: payload directory
  local name=$1 dir=$2
  printf '#!/bin/sh\nexit 0\n' > "$dir/run"
  chmod 755 "$dir/run"
  echo "== payload '$name': $(du -sm "$dir" | cut -f1) MiB; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  local t_pack t_bsdtar t_solid
  t_pack=($(time_ms "$pack" create -q -f -o "$work/inst" "$dir" --run run --stub "$stub"))
  t_bsdtar=($(time_ms sh -c 'cd "$1" && bsdtar --format 7zip --options 7zip:compression=lzma2 -cf "$2" .' \
    sh "$dir" "$work/bsdtar.7z"))
  t_solid=($(time_ms "$pack" create -q -f -o "$work/solid" "$dir" --run run --stub "$stub" --solid-block 0))
  local t_xz
  t_xz=($(time_ms sh -c 'tar -C "$1" -cf - . | xz -9 -T2 > "$2"' sh "$dir" "$work/tree.tar.xz"))
  local s_pack s_solid s_bsdtar
  s_pack=$(archive_size "$work/inst")
  s_solid=$(archive_size "$work/solid")
  s_bsdtar=$(size_of "$work/bsdtar.7z")
  local s_xz
  s_xz=$(size_of "$work/tree.tar.xz")
  echo "create (default, $(nproc) cores): wall ${t_pack[0]} ms, cpu ${t_pack[1]} ms, archive ${s_pack} bytes"
  echo "bsdtar 7zip LZMA2:               wall ${t_bsdtar[0]} ms, cpu ${t_bsdtar[1]} ms, archive ${s_bsdtar} bytes"
  echo "create --solid-block 0:          wall ${t_solid[0]} ms, cpu ${t_solid[1]} ms, archive ${s_solid} bytes"
  echo "tar | xz -9 -T2:                 wall ${t_xz[0]} ms, cpu ${t_xz[1]} ms, archive ${s_xz} bytes"
  awk -v a="${t_bsdtar[0]}" -v b="${t_pack[0]}" 'BEGIN { printf "speed-up over bsdtar: %.2fx (target >= 1.7)\n", a / b }'
  awk -v a="$s_pack" -v b="$s_solid" 'BEGIN { printf "size against one solid block: %+.2f %% (target < 2)\n", (a / b - 1) * 100 }'
  awk -v a="$s_pack" -v b="$s_bsdtar" 'BEGIN { printf "size against bsdtar: %+.2f %%\n", (a / b - 1) * 100 }'
  awk -v a="$s_pack" -v b="$s_xz" -v ta="${t_pack[0]}" -v tb="${t_xz[0]}" \
    'BEGIN { printf "against xz -9 -T2: size %+.2f %%, time %.2fx\n", (a / b - 1) * 100, ta / tb }'
  local t_test t_install
  t_test=$(best_of 3 "$pack" test -q "$work/inst")
  t_install=$(best_of 3 env TMPDIR="$work" "$work/inst" -s)
  echo "test:           ${t_test} ms"
  echo "stub -s install: ${t_install} ms"
  awk -v a="$t_test" -v b="$t_install" 'BEGIN { printf "ratio test/install: %.2f (target <= 1.00)\n", a / b }'
  rm -f "$work/inst" "$work/solid" "$work/bsdtar.7z" "$work/tree.tar.xz"
}

make_engine_payload "$work/engine"
bench_payload engine "$work/engine"
rm -rf "$work/engine"
make_install_payload "$work/install"
bench_payload install "$work/install"
