#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the release build's tests
# under a virtual X server (the graphical tests need one), then the engine
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Both
# builds treat compiler warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" -DSFX_WERROR=ON

cd "$root/build"
# No accessibility bus in the virtual session: keeps toolkit start-up fast.
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2

asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_ENGINE_ONLY=ON -DSFX_WERROR=ON > /dev/null
cmake --build "$asan" -j"$(nproc)"
cd "$asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2
