#!/usr/bin/env bash
# Many-small-files benchmark, run by hand (not by CTest): FILES files of a
# few bytes in DIRS folders (default 200,000 in 2,000), packed by
# trsfx-pack. Times, best of three, side by side:
#  - the stub's whole silent install (the program exits at once; the
#    private directory is made, filled and removed);
#  - `bsdtar -x` of the same archive (cut out of the installer) into a
#    folder, then `rm -rf` of it.
# With an older stub, its installs are timed in the same rounds (before and
# after a change). Then the system calls each stub makes per file (strace
# -c, when strace is installed), and the peak resident memory of one
# install.
# usage: bench/small_files.sh [BUILD_DIR] [FILES] [DIRS] [OLDER_STUB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
files=${2:-200000}
dirs=${3:-2000}
older=${4:-}
pack="$build/pack/trsfx-pack"
stub="$build/app/trsfx"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_small.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/bench_lib.sh"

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
archive_part "$work/installer" "$work/payload.7z"
[ -z "$older" ] || on_other_stub "$work/installer" "$stub" "$older" "$work/older-installer"
ls -l "$work/installer" "$work/payload.7z"

bsdtar_x_rm() {
  mkdir "$work/out"
  bsdtar -xf "$work/payload.7z" -C "$work/out"
  rm -rf "$work/out"
}
stub_s() { TMPDIR="$work" "$work/${1:-installer}" -s; }
stub_s && bsdtar_x_rm || { echo "an install failed" >&2; exit 1; }

t_bsdtar=$(best_of 3 bsdtar_x_rm)
t_stub=$(best_of 3 stub_s)
echo "== $files small files in $dirs folders"
echo "bsdtar -x + rm -rf:  ${t_bsdtar} ms"
echo "stub -s install:     ${t_stub} ms"
awk -v a="$t_stub" -v b="$t_bsdtar" 'BEGIN { printf "ratio stub/(bsdtar+rm): %.3f (target <= 1.00)\n", a / b }'
if [ -n "$older" ]; then
  t_older=$(best_of 3 stub_s older-installer)
  echo "older stub -s:       ${t_older} ms"
  awk -v a="$t_older" -v b="$t_bsdtar" 'BEGIN { printf "ratio older/(bsdtar+rm): %.3f\n", a / b }'
fi

peak=$(peak_kib env TMPDIR="$work" "$work/installer" -s)
echo "peak RSS of one install: $((peak / 1024)) MiB"

# syscalls_per_file INSTALLER: the calls made at least once every other
# file, per file, and all calls per file.
syscalls_per_file() {
  TMPDIR="$work" strace -f -c -o "$work/strace.txt" "$work/$1" -s > /dev/null 2>&1 || true
  awk -v n="$files" '$NF == "total" { printf "  %-12s %6.2f\n", "all", $4 / n; next }
    $1 ~ /^[0-9.]+$/ && NF >= 5 && $4 + 0 >= n / 2 { printf "  %-12s %6.2f\n", $NF, $4 / n }' \
    "$work/strace.txt"
}
if command -v strace > /dev/null; then
  echo "== system calls per file (strace -c over the whole run)"
  syscalls_per_file installer
  if [ -n "$older" ]; then
    echo "== the older stub's"
    syscalls_per_file older-installer
  fi
fi
