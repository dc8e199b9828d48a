#!/usr/bin/env bash
# Assembles an installer file: stub + configuration block + optional PNG
# logo + 7z archive.
#
# usage: make_installer.sh STUB CONFIG_TEXT_FILE ARCHIVE.7z OUTPUT [LOGO.png]
set -euo pipefail
if [ $# -lt 4 ]; then
  sed -n '2,5p' "$0"
  exit 2
fi
stub=$1 config=$2 archive=$3 out=$4 logo=${5:-}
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
