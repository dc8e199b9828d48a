#!/usr/bin/env bash
# Builds the portable stub dist/trsfx: a Release build made in a Debian 11
# root (glibc 2.31) with wxWidgets, liblzma, nettle and the C++ runtime
# linked in, so that it needs only glibc and the GTK 3 desktop stack. The
# result is checked (scripts/portable/check_portable.sh) before it is
# written to dist/.
#
# The root, the static wxWidgets and liblzma builds and their sources are
# cached in $TARVELLE_CACHE (default /var/cache/tarvelle) and reused by
# later runs; only the stub itself is rebuilt. Needs root (debootstrap,
# chroot) and the network for the first run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/scripts/portable/lib.sh"
[ "$(id -u)" -eq 0 ] || die "build_portable.sh needs root (debootstrap and chroot)"

# wxWidgets: core and base, GTK 3, system PNG and zlib; everything the stub
# does not use is off so that it neither links in nor needs more libraries.
# Session-manager detection is off too: it needs libSM, which a desktop
# with GTK 3 alone does not have.
# Built for size (the toolkit is not on any hot path) with every function
# and datum in its own section, so the stub's link drops what it never
# calls; position-independent, because the graphical part of the stub is a
# shared object (loaded only when a window is shown).
WX_OPTIONS=(--disable-shared --disable-detect_sm --with-gtk=3 --with-libpng=sys --with-zlib=sys
  --without-libjpeg --without-libtiff --without-regex --without-expat --without-liblzma
  --without-libnotify --without-libmspack --without-sdl --without-opengl --without-xtest
  --disable-xrc --disable-html --disable-aui --disable-stc --disable-webview
  --disable-mediactrl --disable-propgrid --disable-ribbon --disable-richtext
  --disable-webrequest --disable-secretstore --disable-sound --disable-debugreport
  --disable-glcanvasegl --disable-precomp-headers --disable-tests --disable-sys-libs
  # base features: translations, configuration files, variants, MIME types,
  # command lines, networking, archives, file watching
  --disable-intl --disable-config --disable-filehistory --disable-variant --disable-mimetype
  --disable-cmdline --disable-fswatcher --disable-snglinst --disable-dialupman
  --disable-sockets --disable-ipc --disable-protocols --disable-ftp --disable-http
  --disable-fileproto --disable-url --disable-fs_inet --disable-fs_zip --disable-fs_archive
  --disable-zipstream --disable-tarstream --disable-arcstream
  # GUI architectures and controls the stub does not show (it uses frames,
  # dialogs, static text/line/bitmap, gauge, buttons, text entries, a
  # status bar, message boxes and PNG/XPM images)
  --disable-printarch --disable-postscript --disable-docview --disable-mdi --disable-mdidoc
  --disable-help --disable-mshtmlhelp --disable-htmlhelp --disable-svg --disable-clipboard
  --disable-dnd --disable-logwin --disable-logdialog --disable-listctrl --disable-listbook
  --disable-filectrl --disable-grid --disable-calendar --disable-datepick --disable-timepick
  --disable-dataviewctrl --disable-treelist --disable-treectrl --disable-treebook
  --disable-toolbook --disable-choicebook --disable-wizarddlg --disable-richmsgdlg
  --disable-richtooltip --disable-tipwindow --disable-tipdlg --disable-splash
  --disable-aboutdlg --disable-finddlg --disable-fontdlg --disable-coldlg --disable-filedlg
  --disable-dirdlg --disable-filepicker --disable-dirpicker --disable-fontpicker
  --disable-colourpicker --disable-creddlg --disable-numberdlg --disable-textdlg
  --disable-choicedlg --disable-progressdlg --disable-busyinfo --disable-joystick
  --disable-metafile --disable-dragimage --disable-uiactionsim --disable-animatectrl
  --disable-bannerwindow --disable-actindicator --disable-addremovectrl
  --disable-commandlinkbutton --disable-hyperlink --disable-infobar --disable-notifmsg
  --disable-taskbaricon --disable-searchctrl --disable-rearrangectrl --disable-collpane
  --disable-odcombobox --disable-bmpcombobox --disable-comboctrl --disable-editablebox
  --disable-prefseditor --disable-sash --disable-splitter --disable-miniframe
  --disable-gif --disable-pcx --disable-tga --disable-iff --disable-pnm --disable-ico_cur
  "CFLAGS='-Os -fPIC -ffunction-sections -fdata-sections'"
  "CXXFLAGS='-Os -fPIC -ffunction-sections -fdata-sections'")
# liblzma keeps its usual -O2 (its decoders are the hot path); it is
# position-independent for the graphical part as well.
XZ_OPTIONS=(--disable-shared --enable-static --disable-xz --disable-xzdec --disable-lzmadec
  --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls
  "CFLAGS='-O2 -fPIC -ffunction-sections -fdata-sections'")

logs="$TARVELLE_CACHE/logs"
mkdir -p "$logs"
# One build at a time: the build root's work directories are shared.
exec {build_lock}> "$TARVELLE_CACHE/build_portable.lock"
flock "$build_lock"
start=$SECONDS

ensure_root "$BUILD_SUITE" "$BUILD_ROOT" "${BUILD_PACKAGES[@]}"
mount_root "$BUILD_ROOT"

# Copies an unpacked source tree into the root (once) and prints its path
# there.
stage_source() {
  local src=$1 inroot=/build/src/$(basename "$1")
  if [ ! -d "$BUILD_ROOT$inroot" ]; then
    mkdir -p "$BUILD_ROOT/build/src"
    cp -a "$src" "$BUILD_ROOT$inroot"
  fi
  echo "$inroot"
}

# Builds an autotools package into /opt/tarvelle/NAME-KEY inside the root,
# where KEY is a hash of its source version and options; a finished build
# is reused.  Prints the prefix.
build_cached() {
  local name=$1 srcpkg=$2
  shift 2
  local src inroot key prefix
  src=$(bash "$repo/scripts/portable/fetch_source.sh" "$srcpkg")
  key=$(echo "$(basename "$src") $*" | sha256sum | cut -c1-12)
  prefix=/opt/tarvelle/$name-$key
  if [ -f "$BUILD_ROOT$prefix/.built" ]; then
    log "reusing static $name $(basename "$src") ($prefix in the root)" >&2
  else
    inroot=$(stage_source "$src")
    local out=/build/$name-$key
    rm -rf "${BUILD_ROOT:?}$out" "${BUILD_ROOT:?}$prefix"
    mkdir -p "$BUILD_ROOT$out"
    run_step "building static $name $(basename "$src") (one time only)" "$logs/$name-$key.log" \
      chroot_run "$BUILD_ROOT" sh -c "cd $out && nice $inroot/configure --prefix=$prefix $* \
        && nice make -j$(nproc) && make install" >&2
    touch "$BUILD_ROOT$prefix/.built"
    rm -rf "${BUILD_ROOT:?}$out"
  fi
  echo "$prefix"
}

xz_prefix=$(build_cached liblzma xz-utils "${XZ_OPTIONS[@]}")
wx_prefix=$(build_cached wx wxwidgets3.2 "${WX_OPTIONS[@]}")

# The stub: sources copied fresh (times kept, so the build tree in the root
# rebuilds only what changed). The build tree is named after the liblzma
# and wxWidgets builds it links: CMake keeps what it found once, so a tree
# made with other library builds is not reused.
out=/build/tarvelle-out-$(basename "$xz_prefix")-$(basename "$wx_prefix")
find "$BUILD_ROOT/build" -maxdepth 1 -name 'tarvelle-out*' ! -path "$BUILD_ROOT$out" -exec rm -rf {} +
rm -rf "$BUILD_ROOT/build/tarvelle-src"
mkdir -p "$BUILD_ROOT/build/tarvelle-src" "$BUILD_ROOT$out"
tar -C "$repo" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . |
  tar -C "$BUILD_ROOT/build/tarvelle-src" -xf -
run_step "building the stub in the bullseye root" "$logs/stub.log" \
  chroot_run "$BUILD_ROOT" sh -c "export PKG_CONFIG_PATH=$xz_prefix/lib/pkgconfig && \
    cmake -S /build/tarvelle-src -B $out -DCMAKE_BUILD_TYPE=Release \
      -DSFX_PORTABLE=ON -DSFX_BUILD_TESTS=OFF -DwxWidgets_CONFIG_EXECUTABLE=$wx_prefix/bin/wx-config && \
    nice cmake --build $out -j$(nproc) --target trsfx"
umount_root "$BUILD_ROOT"
# The library builds linked, for scripts/package.sh's build of trsfx-pack.
echo "$xz_prefix $wx_prefix" > "$BUILD_ROOT/build/static-libs"

built="$BUILD_ROOT$out/app/trsfx"
mkdir -p "$repo/dist"
cp "$built" "$repo/dist/trsfx.new"
if ! bash "$repo/scripts/portable/check_portable.sh" "$repo/dist/trsfx.new"; then
  rm -f "$repo/dist/trsfx.new"
  die "the stub is not portable; dist/trsfx not written"
fi
mv "$repo/dist/trsfx.new" "$repo/dist/trsfx"
log "portable stub written: dist/trsfx ($(stat -c %s "$repo/dist/trsfx") bytes) in $((SECONDS - start)) s"
