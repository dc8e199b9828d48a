#!/usr/bin/env bash
# Main job: sets up, builds, assembles the bundled example installer and
# runs it — in graphical mode when a display is at hand, otherwise
# silently (-s), which needs no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

out="$root/build/example"
rm -rf "$out"
mkdir -p "$out"
"$root/build/pack/trsfx-pack" create -f -o "$out/example-installer" "$root/examples/payload" \
  --stub "$root/build/app/trsfx" --run setup --title "Tarvelle example installer" \
  --prompt "Install the Tarvelle example application?"

set +e
if [ -n "${DISPLAY:-}" ]; then
  "$out/example-installer"
else
  "$out/example-installer" -s
fi
code=$?
set -e
echo "example installer exited with code $code"
exit $code
