#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs a campaign on one of them.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is archive, coder, config, logo, lzma2_diff or roundtrip (see fuzz/). The campaign starts
# from the kept corpus fuzz/corpus/TARGET and works in its build tree
# (build-fuzz-address-undefined by default): new inputs in corpus/TARGET,
# crashes in findings/TARGET there.
# Keep a finding by minimising it (the target with -minimize_crash=1) into
# fuzz/corpus/TARGET, so the replay test in the normal suite keeps it fixed.
# The kept corpus also holds, as c-*, a few small inputs of past campaigns
# that reach the most code the seeds do not (picked from a -merge=1 run's
# control file, by the coverage edges each adds).
#
# FUZZ_SANITIZERS chooses the sanitizers (default address,undefined; each
# choice has its own build-fuzz-* tree). AddressSanitizer maps and unmaps
# every large buffer on each run; "undefined" alone runs several times as
# many inputs for long campaigns, whose corpus is then replayed under
# AddressSanitizer with: scripts/fuzz.sh TARGET 0 -runs=0 build-fuzz-undefined/corpus/TARGET
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -d "$root/fuzz/corpus/$target" ]; then
  echo "fuzz: no target $target (there is no fuzz/corpus/$target)" >&2
  exit 2
fi

sanitizers=${FUZZ_SANITIZERS:-address,undefined}
build="$root/build-fuzz-${sanitizers//,/-}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_FUZZ=ON \
  -DSFX_SANITIZERS="$sanitizers" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build "$build" -j2 --target "fuzz_$target"

work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
# Extra corpus paths are read after the change of directory below (where
# -jobs puts its logs): make them absolute first.
args=()
for a in "$@"; do
  if [ "${a#-}" = "$a" ] && [ -e "$a" ]; then
    a=$(cd "$(dirname "$a")" && pwd)/$(basename "$a")
  fi
  args+=("$a")
done
# Dictionaries of a few GiB are legal and mapped lazily: allow the
# allocation, but not the resident memory a hostile input would need.
cd "$findings"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=1024 -max_len=8192 \
  -malloc_limit_mb=4200 -timeout=30 -artifact_prefix="$findings/" -print_final_stats=1 \
  ${args[@]+"${args[@]}"} "$work" "$root/fuzz/corpus/$target"
