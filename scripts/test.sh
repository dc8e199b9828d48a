#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the release build's tests
# under a virtual X server (the graphical tests need one), then the engine
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# parallel decoding tests with ThreadSanitizer. Every build treats compiler
# warnings as errors. Then the portable stub: built
# (scripts/build_portable.sh) and its installers run in clean Debian 12 and
# 11 roots (tests/portable/run_portable_tests.sh). Last the vendor's package:
# built (scripts/package.sh), installed and used in clean roots
# (tests/package/run_package_tests.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# The portable stub's roots (cached; mostly downloading and unpacking) are
# made in the background while the rest of the suite runs.
roots_log=$(mktemp)
bash "$root/scripts/portable/make_roots.sh" > "$roots_log" 2>&1 &
roots_pid=$!
trap 'kill $roots_pid 2> /dev/null || true; rm -f "$roots_log"' EXIT
bash "$root/scripts/build.sh" -DSFX_WERROR=ON

cd "$root/build"
# No accessibility bus in the virtual session: keeps toolkit start-up fast.
export NO_AT_BRIDGE=1
# -noreset: by default the server resets when its last client leaves, and a
# client connecting at that moment is dropped with the others; between two
# graphical tests that made an installer find no display now and then.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j2

asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_ENGINE_ONLY=ON -DSFX_WERROR=ON > /dev/null
cmake --build "$asan" -j"$(nproc)"
cd "$asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2

# The parallel decoding under ThreadSanitizer: the tests that run several
# decoding threads over real archives.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_SANITIZERS=thread \
  -DSFX_ENGINE_ONLY=ON -DSFX_WERROR=ON > /dev/null
cmake --build "$tsan" -j"$(nproc)" --target engine_tests
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/engine_tests" \
  --gtest_filter='Archives/ParallelEquivalence.*:ParallelExtract.*:Lzma2Pieces.*'

roots_ok=0
wait $roots_pid || roots_ok=$?
cat "$roots_log"
[ $roots_ok -eq 0 ] || { echo "making the portable stub's roots failed" >&2; exit 1; }
bash "$root/scripts/build_portable.sh"
bash "$root/tests/portable/run_portable_tests.sh"
bash "$root/scripts/package.sh"
bash "$root/tests/package/run_package_tests.sh"
