#!/usr/bin/env bash
# Writes the method seeds of the archive corpus (fuzz/corpus/archive/m-*):
# one small archive per coding method and filter, made by the independent
# tools py7zr and bsdtar. Run once when a method is added; the outputs are
# kept in the repository (the tools' output may differ between versions).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/corpus/archive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/p/sub"
printf 'Tarvelle seed text: the quick brown fox jumps over the lazy dog.\n%.0s' 1 2 3 4 5 6 > "$work/p/readme.txt"
# x86-like bytes: calls and jumps among filler, for the branch filters.
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 37 + (0xE8 if i % 11 == 0 else 0)) & 0xFF for i in range(700)))' > "$work/p/sub/code.bin"
: > "$work/p/sub/empty"
ln -s readme.txt "$work/p/link"

py=/usr/bin/python3
make7z="$root/tests/support/make7z.py"
for f in copy lzma lzma2 ppmd:6:1 bcj+lzma2 arm+lzma2 armt+lzma2 ppc+lzma2 sparc+lzma2 \
         ia64+lzma2 delta:4+lzma2 bcj+delta:2+lzma; do
  name=$(echo "$f" | tr ':+' '-_')
  "$py" "$make7z" "$out/m-py7zr-$name.7z" "$work/p" --filters "$f"
done
"$py" "$make7z" "$out/m-py7zr-aes.7z" "$work/p" --filters lzma2 --password fuzz
"$py" "$make7z" "$out/m-py7zr-aes-headers.7z" "$work/p" --filters lzma2 --password fuzz --encrypt-headers
for c in store lzma1 lzma2 ppmd; do
  (cd "$work/p" && bsdtar --format 7zip --options "7zip:compression=$c" -cf "$out/m-bsdtar-$c.7z" readme.txt sub link)
done
