# Shared helpers of the portable build and its tests: the cache, clean
# Debian roots made with debootstrap, chroot mounts and progress lines.
# Sourced, not run.

# Everything long-lived (roots, the static wxWidgets and liblzma builds)
# lives outside the clone so that a fresh checkout reuses it.
TARVELLE_CACHE=${TARVELLE_CACHE:-/var/cache/tarvelle}
# The Debian archive this machine's apt already uses (its deb822 sources
# or sources.list), not the security archive; DEBIAN_MIRROR overrides it.
machine_debian_mirror() {
  {
    cat /etc/apt/sources.list.d/*.sources 2> /dev/null | sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n'
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
      sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p'
  } | grep -E '^(https?|file)://' | grep -v -- '-security' | head -n 1 || true
}
DEBIAN_MIRROR=${DEBIAN_MIRROR:-$(machine_debian_mirror)}
if [ -z "$DEBIAN_MIRROR" ]; then
  echo "no Debian archive found in /etc/apt/sources*; set DEBIAN_MIRROR" >&2
  exit 2
fi

# The Debian 11 root the portable stub is built in, and the clean roots
# its tests run installers in (Debian 13, 12 and 11 with GTK 3 alone, as a
# desktop has it; the X server runs outside).
BUILD_ROOT="$TARVELLE_CACHE/roots/bullseye-build"
BUILD_SUITE=bullseye
BUILD_PACKAGES=(build-essential cmake pkg-config libgtk-3-dev nettle-dev libpng-dev zlib1g-dev)
RUN_SUITES=(trixie bookworm bullseye)
run_root() { echo "$TARVELLE_CACHE/roots/$1-gtk"; }
# GTK 3's package: renamed for the 64-bit time transition in Debian 13.
run_packages() {
  case $1 in
    bullseye | bookworm) echo libgtk-3-0 ;;
    *) echo libgtk-3-0t64 ;;
  esac
}
# A root without any desktop (no GTK, no X server): silent and terminal
# installs must work there too.
BARE_SUITE=bookworm
BARE_ROOT="$TARVELLE_CACHE/roots/bookworm-bare"
# The package's tests (tests/package): minimal roots with only the manual
# reader, where it is installed with apt-get, and one with CMake and a C
# compiler for the CMake example.
PKG_SUITES=(bookworm bullseye)
PKG_PACKAGES=(man-db)
pkg_root() { echo "$TARVELLE_CACHE/roots/$1-man"; }
CMAKE_SUITE=bookworm
CMAKE_ROOT="$TARVELLE_CACHE/roots/bookworm-cmake"
CMAKE_PACKAGES=(cmake make gcc libc6-dev)

log() { echo "[$(date +%H:%M:%S)] $*"; }
die() { echo "error: $*" >&2; exit 1; }

# Runs a command with its output in LOGFILE, printing what it does and a
# line every 30 s while it is still going; on failure shows the log's end.
#   run_step "what" LOGFILE command...
run_step() {
  local what=$1 logfile=$2
  shift 2
  local start=$SECONDS
  log "$what (log: $logfile)"
  "$@" > "$logfile" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2> /dev/null; do
    local waited=0
    while [ $waited -lt 30 ] && kill -0 "$pid" 2> /dev/null; do
      sleep 1
      waited=$((waited + 1))
    done
    kill -0 "$pid" 2> /dev/null && log "  ... still $what, $((SECONDS - start)) s"
  done
  if ! wait "$pid"; then
    tail -n 40 "$logfile" >&2
    die "$what failed after $((SECONDS - start)) s (log: $logfile)"
  fi
  log "  done: $what in $((SECONDS - start)) s"
}

# Mounts /proc, /dev (with pts) and /sys in a root; umount_root undoes it.
# Roots still mounted when the script exits, however it ends, are unmounted
# then; a script's own clean-up goes in a function named cleanup_hook.
MOUNTED_ROOTS=()
on_exit() {
  local r
  for r in "${MOUNTED_ROOTS[@]}"; do
    umount_root "$r"
  done
  if declare -F cleanup_hook > /dev/null; then cleanup_hook; fi
}
trap on_exit EXIT
trap 'exit 130' INT TERM

mount_root() {
  local r=$1
  MOUNTED_ROOTS+=("$r")
  mountpoint -q "$r/proc" || mount -t proc proc "$r/proc"
  mountpoint -q "$r/sys" || mount -t sysfs sysfs "$r/sys"
  mountpoint -q "$r/dev" || mount --bind /dev "$r/dev"
  mountpoint -q "$r/dev/pts" || mount --bind /dev/pts "$r/dev/pts"
}

umount_root() {
  local r=$1 m i
  for m in dev/pts dev sys proc; do
    if mountpoint -q "$r/$m"; then
      umount "$r/$m" 2> /dev/null || umount -l "$r/$m"
    fi
  done
  for i in "${!MOUNTED_ROOTS[@]}"; do
    [ "${MOUNTED_ROOTS[$i]}" = "$r" ] && unset 'MOUNTED_ROOTS[i]'
  done
  return 0
}

# chroot_run ROOT command...: runs a command inside a mounted root with a
# plain environment.
chroot_run() {
  local r=$1
  shift
  chroot "$r" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# ensure_root SUITE DIR PACKAGE...: a minbase root of SUITE with the given
# packages (and what they depend on, no recommends). Reused when its stamp
# names the same suite and packages; a half-made root is made anew.
ensure_root() {
  local suite=$1 dir=$2
  shift 2
  local want="$suite minbase $*" lock
  mkdir -p "$(dirname "$dir")"
  # One maker per root at a time (test.sh makes roots in the background).
  exec {lock}> "$dir.lock"
  flock "$lock"
  if [ -f "$dir/.tarvelle-root" ] && [ "$(cat "$dir/.tarvelle-root")" = "$want" ]; then
    log "reusing $suite root $dir"
    exec {lock}>&-
    return 0
  fi
  command -v debootstrap > /dev/null || die "debootstrap is missing (bash scripts/setup.sh installs it)"
  umount_root "$dir" 2> /dev/null || true
  rm -rf "$dir" "$dir.new"
  local logdir
  logdir=$(dirname "$dir")
  run_step "making the $suite root" "$logdir/$(basename "$dir").debootstrap.log" \
    debootstrap --variant=minbase "$suite" "$dir.new" "$DEBIAN_MIRROR"
  if [ $# -gt 0 ]; then
    mount_root "$dir.new"
    run_step "installing $* into the $suite root" "$logdir/$(basename "$dir").apt.log" \
      chroot_run "$dir.new" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends $* && apt-get clean"
    umount_root "$dir.new"
  fi
  echo "$want" > "$dir.new/.tarvelle-root"
  mv "$dir.new" "$dir"
  exec {lock}>&-
}

# For the scripts that check installers in clean roots: `begin_checks NAME`
# makes the scratch folder $work (removed at exit, with the overlay at
# $merged and the mounts below it detached first) and the counters $passed
# and $failed of `expect DESCRIPTION COMMAND...`, one check reported either
# way. A script's own clean-up at exit goes in a function checks_done_hook.
begin_checks() {
  work=$(mktemp -d "/tmp/tarvelle-$1.XXXXXX")
  merged=""
  passed=0
  failed=0
  cleanup_hook() {
    if declare -F checks_done_hook > /dev/null; then checks_done_hook; fi
    if [ -n "$merged" ]; then
      umount -R "$merged" 2> /dev/null || umount -R -l "$merged" 2> /dev/null || true
    fi
    # Never remove through a mount that is still there.
    if ! grep -q " $work[/ ]" /proc/self/mounts; then
      rm -rf "$work"
    fi
  }
}
expect() {
  local what=$1
  shift
  if "$@"; then
    echo "ok - $what"
    passed=$((passed + 1))
  else
    echo "FAIL - $what"
    failed=$((failed + 1))
  fi
}
