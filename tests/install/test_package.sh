#!/bin/sh
# Builds the Debian package from the existing build (CPack's install of it,
# nothing compiled again) and checks it: its control fields and Depends, the
# important paths in it, the programs unpacked into a scratch root (kvmap
# finding its parts relative to itself), the map type and desktop entry once
# the MIME and desktop databases are rebuilt there as Debian's triggers do,
# and lintian's verdict when lintian is installed.
#
# Usage: test_package.sh BUILD_DIR MIME_TYPE_OF
set -eu

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/tests/install/lookup.sh"

# Into a folder of its own, so a `make package` meanwhile is not disturbed.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || {
    echo "FAIL: not one package made: $*" >&2
    exit 1
}
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kavrel-map-editor ] || fail "Package is '$(field Package)'"
[ -n "$(field Version)" ] || fail "no Version"
for name in Maintainer Description Section Priority Architecture; do
    [ -n "$(field "$name")" ] || fail "no $name"
done
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
# dpkg-shlibdeps found the Qt libraries the editor and kvmap's parts link.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libdeflate0 libc6; do
    field Depends | tr ',' '\n' | grep -q "^ *$lib " || fail "Depends lacks $lib: $(field Depends)"
done
# The databases are the triggers' business, not the maintainer scripts'.
dpkg-deb -e "$deb" "$work/control"
! grep -qs -e update-mime-database -e update-desktop-database \
    "$work/control/postinst" "$work/control/postrm" || fail "a maintainer script rebuilds a database"

# The important paths, whatever else other install rules add.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/KV_MapEditor /usr/bin/kvmap \
    /usr/lib/kavrel-map-editor/kvmap-forms.so /usr/lib/kavrel-map-editor/kvmap-draw.so \
    /usr/lib/kavrel-map-editor/kvmap-layout.so \
    /usr/share/applications/kavrel-map-editor.desktop \
    /usr/share/icons/hicolor/32x32/apps/kavrel-map-editor.png \
    /usr/share/mime/packages/kavrel-map-editor.xml \
    /usr/share/doc/kavrel-map-editor/README.md /usr/share/doc/kavrel-map-editor/copyright \
    /usr/share/doc/kavrel-map-editor/changelog.gz; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
# Nothing of the system's databases, and nothing of the build machine's.
for pattern in '^/usr/share/mime/[^p]' 'mimeinfo\.cache$' '^/usr/local/' '^/root/' '^/work/'; do
    ! grep -q "$pattern" "$work/contents" || fail "the package holds $(grep "$pattern" "$work/contents" | head -1)"
done

root=$work/root
dpkg -x "$deb" "$root"
grep -q '<glob pattern="\*.xml"' "$root/usr/share/mime/packages/kavrel-map-editor.xml" ||
    fail "the package's MIME package has no glob"
kvmap=$root/usr/bin/kvmap
"$kvmap" --version >"$work/version" || fail "the unpacked kvmap does not run"
grep -q "$(field Version)" "$work/version" || fail "kvmap --version says '$(cat "$work/version")'"
# Each part, loaded from beside the unpacked program.
make_samples "$work" "$kvmap" || fail "the unpacked kvmap cannot normalize"
"$kvmap" export "$work/map.XML" -o "$work/map.json" || fail "the unpacked kvmap cannot export"
"$kvmap" render "$work/map.XML" -o "$work/map.png" || fail "the unpacked kvmap cannot render"
! ldd "$root/usr/bin/KV_MapEditor" | grep -q 'not found' || fail "the editor lacks a library"
desktop-file-validate "$root/usr/share/applications/kavrel-map-editor.desktop" ||
    fail "the desktop entry is not valid"

# As the triggers of shared-mime-info and desktop-file-utils do after an
# install into /usr, with the system's own types beside the package's.
cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/"
update-mime-database "$root/usr/share/mime"
update-desktop-database "$root/usr/share/applications"
dirs=$root/usr/share
for client in xdg-mime gio qt; do
    for f in map.XML map.xml map; do
        expect_type "$client" "$dirs" "$work/$f" "$type"
    done
    for f in other.xml bare.xml config.xml bare.XML; do
        expect_type "$client" "$dirs" "$work/$f" application/xml
    done
done
got=$(default_app "$root/usr/bin" "$dirs" "$type")
[ "$got" = kavrel-map-editor.desktop ] || fail "GIO opens $type with '$got'"

if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" >"$work/lintian" 2>&1 || true
    ! grep '^E:' "$work/lintian" || fail "lintian reports errors"
else
    echo "install.package: lintian is not installed, not run"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "install.package: passed"
