#!/bin/sh
# Installs the build into fresh prefixes and asks the desktop's clients
# (xdg-mime, GIO as GNOME's and XFCE's file managers use it, Qt's
# QMimeDatabase) what type files are: a map the editor's writer made is a
# Kavrel map, other XML files, a Windows-1250 one among them, are not. The
# desktop entry opens that type with the file's name. The installed kvmap
# finds the parts it loads.
#
# Usage: test_mime.sh BUILD_DIR MIME_TYPE_OF
set -eu

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/tests/install/lookup.sh"

install_into() {
    cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 || {
        cat "$work/install.log" >&2
        exit 1
    }
}

# A prefix with a MIME database of its own, as ~/.local or /usr/local has.
prefix=$work/prefix
install_into "$prefix"
desktop=$prefix/share/applications/kavrel-map-editor.desktop
grep -qx 'Exec=KV_MapEditor %f' "$desktop" || fail "the desktop entry does not open a file"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry declares no $type"
package=$prefix/share/mime/packages/kavrel-map-editor.xml
[ -f "$package" ] || fail "no MIME package installed"
! grep -q '<glob' "$package" || fail "a database apart from the system's got the glob"
# The install rebuilt the desktop database too.
grep -qx "$type=kavrel-map-editor.desktop;" "$prefix/share/applications/mimeinfo.cache" ||
    fail "the desktop database does not offer the editor for $type"

# The installed kvmap lays out the description (its drawing part) and
# exports (its forms).
kvmap=$prefix/bin/kvmap
"$kvmap" export "$source_dir/tests/data/armies-and-description.XML" -o "$work/map.json" ||
    fail "the installed kvmap cannot export"
make_samples "$work" "$kvmap"
maps="map.XML map.xml map"
others="other.xml bare.xml config.xml bare.XML"

# Such a prefix comes before the system's folders, as ~/.local does; alone,
# its own types only. Every client there knows a map by its first bytes
# where the name says nothing, xdg-mime also where it says ".xml". No
# client takes another XML file for a map. (GIO and Qt name a map called
# ".XML" application/xml there: see README.)
for dirs in "$prefix/share:/usr/share" "$prefix/share"; do
    for f in $maps; do
        expect_type xdg-mime "$dirs" "$work/$f" "$type"
    done
    expect_type gio "$dirs" "$work/map" "$type"
    for client in xdg-mime gio qt; do
        for f in $others; do
            expect_type "$client" "$dirs" "$work/$f" "!$type"
        done
    done
    got=$(default_app "$prefix/bin" "$dirs" "$type")
    [ "$got" = kavrel-map-editor.desktop ] ||
        fail "GIO with XDG_DATA_DIRS=$dirs opens $type with '$got'"
done
for client in xdg-mime gio qt; do
    expect_type "$client" "$prefix/share:/usr/share" "$work/other.xml" application/xml
done

# A prefix whose MIME database holds the system's types, as /usr does (and
# the package's install): the glob stays, and every client knows a map by its
# name and first bytes, whatever its name, and other XML files as XML.
system=$work/system
mkdir -p "$system/share/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$system/share/mime/packages/"
install_into "$system"
grep -q '<glob pattern="\*.xml"' "$system/share/mime/packages/kavrel-map-editor.xml" ||
    fail "the system's database lost the glob"
for client in xdg-mime gio qt; do
    for f in $maps; do
        expect_type "$client" "$system/share" "$work/$f" "$type"
    done
    for f in $others; do
        expect_type "$client" "$system/share" "$work/$f" application/xml
    done
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "install.mime: passed"
