#!/usr/bin/env bash
# Makes (or finds in the cache) every root the portable stub's build and
# tests use: scripts/test.sh runs this in the background while the rest of
# the suite runs, since making roots is mostly download and unpacking.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_root "$BUILD_SUITE" "$BUILD_ROOT" "${BUILD_PACKAGES[@]}"
for suite in "${RUN_SUITES[@]}"; do
  ensure_root "$suite" "$(run_root "$suite")" "${RUN_PACKAGES[@]}"
done
ensure_root "$BARE_SUITE" "$BARE_ROOT"
