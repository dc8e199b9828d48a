#!/usr/bin/env bash
# Configures and builds the release build (stub, libraries, tests) in build/.
# Extra arguments go to CMake's configure step (e.g. -DSFX_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build "$root/build" -j"$(nproc)"
