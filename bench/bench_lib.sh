# Shared helpers of the shell benchmarks. Sourced, not run.

now_ms() { date +%s%3N; }

# best_of N command... -> prints the best wall time in ms of N runs.
best_of() {
  local n=$1 best=999999999 t0 t1
  shift
  for _ in $(seq "$n"); do
    sync
    t0=$(now_ms)
    "$@" > /dev/null 2>&1
    t1=$(now_ms)
    ((t1 - t0 < best)) && best=$((t1 - t0))
  done
  echo "$best"
}

# peak_kib command...: the peak resident memory of a run, KiB (the largest
# process of it: GNU time reports the child's maximum).
peak_kib() {
  /usr/bin/time -o "$work/peak.txt" -f '%M' "$@" > /dev/null 2>&1 || true
  tail -n 1 "$work/peak.txt"
}

# archive_part INSTALLER OUT: the 7z archive of an unsigned installer, from
# its signature to the end (the stub holds none), for other tools to read.
archive_part() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data[data.index(b"7z\xbc\xaf\x27\x1c"):])
PY
}

# on_other_stub INSTALLER STUB OTHER_STUB OUT: the same installer on
# another stub (an older build, for before-and-after figures): the stub's
# bytes at its start swapped.
on_other_stub() {
  /usr/bin/python3 - "$@" <<'PY'
import os, sys
installer, stub, other, out = sys.argv[1:5]
rest = open(installer, "rb").read()[os.path.getsize(stub):]
open(out, "wb").write(open(other, "rb").read() + rest)
os.chmod(out, 0o755)
PY
}
