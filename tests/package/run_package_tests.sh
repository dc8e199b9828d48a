#!/usr/bin/env bash
# Tests the vendor's package (scripts/package.sh) as a vendor gets it:
#  - lintian finds no errors, and the manual pages format without warnings;
#  - in clean minimal Debian 12 and Debian 11 roots (only man-db added, no
#    compiler), it installs with apt-get; trsfx-pack prints its version,
#    its manual renders and names every command and option of its help,
#    bash completion completes commands, options and values; trsfx-pack
#    create makes an installer on the installed stub that installs
#    silently there; a purge leaves no file of it behind;
#  - the CMake example (examples/cmake) configures and builds its
#    installer in a Debian 12 root with cmake and in the Debian 11 build
#    root (CMake 3.18), and the installer runs; find_package honours the
#    version asked for.
# Every run is on a fresh overlay, so the cached roots stay clean.
#
# usage: run_package_tests.sh [DEB, default dist/tarvelle_<VERSION>_amd64.deb]
# Needs root (chroot, mounts).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/scripts/portable/lib.sh"
version=$(head -n 1 "$repo/VERSION")
deb=$(realpath "${1:-$repo/dist/tarvelle_${version}_amd64.deb}")
[ "$(id -u)" -eq 0 ] || die "run_package_tests.sh needs root (chroot and mounts)"
[ -f "$deb" ] || die "no package at $deb (bash scripts/package.sh makes it)"
start=$SECONDS

begin_checks package
# same WHAT ACTUAL EXPECTED: a check that shows both values when it fails.
same() {
  if [ "$2" = "$3" ]; then
    expect "$1" true
  else
    expect "$1" false
    printf '  got:      %s\n  expected: %s\n' "$2" "$3"
  fi
}

# start_overlay ROOT NAME: a writable overlay of ROOT at $merged, with
# the package and the test files in /t.
start_overlay() {
  local lower=$1 name=$2
  mkdir -p "$work/$name/upper" "$work/$name/ovwork" "$work/$name/merged"
  merged="$work/$name/merged"
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/$name/upper,workdir=$work/$name/ovwork" "$merged"
  mount_root "$merged"
  mkdir -p "$merged/t"
  cp "$deb" "$work/root-tests.sh" "$work/completion-cases" "$merged/t/"
  cp -r "$repo/examples/cmake" "$merged/t/example"
}
stop_overlay() {
  umount_root "$merged"
  umount "$merged"
  merged=""
}
# in_root COMMAND...: runs in the overlay's root; output to the caller.
in_root() { chroot_run "$merged" "$@"; }

# Every file and directory of a root but the volatile ones: logs, apt's
# and man-db's caches, the test folder and the mounted file systems.
file_list() {
  (cd "$merged" && find . -xdev \( -path ./t -o -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp \
    -o -path ./var/log -o -path ./var/cache/apt -o -path ./var/cache/man -o -path ./var/cache/debconf \
    -o -path ./var/lib/apt \) -prune -o -printf '%y %p\n' | LC_ALL=C sort)
}

# ---- on the host ----
log "checking $(basename "$deb")"

lint="$work/lintian.out"
lintian --fail-on error --display-level '>=warning' "$deb" > "$lint" 2>&1 && lint_ok=1 || lint_ok=0
expect "lintian finds no errors in the package" [ $lint_ok = 1 ]
grep -v 'running with root privileges' "$lint" | sed 's/^/  lintian: /' || true
dpkg-deb -x "$deb" "$work/unpacked"
for page in "$work"/unpacked/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
  same "$(basename "$page" .gz) formats without warnings" "$warnings" ""
done
same "the package's version is VERSION's" "$(dpkg-deb -f "$deb" Version)" "$version"

# ---- in the roots: what the tests run there ----

cat > "$work/root-tests.sh" <<'ROOT'
#!/bin/bash
# Runs inside a root with the package installed; prints "name: value"
# lines that the host compares.
cd /t
export MANWIDTH=200 MAN_DISABLE_SECCOMP=1
echo "compilers: $(command -v cc gcc c++ g++ clang | tr '\n' ' ')"
echo "version: $(trsfx-pack --version)"
help=$(trsfx-pack --help)
man trsfx-pack > man1.txt 2> man1.err; echo "man 1 exit: $?"
man 7 tarvelle-installer > man7.txt 2> man7.err; echo "man 7 exit: $?"
# Every command has its section in the manual, every option is described.
for cmd in $(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' <<< "$help"); do
  grep -q "^   $cmd\b" man1.txt || echo "manual lacks command: $cmd"
done
for opt in $(grep -oE -- '(^|[][ ,])--?[a-zA-Z][a-z-]*' <<< "$help" | sed 's/^[][ ,]//' | sort -u); do
  grep -qE -- "(^|[^a-z-])$opt([^a-z-]|\$)" man1.txt || echo "manual lacks option: $opt"
done

# Completion: the words offered for a command line (the last word is the
# one completed).
. /usr/share/bash-completion/completions/trsfx-pack
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _trsfx_pack
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
mkdir -p compdir && touch compdir/logo.png compdir/notes.txt
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086 # the words are split on purpose
  echo "complete $words: $(complete_words trsfx-pack $words)"
done < completion-cases

# An installer made here, on the installed stub, installed silently.
mkdir -p payload/data
printf 'payload data\n' > payload/data/file.txt
cat > payload/setup <<'SETUP'
#!/bin/sh
cat data/file.txt > "${Z7IRA_HOME_DIR}ran"
exit 42
SETUP
chmod 755 payload/setup
trsfx-pack create -o /t/inst payload --run setup --title "Package test" > create.out 2>&1
echo "create exit: $?"
echo "create stub: $(sed -n 's/^stub: //p' create.out)"
trsfx-pack test /t/inst > /dev/null 2>&1; echo "test exit: $?"
TMPDIR=/tmp /t/inst -s; echo "install exit: $?"
echo "program wrote: $(cat /t/ran 2> /dev/null)"
echo "left in /tmp: $(find /tmp -mindepth 1 -maxdepth 1 -name 'trv*' | wc -l)"
ROOT
chmod 755 "$work/root-tests.sh"

# Completion: the words typed after trsfx-pack (the last one is being
# completed) | what is offered, sorted.
COMPLETION_CASES=(
  "cr|create"
  "help l|list"
  "create --pass|--password --password-file"
  "list -|--json -k"
  "create -m l|lzma lzma2"
  "create --logo compdir/l|compdir/logo.png"
  "create -f compdir/n|compdir/notes.txt"
)
printf '%s\n' "${COMPLETION_CASES[@]}" > "$work/completion-cases"

# value NAME FILE: the value of a "name: value" line.
value() {
  local line
  while IFS= read -r line; do
    [[ $line == "$1: "* ]] && { echo "${line#"$1: "}"; return 0; }
  done < "$2"
  return 0
}

root_run() {
  local suite=$1 out="$work/$1-root.out"
  start_overlay "$(pkg_root "$suite")" "$suite-pkg"
  file_list > "$work/$suite-before"
  in_root apt-get install -y -q /t/"$(basename "$deb")" > "$work/$suite-install.out" 2>&1 && ok=1 || ok=0
  expect "$suite: apt-get installs the package" [ $ok = 1 ]
  [ $ok = 1 ] || tail -n 20 "$work/$suite-install.out"
  in_root /t/root-tests.sh > "$out" 2>&1 || true
  same "$suite: no compiler in the root" "$(value compilers "$out")" ""
  same "$suite: trsfx-pack --version" "$(value version "$out")" "trsfx-pack $version"
  same "$suite: man trsfx-pack renders" "$(value 'man 1 exit' "$out")" 0
  expect "$suite: the manual of trsfx-pack is the tool's" grep -q 'trsfx-pack - build, list, test and unpack' "$merged/t/man1.txt"
  same "$suite: man 7 tarvelle-installer renders" "$(value 'man 7 exit' "$out")" 0
  expect "$suite: the installer's manual tells the exit codes" grep -q '^EXIT STATUS' "$merged/t/man7.txt"
  same "$suite: the manual names every command and option of --help" \
    "$(grep '^manual lacks' "$out" | tr '\n' ' ')" ""
  local case
  for case in "${COMPLETION_CASES[@]}"; do
    same "$suite: completion of 'trsfx-pack ${case%%|*}'" "$(value "complete ${case%%|*}" "$out")" "${case#*|} "
  done
  same "$suite: trsfx-pack create succeeds" "$(value 'create exit' "$out")" 0
  same "$suite: create builds on the installed stub" "$(value 'create stub' "$out")" /usr/lib/tarvelle/trsfx
  same "$suite: trsfx-pack test passes the installer" "$(value 'test exit' "$out")" 0
  same "$suite: the silent install's program status comes back" "$(value 'install exit' "$out")" 42
  same "$suite: the program saw the payload" "$(value 'program wrote' "$out")" "payload data"
  same "$suite: no temporary directory is left" "$(value 'left in /tmp' "$out")" 0

  in_root apt-get purge -y -q tarvelle > "$work/$suite-purge.out" 2>&1 && ok=1 || ok=0
  expect "$suite: apt-get purge removes the package" [ $ok = 1 ]
  file_list > "$work/$suite-after"
  same "$suite: the purge leaves no file behind" \
    "$(diff "$work/$suite-before" "$work/$suite-after" | grep '^[<>]' | head -n 20 | tr '\n' ' ')" ""
  same "$suite: dpkg no longer knows the package" \
    "$(in_root dpkg-query -W -f='${Status}' tarvelle 2> /dev/null || true)" ""
  stop_overlay
}

# The example project in a root with cmake; and find_package's version
# checks (a request for the next major version must fail).
cmake_run() {
  local name=$1 root=$2 out="$work/$1-cmake.out" major=${version%%.*}
  start_overlay "$root" "$name-cmake"
  in_root apt-get install -y -q /t/"$(basename "$deb")" > "$work/$name-cmake-install.out" 2>&1 && ok=1 || ok=0
  expect "$name: apt-get installs the package beside cmake" [ $ok = 1 ]
  in_root sh -c 'cmake -S /t/example -B /t/build && cmake --build /t/build --target hello-installer' \
    > "$out" 2>&1 && ok=1 || ok=0
  expect "$name: the CMake example builds its installer" [ $ok = 1 ]
  [ $ok = 1 ] || tail -n 20 "$out"
  local run
  run=$(in_root sh -c 'cd /tmp && TMPDIR=/tmp /t/build/hello-installer.run -s; echo "exit $?"' 2>&1 || true)
  same "$name: the example's installer runs its program silently" "$run" \
    "$(printf 'hello from the Tarvelle CMake example\nexit 7')"
  expect "$name: the installer carries the example's title" \
    eval 'in_root trsfx-pack list /t/build/hello-installer.run | grep -q "Hello from Tarvelle"'
  local asked got
  for asked in "$major" "$version" "$((major + 1))"; do
    mkdir -p "$merged/t/v$asked"
    printf 'cmake_minimum_required(VERSION 3.18)\nproject(v NONE)\nfind_package(Tarvelle %s REQUIRED)\n' \
      "$asked" > "$merged/t/v$asked/CMakeLists.txt"
    in_root cmake -S "/t/v$asked" -B "/t/v$asked/b" > /dev/null 2>&1 && got=found || got="not found"
    same "$name: find_package(Tarvelle $asked)" "$got" "$([ "$asked" = $((major + 1)) ] && echo 'not found' || echo found)"
  done
  stop_overlay
}

for suite in "${PKG_SUITES[@]}"; do
  ensure_root "$suite" "$(pkg_root "$suite")" "${PKG_PACKAGES[@]}"
  root_run "$suite"
done
ensure_root "$CMAKE_SUITE" "$CMAKE_ROOT" "${CMAKE_PACKAGES[@]}"
cmake_run "$CMAKE_SUITE" "$CMAKE_ROOT"
# The Debian 11 build root has CMake 3.18, the oldest the package supports;
# held still by the portable build's lock while it is the overlay's base.
ensure_root "$BUILD_SUITE" "$BUILD_ROOT" "${BUILD_PACKAGES[@]}"
exec {build_lock}> "$TARVELLE_CACHE/build_portable.lock"
flock "$build_lock"
cmake_run "$BUILD_SUITE" "$BUILD_ROOT"
exec {build_lock}>&-

echo "package: $passed passed, $failed failed in $((SECONDS - start)) s"
[ $failed -eq 0 ]
