#!/usr/bin/env bash
# Start-up benchmark of silent mode without a display, run by hand (not by
# CTest). An installer whose archive holds one tiny program that exits at
# once is installed silently, best of N runs, interleaved:
#   - this stub with no display at all (DISPLAY and WAYLAND_DISPLAY unset);
#   - this stub under Xvfb (the same code path: nothing connects);
#   - optionally an older stub under Xvfb, which still started the toolkit;
# then where the rest of a silent start-up goes: the payload program alone,
# a do-nothing run of the bare stub, and the dynamic loader's own figures.
# usage: bench/startup_no_display.sh [STUB] [BEFORE_STUB] [RUNS]
#   STUB defaults to build/app/trsfx. To compare with an older commit, build
#   it in a separate tree, for example:
#     git archive <commit> | tar -x -C build-before/src
#     cmake -S build-before/src -B build-before -DCMAKE_BUILD_TYPE=Release
#     cmake --build build-before -j2 --target trsfx
#   and pass build-before/app/trsfx as BEFORE_STUB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stub=$(realpath "${1:-$root/build/app/trsfx}")
before=${2:-}
[ -n "$before" ] && before=$(realpath "$before")
runs=${3:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_startup.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export NO_AT_BRIDGE=1

mkdir -p "$work/tiny" "$work/tmp"
printf '#!/bin/sh\nexit 0\n' > "$work/tiny/run"
chmod 755 "$work/tiny/run"
(cd "$work/tiny" && bsdtar --format 7zip -cf "$work/tiny.7z" run)
printf 'RunProgram="run"' > "$work/config.txt"
make_installer() { bash "$root/scripts/make_installer.sh" "$1" "$work/config.txt" "$work/tiny.7z" "$2" > /dev/null; }
make_installer "$stub" "$work/after"
[ -n "$before" ] && make_installer "$before" "$work/before"

# A private Xvfb for the runs that have a display.
exec 9> "$work/display"
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

now_ns() { date +%s%N; }
# time_us command... -> wall time of one run in microseconds
time_us() {
  local t0 t1
  t0=$(now_ns); "$@" > /dev/null 2>&1 || true; t1=$(now_ns)
  echo $(( (t1 - t0) / 1000 ))
}
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" "$@"; }
with_xvfb() { env -u WAYLAND_DISPLAY DISPLAY="$display" TMPDIR="$work/tmp" "$@"; }

declare -A best
measure() {  # measure NAME command...
  local name=$1; shift
  local us; us=$(time_us "$@")
  if [ -z "${best[$name]:-}" ] || (( us < best[$name] )); then best[$name]=$us; fi
}
names=("after, no display" "after, under Xvfb")
[ -n "$before" ] && names+=("before, under Xvfb")
names+=("payload program alone" "bare stub, no display")
# One warm-up round, then interleaved rounds so that load changes hit all alike.
for round in $(seq 0 "$runs"); do
  measure "after, no display" no_display "$work/after" -s
  measure "after, under Xvfb" with_xvfb "$work/after" -s
  [ -n "$before" ] && measure "before, under Xvfb" with_xvfb "$work/before" -s
  measure "payload program alone" "$work/tiny/run"
  measure "bare stub, no display" no_display "$stub" -s
  if [ "$round" = 0 ]; then unset best; declare -A best; fi
done
[ -z "$(ls -A "$work/tmp")" ] || echo "warning: temporary directories left behind"

echo "== silent start-up, best of $runs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for n in "${names[@]}"; do
  awk -v n="$n" -v us="${best[$n]}" 'BEGIN { printf "%-24s %8.1f ms\n", n ":", us / 1000 }'
done
if [ -n "$before" ]; then
  awk -v a="${best["after, no display"]}" -v b="${best["before, under Xvfb"]}" \
    'BEGIN { printf "after (no display) / before (Xvfb): %.2f (target < 1)\n", a / b }'
fi
echo "== dynamic loader, one silent run without a display"
no_display env LD_DEBUG=statistics "$work/after" -s 2>&1 |
  grep -E "total startup time|time needed for relocation|number of relocations:|objects loaded" |
  sed 's/^ *[0-9]*: *//' | sort -u || true
echo "shared libraries loaded: $(no_display env LD_TRACE_LOADED_OBJECTS=1 "$stub" | wc -l)"
