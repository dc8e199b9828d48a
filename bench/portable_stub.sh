#!/usr/bin/env bash
# Portable stub against development stub, run by hand (not by CTest), side
# by side in one run:
#  1. size of both stubs (stripped);
#  2. start-up: CPU time (user + system, best of 20) of a silent installer
#     whose archive holds only a program that exits at once;
#  3. extraction: a SIZE_MB payload (half text, half random; LZMA2 level 1)
#     installed silently by each stub against `bsdtar -x` of the same
#     archive (best of 3 each, runs interleaved), as ratios to bsdtar.
# Targets: portable stub <= 6 MB; start-up within 20 ms CPU of the
# development stub; its extraction ratio within 3% of the development stub's.
# usage: bench/portable_stub.sh [DEV_BUILD_DIR] [PORTABLE_STUB] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dev="${1:-$root/build}/app/trsfx"
portable=${2:-$root/dist/trsfx}
size_mb=${3:-100}
for s in "$dev" "$portable"; do
  [ -x "$s" ] || { echo "no stub at $s" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_portable.XXXXXX")
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

echo "== sizes"
for s in "$dev" "$portable"; do
  printf '%-40s %9d bytes (%.2f MB)\n' "$s" "$(stat -c %s "$s")" "$(echo "$(stat -c %s "$s") / 1000000" | bc -l)"
done

printf 'RunProgram="run"' > "$work/config.txt"
mkdir -p "$work/tiny" "$work/payload/data"
printf '#!/bin/sh\nexit 0\n' > "$work/tiny/run"
chmod 755 "$work/tiny/run"
cp "$work/tiny/run" "$work/payload/run"
(cd "$work/tiny" && bsdtar --format 7zip -cf "$work/tiny.7z" run)
/usr/bin/python3 "$root/bench/install_payload.py" "$work/payload/data" "$size_mb"
(cd "$work/payload" && bsdtar --format 7zip --options 7zip:compression=lzma2,7zip:compression-level=1 \
  -cf "$work/payload.7z" run data)
for kind in dev portable; do
  stub=$dev
  [ $kind = portable ] && stub=$portable
  bash "$root/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/tiny.7z" "$work/tiny-$kind" > /dev/null
  bash "$root/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/payload.7z" "$work/big-$kind" > /dev/null
done

# Runs the commands round-robin and keeps each one's best wall and CPU
# time (the child's user + system time from its resource usage).
/usr/bin/python3 - "$work" "$size_mb" <<'PY'
import os, shutil, subprocess, sys, time
work, size_mb = sys.argv[1], sys.argv[2]
env = dict(os.environ, TMPDIR=work)

def run(argv, cwd=None):
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv))
    return wall, ru.ru_utime + ru.ru_stime

def best(cases, rounds, before=None):
    res = {name: [1e9, 1e9] for name in cases}
    for _ in range(rounds):
        for name, argv in cases.items():
            if before:
                before()
            w, c = run(argv)
            res[name] = [min(res[name][0], w), min(res[name][1], c)]
    return res

print("== start-up (CPU time, best of 20)")
r = best({"dev": [work + "/tiny-dev", "-s"], "portable": [work + "/tiny-portable", "-s"]}, 20)
for k, (w, c) in r.items():
    print("%-9s cpu %6.1f ms, wall %6.1f ms" % (k, c * 1e3, w * 1e3))
print("portable - dev: %+.1f ms CPU (target within 20 ms)" % ((r["portable"][1] - r["dev"][1]) * 1e3))

out = work + "/out"
def fresh_out():
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
print("== %s MB LZMA2 install (wall time, best of 3)" % size_mb)
r = best({"bsdtar": ["bsdtar", "-xf", work + "/payload.7z", "-C", out],
          "dev": [work + "/big-dev", "-s"], "portable": [work + "/big-portable", "-s"]}, 3, fresh_out)
for k, (w, c) in r.items():
    print("%-9s wall %7.1f ms, cpu %7.1f ms" % (k, w * 1e3, c * 1e3))
dev_ratio, port_ratio = r["dev"][0] / r["bsdtar"][0], r["portable"][0] / r["bsdtar"][0]
print("ratio to bsdtar: dev %.3f, portable %.3f, difference %+.1f%% (target within 3%%)"
      % (dev_ratio, port_ratio, (port_ratio / dev_ratio - 1) * 100))
PY
