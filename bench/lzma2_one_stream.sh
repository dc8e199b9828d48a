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
# RUNS (default 3) wall times each, and the ratio. With BEFORE naming an
# older trsfx-pack, its time and ratio too, run for run.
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

# payload KIND OUT: SIZE_MB of the system's files of that kind, end to end
# (again from the first if they run out).
payload() {
  /usr/bin/python3 - "$1" "$2" "$size_mb" <<'PY'
import gzip, os, sys
kind, out, limit = sys.argv[1], sys.argv[2], int(sys.argv[3]) << 20

def files(roots):
    for root in roots:
        for d, _, names in sorted(os.walk(root)):
            for n in sorted(names):
                p = os.path.join(d, n)
                if os.path.isfile(p) and not os.path.islink(p):
                    yield p

def chunks():
    if kind == "code":
        for p in files(["/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/sbin", "/usr/libexec"]):
            with open(p, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    f.seek(0)
                    yield f.read()
    elif kind == "text":
        for p in files(["/usr/share/man"]):
            if p.endswith(".gz"):
                try:
                    yield gzip.open(p).read()
                except OSError:
                    pass
        for p in files(["/usr/share/doc", "/usr/share/common-licenses", "/usr/include"]):
            if not p.endswith((".gz", ".png", ".jpg")):
                yield open(p, "rb").read()
    else:
        for p in files(["/usr/lib"]):
            yield open(p, "rb").read()

done = 0
with open(out, "wb") as f:
    while done < limit:
        before = done
        for c in chunks():
            c = c[: limit - done]
            f.write(c)
            done += len(c)
            if done >= limit:
                break
        if done == before:
            sys.exit("no files for " + kind)
PY
}

before=${BEFORE:-}
printf '%-8s %10s %10s %8s' payload "xz (ms)" "ours (ms)" ratio
[ -n "$before" ] && printf ' %12s %8s' "before (ms)" ratio
echo
for kind in code text mixed; do
  dir="$work/$kind"
  mkdir -p "$dir"
  payload "$kind" "$dir/payload"
  printf '#!/bin/sh\nexit 0\n' > "$dir/run"
  chmod +x "$dir/run"
  xz -6 -T1 -k -c "$dir/payload" > "$work/$kind.xz"
  "$pack" create -q -o "$work/$kind.installer" --stub "$stub" --run run --level 6 --filter none \
    --solid-block 0 --threads 1 "$dir"
  rm -rf "$dir"
  xz_ms=$(best_of "$runs" xz -dc -T1 "$work/$kind.xz")
  ours_ms=$(best_of "$runs" "$pack" test -q "$work/$kind.installer")
  printf '%-8s %10d %10d %8.2f' "$kind" "$xz_ms" "$ours_ms" "$(awk -v a="$ours_ms" -v b="$xz_ms" 'BEGIN { print a / b }')"
  if [ -n "$before" ]; then
    before_ms=$(best_of "$runs" "$before" test -q "$work/$kind.installer")
    printf ' %12d %8.2f' "$before_ms" "$(awk -v a="$before_ms" -v b="$xz_ms" 'BEGIN { print a / b }')"
  fi
  echo
  rm -f "$work/$kind.xz" "$work/$kind.installer"
done
