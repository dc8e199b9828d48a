#!/usr/bin/env bash
# Main job: sets up, builds, assembles the bundled example installer and
# runs it — in graphical mode when a display is at hand, otherwise
# silently (-s) under a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

out="$root/build/example"
rm -rf "$out"
mkdir -p "$out"
(cd "$root/examples/payload" && /usr/bin/python3 "$root/tests/support/make7z.py" \
  "$out/payload.7z" . --filters lzma2)
logo=""
[ -f "$root/gui/logo.png" ] && logo="$root/gui/logo.png"
bash "$root/scripts/make_installer.sh" "$root/build/app/trsfx" "$root/examples/config.txt" \
  "$out/payload.7z" "$out/example-installer" $logo

set +e
if [ -n "${DISPLAY:-}" ]; then
  "$out/example-installer"
else
  xvfb-run -a "$out/example-installer" -s
fi
code=$?
set -e
echo "example installer exited with code $code"
exit $code
