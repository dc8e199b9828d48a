#!/usr/bin/env bash
# Signed-installer benchmark, run by hand (not by CTest):
#  1. a SIZE_MB (default 200) LZMA2 installer installed silently (the
#     program exits at once), signed against the same installer unsigned:
#     the stub checks the signature on its own threads while it extracts;
#  2. `trsfx-pack verify` of a VERIFY_MB (default 1024) installer, from the
#     page cache, in MB/s.
# usage: bench/signed_install.sh [BUILD_DIR] [SIZE_MB] [VERIFY_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mb=${2:-200}
verify_mb=${3:-1024}
pack="$build/pack/trsfx-pack"
stub="$build/app/trsfx"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_signed.XXXXXX")
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

. "$root/bench/bench_lib.sh"

"$pack" keygen -o "$work/vendor.key" > /dev/null

echo "== preparing a ${size_mb} MB payload"
mkdir -p "$work/payload/data"
printf '#!/bin/sh\nexit 0\n' > "$work/payload/run"
chmod 755 "$work/payload/run"
# Half text-like, half incompressible, in files of 8 MB.
/usr/bin/python3 "$root/bench/install_payload.py" "$work/payload/data" "$size_mb"
"$pack" create -q -o "$work/unsigned" "$work/payload" --run run --stub "$stub" --level 1
cp "$work/unsigned" "$work/signed"
"$pack" sign -q "$work/signed" --key "$work/vendor.key"
ls -l "$work/unsigned" "$work/signed"
rm -rf "$work/payload"

install() { TMPDIR="$work" "$work/$1" -s; }
install signed && install unsigned || { echo "an install failed" >&2; exit 1; }
t_unsigned=$(best_of 3 install unsigned)
t_signed=$(best_of 3 install signed)
echo "== ${size_mb} MB silent install"
echo "unsigned: ${t_unsigned} ms"
echo "signed:   ${t_signed} ms"
awk -v a="$t_signed" -v b="$t_unsigned" 'BEGIN { printf "ratio signed/unsigned: %.3f\n", a / b }'
rm -f "$work/signed" "$work/unsigned"

echo "== trsfx-pack verify of a ${verify_mb} MB installer"
mkdir -p "$work/big"
printf '#!/bin/sh\nexit 0\n' > "$work/big/run"
chmod 755 "$work/big/run"
head -c "$((verify_mb << 20))" /dev/urandom > "$work/big/random.bin"
"$pack" create -q -o "$work/big-installer" "$work/big" --run run --stub "$stub" -m copy --sign "$work/vendor.key"
rm -rf "$work/big"
bytes=$(stat -c %s "$work/big-installer")
"$pack" verify -q "$work/big-installer"
t_verify=$(best_of 3 "$pack" verify -q "$work/big-installer")
rate=$(awk -v b="$bytes" -v t="$t_verify" 'BEGIN { printf "%.0f", b / 1e6 / (t / 1000) }')
echo "verify: ${t_verify} ms, ${rate} MB/s on $(nproc) cores"
