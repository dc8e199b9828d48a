#!/usr/bin/env bash
# Many-small-files benchmark, run by hand (not by CTest): FILES files of a
# few bytes in DIRS folders (default 200,000 in 2,000), packed by
# trsfx-pack. Times, best of three, side by side:
#  - the stub's whole silent install (the program exits at once; the
#    private directory is made, filled and removed);
#  - `bsdtar -x` of the same archive (cut out of the installer) into a
#    folder, then `rm -rf` of it.
# Then the system calls the stub makes per file (strace -c, when strace is
# installed), and the peak resident memory of one install.
# usage: bench/small_files.sh [BUILD_DIR] [FILES] [DIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
files=${2:-200000}
dirs=${3:-2000}
pack="$build/pack/trsfx-pack"
stub="$build/app/trsfx"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_small.XXXXXX")
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }
best_of() {  # best_of N command... -> prints the best wall time in ms
  local n=$1; shift
  local best=999999999
  for _ in $(seq "$n"); do
    sync
    local t0 t1
    t0=$(now_ms); "$@" > /dev/null 2>&1; t1=$(now_ms)
    (( t1 - t0 < best )) && best=$((t1 - t0))
  done
  echo "$best"
}

echo "== preparing $files files in $dirs folders"
/usr/bin/python3 - "$work/payload" "$files" "$dirs" <<'PY'
import os, sys
top, files, dirs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(top)
with open(os.path.join(top, "run"), "w") as f:
    f.write("#!/bin/sh\nexit 0\n")
os.chmod(os.path.join(top, "run"), 0o755)
per = files // dirs
for d in range(dirs):
    folder = os.path.join(top, "d%04d" % d)
    os.mkdir(folder)
    for i in range(per):
        with open(os.path.join(folder, "f%03d.txt" % i), "w") as f:
            f.write("file %d of folder %d\n" % (i, d))
PY
"$pack" create -q -o "$work/installer" "$work/payload" --run run --stub "$stub"
rm -rf "$work/payload"
# The archive part: from the 7z signature to the end (the stub holds none).
/usr/bin/python3 - "$work/installer" "$work/payload.7z" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data[data.index(b"7z\xbc\xaf\x27\x1c"):])
PY
ls -l "$work/installer" "$work/payload.7z"

bsdtar_x_rm() {
  mkdir "$work/out"
  bsdtar -xf "$work/payload.7z" -C "$work/out"
  rm -rf "$work/out"
}
stub_s() { TMPDIR="$work" "$work/installer" -s; }
stub_s && bsdtar_x_rm || { echo "an install failed" >&2; exit 1; }

t_bsdtar=$(best_of 3 bsdtar_x_rm)
t_stub=$(best_of 3 stub_s)
echo "== $files small files in $dirs folders"
echo "bsdtar -x + rm -rf:  ${t_bsdtar} ms"
echo "stub -s install:     ${t_stub} ms"
awk -v a="$t_stub" -v b="$t_bsdtar" 'BEGIN { printf "ratio stub/(bsdtar+rm): %.3f (target <= 1.00)\n", a / b }'

peak=$( { /usr/bin/time -f '%M' env TMPDIR="$work" "$work/installer" -s > /dev/null; } 2>&1 | tail -n 1)
echo "peak RSS of one install: $((peak / 1024)) MiB"

if command -v strace > /dev/null; then
  TMPDIR="$work" strace -f -c -o "$work/strace.txt" "$work/installer" -s > /dev/null 2>&1 || true
  echo "== system calls per file (strace -c over the whole run)"
  awk -v n="$files" '$1 ~ /^[0-9.]+$/ && NF >= 5 {
      calls = $4; name = $NF; if (calls + 0 >= n / 2) printf "  %-12s %6.2f\n", name, calls / n
    }
    $NF == "total" { printf "  %-12s %6.2f\n", "all", $4 / n }' "$work/strace.txt"
fi
