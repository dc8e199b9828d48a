#!/usr/bin/env bash
# Assembles an installer file: stub + configuration block + optional PNG
# logo + 7z archive.
#
# usage: make_installer.sh STUB CONFIG_TEXT_FILE ARCHIVE.7z OUTPUT [LOGO.png]
# STUB "auto": the portable stub dist/trsfx when it has been built
# (scripts/build_portable.sh), else the development stub build/app/trsfx.
set -euo pipefail
if [ $# -lt 4 ]; then
  sed -n '2,7p' "$0"
  exit 2
fi
stub=$1 config=$2 archive=$3 out=$4 logo=${5:-}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$stub" = auto ]; then
  stub=$root/dist/trsfx
  [ -f "$stub" ] || stub=$root/build/app/trsfx
fi
[ -f "$stub" ] || { echo "make_installer.sh: no stub at $stub" >&2; exit 2; }
if [ "$(realpath "$stub")" = "$(realpath -m "$root/dist/trsfx")" ]; then
  echo "stub: $stub (portable)"
else
  echo "stub: $stub (not the portable stub: runs only where its libraries are installed)"
fi
{
  cat "$stub"
  printf ';!@Install@!UTF-8!'
  cat "$config"
  printf ';!@InstallEnd@!'
  if [ -n "$logo" ]; then
    printf '\n'
    cat "$logo"
  fi
  cat "$archive"
} > "$out.tmp"
chmod 755 "$out.tmp"
mv "$out.tmp" "$out"
echo "installer written: $out"
