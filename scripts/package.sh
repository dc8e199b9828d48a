#!/usr/bin/env bash
# Writes the vendor's package dist/tarvelle_<version>_amd64.deb (version
# from VERSION): trsfx-pack and the portable stub, both built in the
# Debian 11 root of scripts/build_portable.sh (so they run on Debian 11,
# Ubuntu 20.04 and later), the manual pages, bash completion and the CMake
# package. Its Depends come from dpkg-shlibdeps in that root.
#
# Needs root (chroot); the first run builds the portable stub's libraries
# (see build_portable.sh), later runs rebuild only what changed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/scripts/portable/lib.sh"
[ "$(id -u)" -eq 0 ] || die "package.sh needs root (chroot)"
version=$(head -n 1 "$repo/VERSION")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "VERSION holds no version: $version"
deb="$repo/dist/tarvelle_${version}_amd64.deb"
start=$SECONDS

# The stub (dist/trsfx, checked to be portable) and the library builds.
bash "$repo/scripts/build_portable.sh"

logs="$TARVELLE_CACHE/logs"
exec {build_lock}> "$TARVELLE_CACHE/build_portable.lock"
flock "$build_lock"
read -r xz_prefix wx_prefix < "$BUILD_ROOT/build/static-libs"

# trsfx-pack in a tree of its own, built for the package: it looks for its
# stub where the package puts it. Sources copied with their times, so the
# cached tree rebuilds only what changed.
src=/build/tarvelle-pkg-src
out=/build/tarvelle-pkg-out-$(basename "$xz_prefix")-$(basename "$wx_prefix")
stage=/build/tarvelle-pkg  # debian/tarvelle in it is the package's tree
find "$BUILD_ROOT/build" -maxdepth 1 -name 'tarvelle-pkg-out*' ! -path "$BUILD_ROOT$out" -exec rm -rf {} +
rm -rf "${BUILD_ROOT:?}$src" "${BUILD_ROOT:?}$stage"
mkdir -p "$BUILD_ROOT$src" "$BUILD_ROOT$out"
tar -C "$repo" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -C "$BUILD_ROOT$src" -xf -
mount_root "$BUILD_ROOT"
run_step "building trsfx-pack in the bullseye root" "$logs/pack.log" \
  chroot_run "$BUILD_ROOT" sh -c "export PKG_CONFIG_PATH=$xz_prefix/lib/pkgconfig && \
    cmake -S $src -B $out -DCMAKE_BUILD_TYPE=Release -DSFX_PORTABLE=ON -DSFX_BUILD_TESTS=OFF \
      -DSFX_PACK_FOR_PACKAGE=ON -DwxWidgets_CONFIG_EXECUTABLE=$wx_prefix/bin/wx-config && \
    nice cmake --build $out -j$(nproc) --target trsfx-pack"

# The package's tree.
s="$BUILD_ROOT$stage/debian/tarvelle"
install -D -m 755 "$BUILD_ROOT$out/pack/trsfx-pack" "$s/usr/bin/trsfx-pack"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$s/usr/bin/trsfx-pack"
install -D -m 755 "$repo/dist/trsfx" "$s/usr/lib/tarvelle/trsfx"
for page in "$repo"/doc/man/*.[1-9]; do
  section=${page##*.}
  install -d "$s/usr/share/man/man$section"
  gzip -9n < "$page" > "$s/usr/share/man/man$section/$(basename "$page").gz"
done
install -D -m 644 "$repo/packaging/trsfx-pack.bash-completion" \
  "$s/usr/share/bash-completion/completions/trsfx-pack"
install -D -m 644 "$repo/cmake/TarvelleConfig.cmake" "$s/usr/lib/cmake/Tarvelle/TarvelleConfig.cmake"
sed -e "s/@VERSION@/$version/g" -e "s/@VERSION_MAJOR@/${version%%.*}/g" \
  "$repo/cmake/TarvelleConfigVersion.cmake.in" > "$s/usr/lib/cmake/Tarvelle/TarvelleConfigVersion.cmake"
install -D -m 644 "$repo/packaging/copyright" "$s/usr/share/doc/tarvelle/copyright"
install -D -m 644 "$repo/packaging/lintian-overrides" "$s/usr/share/lintian/overrides/tarvelle"

# Times of the tree and the changelog's date: the last commit's, so the
# same commit gives the same package.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2> /dev/null || date +%s)}
maintainer=$(sed -n 's/^Maintainer: //p' "$repo/packaging/control.in")
printf 'tarvelle (%s) unstable; urgency=medium\n\n  * Tarvelle %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$(LC_ALL=C date -u -R -d "@$epoch")" |
  gzip -9n > "$s/usr/share/doc/tarvelle/changelog.gz"

# Depends: what the two programs need, found in the Debian 11 root (so the
# versions asked for are those Debian 11 can give); DEBIAN/ shows
# dpkg-shlibdeps where the package's tree starts.
mkdir -p "$s/DEBIAN"
printf 'Source: tarvelle\n\nPackage: tarvelle\nArchitecture: amd64\n' > "$BUILD_ROOT$stage/debian/control"
depends=$(chroot_run "$BUILD_ROOT" sh -c "cd $stage && dpkg-shlibdeps -O \
  debian/tarvelle/usr/bin/trsfx-pack debian/tarvelle/usr/lib/tarvelle/trsfx" | sed -n 's/^shlibs:Depends=//p')
umount_root "$BUILD_ROOT"
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies"

find "$s" -exec touch -h -d "@$epoch" {} +
size=$(du -s -k --apparent-size --exclude=DEBIAN "$s" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$repo/packaging/control.in" > "$s/DEBIAN/control"
(cd "$s" && find usr -type f | LC_ALL=C sort | xargs md5sum > DEBIAN/md5sums)
mkdir -p "$repo/dist"
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$s" "$deb.new" > /dev/null
mv "$deb.new" "$deb"
rm -rf "${BUILD_ROOT:?}$stage"
log "package written: ${deb#"$repo"/} ($(stat -c %s "$deb") bytes; Depends: $depends) in $((SECONDS - start)) s"
