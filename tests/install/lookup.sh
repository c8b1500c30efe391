# Sourced by the install tests, which take BUILD_DIR MIME_TYPE_OF and set
# $source_dir: a scratch folder ($work, removed at the end), the count of
# failures and fail(), sample files, and what a file's type is to each
# desktop client, asked with nothing of this user's or session's.

build=$1
qt_type_of=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
type=application/x-kavrel-map
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Writes the samples into $1: a map as the editor's writer makes it (kvmap
# $2 normalize) under the names maps have, and files that are no maps.
make_samples() {
    "$2" normalize "$source_dir/tests/data/armies-and-description.XML" -o "$1/map.XML" || return 1
    cp "$1/map.XML" "$1/map.xml"
    cp "$1/map.XML" "$1/map"
    # Plain XML, XML without a declaration, XML declared as Windows-1250
    # with another root, a map's root without the declaration.
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<world/>\n' >"$1/other.xml"
    printf '<world>\n</world>\n' >"$1/bare.xml"
    printf '<?xml version="1.0" encoding="Windows-1250" ?>\r\n<config>\r\n</config>\r\n' >"$1/config.xml"
    printf '<world>\r\n<name></name>\r\n</world>\r\n' >"$1/bare.XML"
}

# type_of CLIENT XDG_DATA_DIRS FILE: the type CLIENT names. xdg-mime runs
# without a desktop session, so it asks the shared MIME database itself.
type_of() {
    client=$1
    file=$3
    set -- env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/share" \
        XDG_DATA_DIRS="$2"
    case $client in
    xdg-mime) "$@" XDG_CURRENT_DESKTOP=X-Generic xdg-mime query filetype "$file" ;;
    gio) "$@" gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p' ;;
    qt) "$@" "$qt_type_of" "$file" 2>/dev/null ;;
    esac
}

# default_app BIN XDG_DATA_DIRS TYPE: the desktop entry GIO opens TYPE with
# (it offers only programs found in PATH, so BIN comes first there).
default_app() {
    env -i PATH="$1:$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/share" \
        XDG_DATA_DIRS="$2" gio mime "$3" | sed -n 's/^Default application for .*: //p'
}

# expect_type CLIENT XDG_DATA_DIRS FILE WANT: WANT is a type, or !TYPE for
# any type but that one.
expect_type() {
    got=$(type_of "$1" "$2" "$3")
    case $4 in
    !*) [ -n "$got" ] && [ "$got" != "${4#!}" ] ;;
    *) [ "$got" = "$4" ] ;;
    esac || fail "$1 with XDG_DATA_DIRS=$2: $(basename "$3") is '$got', not $4"
}
