#!/usr/bin/env bash
# Makes (or finds in the cache) every root that the portable stub's build
# and tests and the package's tests use: scripts/test.sh runs this in the
# background while the rest of the suite runs, since making roots is
# mostly download and unpacking.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_root "$BUILD_SUITE" "$BUILD_ROOT" "${BUILD_PACKAGES[@]}"
for suite in "${RUN_SUITES[@]}"; do
  ensure_root "$suite" "$(run_root "$suite")" $(run_packages "$suite")
done
ensure_root "$BARE_SUITE" "$BARE_ROOT"
for suite in "${PKG_SUITES[@]}"; do
  ensure_root "$suite" "$(pkg_root "$suite")" "${PKG_PACKAGES[@]}"
done
ensure_root "$CMAKE_SUITE" "$CMAKE_ROOT" "${CMAKE_PACKAGES[@]}"
