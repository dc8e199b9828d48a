#!/usr/bin/env bash
# What the watching process costs a run, measured by hand (not by CTest):
# an installer whose archive holds one tiny program that exits at once is
# installed silently without a display, best of N interleaved runs, from
# this stub and from an older stub without the watcher (built from an
# older commit in a separate tree, see bench/startup_no_display.sh).
# usage: bench/watcher_overhead.sh BEFORE_STUB [STUB] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
stub=$(realpath "${2:-$root/build/app/trsfx}")
runs=${3:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_watcher.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tiny" "$work/tmp"
printf '#!/bin/sh\nexit 0\n' > "$work/tiny/run"
chmod 755 "$work/tiny/run"
(cd "$work/tiny" && bsdtar --format 7zip -cf "$work/tiny.7z" run)
printf 'RunProgram="run"' > "$work/config.txt"
for which in before after; do
  src=$stub; [ $which = before ] && src=$before
  bash "$root/scripts/make_installer.sh" "$src" "$work/config.txt" "$work/tiny.7z" "$work/$which" > /dev/null
done

# Wall time of one silent run in microseconds.
run_us() {
  local t0 t1
  t0=$(date +%s%N)
  env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" "$1" -s > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}
declare -A best sum
for round in $(seq 0 "$runs"); do
  for which in before after; do
    us=$(run_us "$work/$which")
    [ "$round" = 0 ] && continue  # warm-up
    sum[$which]=$(( ${sum[$which]:-0} + us ))
    if [ -z "${best[$which]:-}" ] || (( us < best[$which] )); then best[$which]=$us; fi
  done
done
[ -z "$(ls -A "$work/tmp")" ] || echo "warning: temporary directories left behind"
echo "== empty silent install, $runs interleaved runs each (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for which in before after; do
  awk -v n="$which" -v b="${best[$which]}" -v s="${sum[$which]}" -v r="$runs" \
    'BEGIN { printf "%-7s best %7.2f ms  mean %7.2f ms\n", n ":", b / 1000, s / r / 1000 }'
done
awk -v a="${best[after]}" -v b="${best[before]}" -v sa="${sum[after]}" -v sb="${sum[before]}" -v r="$runs" \
  'BEGIN { printf "watcher cost: best %+.3f ms, mean %+.3f ms (target: well under 1 ms)\n", (a - b) / 1000, (sa - sb) / r / 1000 }'

# The floor on this machine: what any split into two processes costs here.
fork_bench="$(dirname "$stub")/../bench/bench_fork"
if [ -x "$fork_bench" ]; then
  echo "== splitting a process on this machine"
  "$fork_bench"
fi
