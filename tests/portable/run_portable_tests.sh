#!/usr/bin/env bash
# Runs installers made from the portable stub in clean minimal Debian 13,
# 12 and 11 roots (debootstrap minbase plus GTK 3 alone: no X server, no
# X session libraries), each run on a fresh overlay so the cached roots
# stay clean:
#  - the graphical part's libraries are all there (ldd in the root);
#  - a silent install of an archive with LZMA2, PPMd, BCJ2 and 7zAES
#    folders: the program sees its whole tree, its exit code comes back;
#  - a graphical install: the progress window with the logo appears on an
#    X server that runs outside the root, its socket bind-mounted in (the
#    screen read from Xvfb's -fbdir file);
#  - no temporary directory is left behind.
# And in a Debian 12 root without any desktop (no GTK, no X server): a
# silent install, a terminal-mode install on a pseudo-terminal, and the
# one-line failure when there is neither a display nor a terminal.
# Also checks that the portability check refuses the development stub.
#
# usage: run_portable_tests.sh [STUB, default dist/trsfx]
# Roots are cached in $TARVELLE_CACHE/roots; screenshots are kept in
# $TARVELLE_CACHE/test-shots. Needs root (chroot, mounts).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/scripts/portable/lib.sh"
stub=$(realpath "${1:-$repo/dist/trsfx}")
[ "$(id -u)" -eq 0 ] || die "run_portable_tests.sh needs root (chroot and mounts)"
[ -x "$stub" ] || die "no portable stub at $stub (bash scripts/build_portable.sh makes it)"

PASSWORD="portable pw"
EXIT_CODE=42
LOGO_COLOUR="#E01010"
shots="$TARVELLE_CACHE/test-shots"
mkdir -p "$shots"

begin_checks portable

# ---- fixtures, made on the host ----

# The started program records where it ran and the tree it sees (types,
# modes, checksums) next to the installer, then exits with a known code.
make_program() {
  cat > "$1" <<'PROGRAM'
#!/bin/sh
out="${Z7IRA_HOME_DIR}result"
mkdir -p "$out"
pwd > "$out/cwd"
find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort > "$out/tree"
find . -type f | LC_ALL=C sort | xargs sha256sum > "$out/sums"
exit 42
PROGRAM
  chmod 755 "$1"
}

tree_of() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort)
}
sums_of() {
  (cd "$1" && find . -type f | LC_ALL=C sort | xargs sha256sum)
}

log "making the test archives"
p="$work/payload"
mkdir -p "$p/docs" "$p/bin" "$p/empty"
chmod 755 "$p" "$p/docs" "$p/bin"
chmod 700 "$p/empty"
make_program "$p/setup"
echo "a file in the LZMA2 folder" > "$p/notes.txt"
cp /usr/share/common-licenses/GPL-3 "$p/docs/gpl.txt"
cp /usr/share/common-licenses/Apache-2.0 "$p/docs/apache.txt"
head -c 400000 /bin/bash > "$p/bin/code.bin"
chmod 755 "$p/bin/code.bin"
head -c 200000 /dev/urandom > "$p/secret.bin"
chmod 644 "$p/notes.txt" "$p/docs/"*.txt "$p/secret.bin"

g++ -std=c++17 -O2 -I"$repo" "$repo/tests/engine/coders_bcj2_encoder.cpp" \
  "$repo/tests/portable/bcj2_streams.cpp" -o "$work/bcj2_streams"
"$work/bcj2_streams" "$p/bin/code.bin" "$work/bcj2"
cat > "$work/mixed.json" <<LAYOUT
{"password": "$PASSWORD",
 "dirs": [{"name": "docs", "mode": 493}, {"name": "bin", "mode": 493}, {"name": "empty", "mode": 448}],
 "folders": [
  {"method": "lzma2", "files": [{"name": "setup", "path": "$p/setup", "mode": 493},
                                {"name": "notes.txt", "path": "$p/notes.txt", "mode": 420}]},
  {"method": "ppmd", "files": [{"name": "docs/gpl.txt", "path": "$p/docs/gpl.txt", "mode": 420},
                               {"name": "docs/apache.txt", "path": "$p/docs/apache.txt", "mode": 420}]},
  {"method": "bcj2", "streams": "$work/bcj2",
   "files": [{"name": "bin/code.bin", "path": "$p/bin/code.bin", "mode": 493}]},
  {"method": "aes", "files": [{"name": "secret.bin", "path": "$p/secret.bin", "mode": 420}]}
 ]}
LAYOUT
/usr/bin/python3 "$repo/tests/portable/mixed7z.py" "$work/mixed.7z" "$work/mixed.json"
expected_tree=$(tree_of "$p")
expected_sums=$(sums_of "$p")

# The graphical run's archive takes a few seconds to extract (PPMd text),
# so the progress window stays up long enough to be seen.
g="$work/gui-payload"
mkdir -p "$g"
make_program "$g/setup"
head -c 24000000 /dev/urandom | base64 > "$g/big.txt"
(cd "$g" && bsdtar --format 7zip --options 7zip:compression=ppmd -cf "$work/long.7z" setup big.txt)
convert -size 96x96 "xc:$LOGO_COLOUR" "PNG32:$work/logo.png"

printf 'RunProgram="setup"\n' > "$work/config.txt"
bash "$repo/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/mixed.7z" "$work/silent-inst" > /dev/null
bash "$repo/scripts/make_installer.sh" "$stub" "$work/config.txt" "$work/long.7z" "$work/gui-inst" \
  "$work/logo.png" > /dev/null

# The X server of the graphical runs, outside every root (a free display
# number chosen by Xvfb itself); its screen is read from the -fbdir file.
mkdir -p "$work/fb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -fbdir "$work/fb" -nolisten tcp -noreset \
  3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
x_socket_dir=/tmp/.X11-unix
checks_done_hook() { kill "$xvfb_pid" 2> /dev/null || true; }

# Runs inside the root: the installer, with the outside server's display.
cat > "$work/inner.sh" <<'INNER'
#!/bin/sh
cd /t
export DISPLAY=":$(head -n 1 /t/display)" TMPDIR=/tmp NO_AT_BRIDGE=1
# A bound against hangs (a stuck run reports 124), not a speed goal.
timeout 300 "$@"
echo $? > /t/code
exit 0
INNER
chmod 755 "$work/inner.sh"

# ---- runs in a fresh overlay of a cached root ----

# start_overlay ROOT NAME: mounts a writable overlay of ROOT at $merged
# with the installers and the inner script in /t.
start_overlay() {
  local lower=$1 name=$2
  mkdir -p "$work/$name/upper" "$work/$name/ovwork" "$work/$name/merged"
  merged="$work/$name/merged"
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/$name/upper,workdir=$work/$name/ovwork" "$merged"
  mount_root "$merged"
  # The X server's socket folder only: nothing of the server is inside.
  mkdir -p "$merged/t" "$merged$x_socket_dir"
  mount --bind "$x_socket_dir" "$merged$x_socket_dir"
  cp "$work/inner.sh" "$work/silent-inst" "$work/gui-inst" "$work/display" "$merged/t/"
}

stop_overlay() {
  umount "$merged$x_socket_dir" 2> /dev/null || umount -l "$merged$x_socket_dir"
  umount_root "$merged"
  umount "$merged"
  merged=""
}

leftovers() {
  find "$merged/tmp" -mindepth 1 -maxdepth 1 -name 'trv*' | wc -l
}

# Colour statistics of a screenshot: "<pixels not black> <pixels of the logo colour>".
screen_stats() {
  convert "$1" -fill white +opaque black -format '%[fx:round(mean*w*h)] ' info: &&
    convert "$1" -fill black +opaque "$LOGO_COLOUR" -fill white -opaque "$LOGO_COLOUR" \
      -format '%[fx:round(mean*w*h)]' info:
}

silent_run() {
  local suite=$1
  start_overlay "$(run_root "$suite")" "$suite-silent"
  chroot_run "$merged" /t/inner.sh /t/silent-inst -s "-k=$PASSWORD" > "$work/$suite-silent.out" 2>&1 || true
  expect "$suite silent: the program's exit code comes back" [ "$(cat "$merged/t/code" 2> /dev/null)" = "$EXIT_CODE" ]
  expect "$suite silent: the program ran in a private directory under TMPDIR" \
    grep -q '^/tmp/trv' "$merged/t/result/cwd"
  expect "$suite silent: the program sees the whole tree with its modes" \
    [ "$(cat "$merged/t/result/tree" 2> /dev/null)" = "$expected_tree" ]
  expect "$suite silent: every file's content is right (LZMA2, PPMd, BCJ2, 7zAES folders)" \
    [ "$(cat "$merged/t/result/sums" 2> /dev/null)" = "$expected_sums" ]
  expect "$suite silent: no temporary directory is left behind" [ "$(leftovers)" = 0 ]
  stop_overlay
}

# The root holds GTK 3 and what it depends on, nothing of an X server, and
# every library the graphical part needs is found there.
libraries_run() {
  local suite=$1
  start_overlay "$(run_root "$suite")" "$suite-libs"
  expect "$suite: the root holds no X server" \
    [ -z "$(find "$merged/usr/bin" -name 'X*' -print -quit)" ]
  objcopy --dump-section ".trsfx_gui=$merged/t/part.so" "$stub" "$work/stub-copy"
  chroot_run "$merged" ldd /t/part.so > "$work/$suite-ldd.out" 2>&1 || true
  expect "$suite: every library the graphical part needs comes with GTK 3 ($(grep -c '=>' "$work/$suite-ldd.out") found)" \
    eval 'grep -q "libgtk-3.so.0 => /" "$work/$suite-ldd.out" && ! grep -q "not found" "$work/$suite-ldd.out"'
  grep "not found" "$work/$suite-ldd.out" || true
  stop_overlay
}

gui_run() {
  local suite=$1 shot="$shots/$suite-progress.png" stats="" seen=0
  start_overlay "$(run_root "$suite")" "$suite-gui"
  rm -f "$shot"
  chroot_run "$merged" /t/inner.sh /t/gui-inst > "$work/$suite-gui.out" 2>&1 &
  local pid=$!
  # Watches the root's screen until the window with the logo shows.
  local deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2> /dev/null && [ $SECONDS -lt $deadline ]; do
    if convert "xwd:$work/fb/Xvfb_screen0" "png:$work/shot.png" 2> /dev/null; then
      stats=$(screen_stats "$work/shot.png" || echo "0 0")
      # A window of some size, and most of a 48x48 logo in its colour.
      if [ "${stats% *}" -gt 20000 ] && [ "${stats#* }" -gt 2000 ]; then
        cp "$work/shot.png" "$shot"
        seen=1
        break
      fi
    fi
    sleep 0.2
  done
  wait "$pid" || true
  expect "$suite graphical: the progress window shows with the logo (screen stats: ${stats:-none}; $shot)" \
    [ $seen = 1 ]
  expect "$suite graphical: the program's exit code comes back" [ "$(cat "$merged/t/code" 2> /dev/null)" = "$EXIT_CODE" ]
  expect "$suite graphical: no temporary directory is left behind" [ "$(leftovers)" = 0 ]
  if [ $seen = 0 ]; then
    echo "--- $suite graphical run output:"
    cat "$work/$suite-gui.out" "$work/xvfb.log" 2> /dev/null | tail -n 20
  fi
  stop_overlay
}

# The installer's run in the bare root: `in_bare_root COMMAND` runs the
# shell command in /t with TMPDIR=/tmp and a display variable set (no
# server answers it, and no toolkit is there to try); its exit code goes
# to /t/code.
in_bare_root() {
  chroot_run "$merged" sh -c "cd /t && export TMPDIR=/tmp DISPLAY=:9; $1; echo \$? > /t/code"
}

bare_run() {
  start_overlay "$BARE_ROOT" bare
  expect "no desktop: the root really has no GTK" [ -z "$(find "$merged/usr/lib" -name 'libgtk-3.so*' -print -quit)" ]
  in_bare_root "timeout 300 /t/silent-inst -s '-k=$PASSWORD'" > "$work/bare-silent.out" 2>&1 || true
  expect "no desktop: a silent install's program exit code comes back" [ "$(cat "$merged/t/code" 2> /dev/null)" = "$EXIT_CODE" ]
  expect "no desktop: every file's content is right" \
    [ "$(cat "$merged/t/result/sums" 2> /dev/null)" = "$expected_sums" ]
  rm -rf "$merged/t/result"
  # script(1) gives the installer a pseudo-terminal: the terminal mode.
  in_bare_root "timeout 300 script -qec \"/t/silent-inst '-k=$PASSWORD'\" /dev/null" > "$work/bare-terminal.out" 2>&1 || true
  expect "no desktop: a terminal-mode install's program exit code comes back" \
    [ "$(cat "$merged/t/code" 2> /dev/null)" = "$EXIT_CODE" ]
  expect "no desktop: the terminal-mode install extracted every file" \
    [ "$(cat "$merged/t/result/sums" 2> /dev/null)" = "$expected_sums" ]
  # A display is named but the toolkit is missing: that is told (naming
  # a missing library), then the one-line failure.
  in_bare_root "timeout 300 /t/silent-inst '-k=$PASSWORD' < /dev/null > /t/neither.out 2>&1" || true
  expect "no desktop: a named display whose windows cannot be shown is told, naming the library" \
    eval 'head -n 1 "$merged/t/neither.out" | grep -q "windows cannot be shown: .*lib.*\.so"'
  expect "no desktop: neither a display nor a terminal fails with 2 and that line" \
    eval '[ "$(cat "$merged/t/code")" = 2 ] && [ "$(wc -l < "$merged/t/neither.out")" = 2 ] &&
      tail -n 1 "$merged/t/neither.out" | grep -q "neither a display nor a terminal"'
  expect "no desktop: no temporary directory is left behind" [ "$(leftovers)" = 0 ]
  stop_overlay
}

for suite in "${RUN_SUITES[@]}"; do
  ensure_root "$suite" "$(run_root "$suite")" $(run_packages "$suite")
  libraries_run "$suite"
  silent_run "$suite"
  gui_run "$suite"
done
ensure_root "$BARE_SUITE" "$BARE_ROOT"
bare_run

# occurrences FILE BYTES: how often a Python bytes literal occurs in a file.
occurrences() {
  /usr/bin/python3 -c 'import ast, sys
print(open(sys.argv[1], "rb").read().count(ast.literal_eval(sys.argv[2])))' "$1" "$2"
}
# Installers are found by their parts: the configuration by its start
# marker (so the stub may hold it only once) and the archive by the 7z
# signature (so the stub must not hold it at all).
expect "the portable stub holds the configuration start marker once" \
  [ "$(occurrences "$stub" "b';!@Install@!UTF-8!'")" = 1 ]
expect "the portable stub holds no 7z signature" \
  [ "$(occurrences "$stub" "b'7z\\xbc\\xaf\\x27\\x1c'")" = 0 ]
expect "the portability check passes the portable stub" \
  eval 'bash "$repo/scripts/portable/check_portable.sh" "$stub" > /dev/null'
if [ -x "$repo/build/app/trsfx" ]; then
  expect "the portability check refuses the development stub" \
    eval '! bash "$repo/scripts/portable/check_portable.sh" "$repo/build/app/trsfx" > /dev/null 2>&1'
fi

echo "portable: $passed passed, $failed failed"
[ $failed -eq 0 ]
