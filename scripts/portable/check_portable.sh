#!/usr/bin/env bash
# Checks that a stub runs on any x86-64 GTK 3 desktop: it needs glibc
# symbols up to 2.31 only, no versioned symbols of libstdc++, the C++ ABI
# or OpenSSL (those must be linked in), and only shared libraries that
# every GTK 3 desktop has. The stub itself may need glibc only (silent
# and terminal runs work without a desktop); its graphical part, carried
# in the section .trsfx_gui and loaded when a window is shown, may need
# the GTK 3 stack. Prints what it found; exits 1 on any failure.
#
# usage: check_portable.sh STUB
set -euo pipefail
stub=$1
MAX_GLIBC=2.31
GLIBC_LIBS=(ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1)
DESKTOP_LIBS=(
  # GLib and GTK 3 with what GTK itself depends on
  libglib-2.0.so.0 libgobject-2.0.so.0 libgio-2.0.so.0 libgmodule-2.0.so.0 libgthread-2.0.so.0
  libgtk-3.so.0 libgdk-3.so.0 libgdk_pixbuf-2.0.so.0 libatk-1.0.so.0
  libpango-1.0.so.0 libpangocairo-1.0.so.0 libpangoft2-1.0.so.0 libharfbuzz.so.0
  libcairo.so.2 libcairo-gobject.so.2 libfontconfig.so.1 libfreetype.so.6
  libX11.so.6 libXext.so.6 libXi.so.6 libXrender.so.1 libXrandr.so.2 libXinerama.so.1
  libXfixes.so.3 libXcursor.so.1 libXcomposite.so.1 libXdamage.so.1 libxkbcommon.so.0
  libpng16.so.16 libz.so.1
)

fail=0
[ -f "$stub" ] || { echo "check: $stub: no such file" >&2; exit 1; }

# check_object NAME FILE ALLOWED...: the symbol versions and libraries one
# ELF object needs.
check_object() {
  local name=$1 object=$2 versions highest foreign needed lib ok allowed
  shift 2
  versions=$(objdump -T "$object" | grep -o '\b\(GLIBC\|GLIBCXX\|CXXABI\|OPENSSL\)_[0-9.A-Z_]*' | sort -u || true)
  highest=$(echo "$versions" | sed -n 's/^GLIBC_\([0-9.]*\)$/\1/p' | sort -V | tail -n 1)
  echo "check: $name: highest GLIBC_ version needed: ${highest:-none} (at most $MAX_GLIBC)"
  if [ -n "$highest" ] && [ "$(printf '%s\n%s\n' "$highest" "$MAX_GLIBC" | sort -V | tail -n 1)" != "$MAX_GLIBC" ]; then
    echo "check: FAIL: needs GLIBC_$highest" >&2
    fail=1
  fi
  foreign=$(echo "$versions" | grep -v '^GLIBC_' | grep -v '^$' || true)
  if [ -n "$foreign" ]; then
    echo "check: FAIL: needs versioned symbols of libraries that must be linked in:" $foreign >&2
    fail=1
  fi
  needed=$(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "check: $name needs" $needed
  for lib in $needed; do
    ok=0
    for allowed in "$@"; do
      [ "$lib" = "$allowed" ] && ok=1 && break
    done
    if [ $ok -eq 0 ]; then
      echo "check: FAIL: $name needs $lib, which it may not" >&2
      fail=1
    fi
  done
}

part=$(mktemp)
trap 'rm -f "$part" "$part.stub"' EXIT
check_object "the stub" "$stub" "${GLIBC_LIBS[@]}"
if objcopy --dump-section ".trsfx_gui=$part" "$stub" "$part.stub" 2> /dev/null && [ -s "$part" ]; then
  check_object "its graphical part" "$part" "${GLIBC_LIBS[@]}" "${DESKTOP_LIBS[@]}"
else
  echo "check: FAIL: no graphical part (section .trsfx_gui) in $stub" >&2
  fail=1
fi
[ $fail -eq 0 ] && echo "check: $stub is portable"
exit $fail
