#!/bin/sh
# Installs the build into a fresh prefix and asks xdg-mime, as a desktop
# would, what type files are: a map the editor's writer made is a Kavrel map
# whatever its name; other XML files, a Windows-1250 one among them, are not.
# The desktop entry opens that type with the file's name. The installed kvmap
# finds the parts it loads.
#
# Usage: test_mime.sh BUILD_DIR
set -eu

build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
type=application/x-kavrel-map
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    exit 1
}

desktop=$prefix/share/applications/kavrel-map-editor.desktop
grep -qx 'Exec=KV_MapEditor %f' "$desktop" || fail "the desktop entry does not open a file"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry declares no $type"
[ -f "$prefix/share/mime/packages/kavrel-map-editor.xml" ] || fail "no MIME package installed"

# Maps as the editor writes them, under the names maps have: the installed
# kvmap lays out the description (its drawing part) and exports (its forms).
kvmap=$prefix/bin/kvmap
"$kvmap" export "$source_dir/tests/data/armies-and-description.XML" -o "$work/map.json" ||
    fail "the installed kvmap cannot export"
"$kvmap" normalize "$source_dir/tests/data/armies-and-description.XML" -o "$work/map.XML"
cp "$work/map.XML" "$work/map.xml"
cp "$work/map.XML" "$work/map"
# Files that are no maps: plain XML, XML declared as Windows-1250 with
# another root, a map's root without the declaration.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<world/>\n' >"$work/other.xml"
printf '<?xml version="1.0" encoding="Windows-1250" ?>\r\n<config>\r\n</config>\r\n' >"$work/config.xml"
printf '<world>\r\n<name></name>\r\n</world>\r\n' >"$work/bare.XML"

# Only the install's database and the system's, nothing of this user's; no
# desktop session, so xdg-mime asks the shared MIME database itself.
query() {
    env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/share" \
        XDG_DATA_DIRS="$1" XDG_CURRENT_DESKTOP=X-Generic xdg-mime query filetype "$2"
}

for dirs in "$prefix/share" "$prefix/share:/usr/share"; do
    for f in map.XML map.xml map; do
        got=$(query "$dirs" "$work/$f")
        [ "$got" = "$type" ] || fail "$f with XDG_DATA_DIRS=$dirs is '$got', not $type"
    done
    for f in other.xml config.xml bare.XML; do
        got=$(query "$dirs" "$work/$f")
        [ -n "$got" ] && [ "$got" != "$type" ] || fail "$f with XDG_DATA_DIRS=$dirs is '$got'"
    done
done
# With the system's types too, other XML stays XML.
got=$(query "$prefix/share:/usr/share" "$work/other.xml")
[ "$got" = application/xml ] || fail "other.xml is '$got', not application/xml"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "install.mime: passed"
