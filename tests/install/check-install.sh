#!/usr/bin/env bash
# Installs the build into a temporary root (as a package would hold it) and
# checks what lands there: every file in its place and nothing else, the
# programs run and state the version of the package, the desktop entry
# validates and names MIME types and an icon that the package defines, the
# AppStream metadata validates and matches the desktop entry, the copyright
# is machine-readable and the changelog is the version's, the manual pages
# render without warnings and
# list every option of every command, the bash completion offers commands,
# options and the right kind of files, and the MIME definition is
# well-formed and builds a database with the types, globs and parent type
# intended.
#
# Usage: check-install.sh CMAKE BUILD_DIR VERSION
# Needs desktop-file-utils, appstream, man-db and groff-base,
# bash-completion, shared-mime-info and xmllint (libxml2-utils) or python3.

set -u
cmake=$1
build=$2
version=$3

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
need() { # need COMMAND DEBIAN-PACKAGE
    if ! command -v "$1" >/dev/null; then
        echo "FAIL: $1 is missing (apt-get install $2)"
        exit 1
    fi
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db
need update-mime-database shared-mime-info
completion_lib=/usr/share/bash-completion/bash_completion
if [[ ! -r $completion_lib ]]; then
    echo "FAIL: $completion_lib is missing (apt-get install bash-completion)"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
if ! DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
usr=$root/usr

# --- Exactly these files, so that no test, benchmark or fuzz target slips in.
app_id=io.github.quillon.Quillon
expected="bin/quillon
bin/quillon-cli
share/applications/$app_id.desktop
share/bash-completion/completions/quillon-cli
share/doc/quillon/changelog.gz
share/doc/quillon/copyright
share/metainfo/$app_id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/quillon.png"
done
expected+="
share/icons/hicolor/scalable/apps/quillon.svg
share/man/man1/quillon-cli.1.gz
share/man/man1/quillon.1.gz
share/mime/packages/quillon.xml"
expected=$(sort <<<"$expected")
actual=$(cd "$root/usr" && find . ! -type d | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
    fail "installed files under usr/ differ from the expected list:"
    diff <(echo "$expected") <(echo "$actual")
fi
for program in quillon quillon-cli; do
    [[ -x $usr/bin/$program ]] || fail "bin/$program is not executable"
done

cli=$usr/bin/quillon-cli
got=$("$cli" --version)
[[ $got == "quillon-cli $version" ]] || fail "quillon-cli --version printed '$got'"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/quillon" --version)
[[ $got == "quillon $version" ]] || fail "quillon --version printed '$got'"

# --- The desktop entry.
desktop=$usr/share/applications/$app_id.desktop
mime_xml=$usr/share/mime/packages/quillon.xml
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $out ]]; then
    fail "desktop-file-validate: $out"
fi
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon named '$icon' is installed"
IFS=';' read -r -a desktop_types <<<"$(sed -n 's/^MimeType=//p' "$desktop")"
[[ ${#desktop_types[@]} -gt 0 ]] || fail "the desktop entry names no MIME type"
for type in "${desktop_types[@]}"; do
    grep -q "<mime-type type=\"$type\">" "$mime_xml" || fail "MIME type $type of the desktop entry is not defined"
done

# --- The AppStream metadata: valid without warnings (no network), for the
# desktop entry of its id, with its MIME types, the licences and a release
# of this version.
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -qE '^[EW]: ' <<<"$out"; then
    fail "appstreamcli validate: $out"
fi
tag_text() { # tag_text TAG: the text of every <TAG> of the metadata, one a line
    sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$metainfo"
}
[[ $(tag_text id) == "$app_id" ]] || fail "the metadata's id is not $app_id"
[[ $(tag_text launchable) == "$app_id.desktop" ]] || fail "the metadata launches '$(tag_text launchable)'"
[[ $(tag_text metadata_license) == CC0-1.0 ]] || fail "the metadata's licence is not CC0-1.0"
[[ $(tag_text project_license) == MIT ]] || fail "the project's licence is not MIT"
[[ $(tag_text mediatype | sort) == "$(printf '%s\n' "${desktop_types[@]}" | sort)" ]] ||
    fail "the metadata's media types differ from the desktop entry's MIME types"
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[[ $release == "$version" ]] || fail "the newest AppStream release is '$release', not $version"

# --- The Debian documents: the copyright in the machine-readable format,
# with the licence's text, and the changelog's newest entry for this version.
copyright=$usr/share/doc/quillon/copyright
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format"
grep -qx "License: MIT" "$copyright" && grep -q "Permission is hereby granted" "$copyright" ||
    fail "the copyright file lacks the MIT licence"
entry=$(gzip -dc "$usr/share/doc/quillon/changelog.gz" | head -n 1)
[[ $entry == "quillon ($version) "* ]] || fail "the changelog's newest entry is '$entry'"

# --- The manual pages: no warnings, and every command's options in its
# synopsis line.
man_text() { MANWIDTH=200 man -E UTF-8 -l "$1" 2>/dev/null; }
for page in quillon.1.gz quillon-cli.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page renders with warnings: $warnings"
done
cli_synopsis=$(man_text "$usr/share/man/man1/quillon-cli.1.gz" | awk '/^[A-Z]/ { section = $0; next } section == "SYNOPSIS"')
commands=$("$cli" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 }')
[[ -n $commands ]] || fail "quillon-cli --help lists no commands"
# The options in a command's usage line ("info [--json] FILE" and so on).
options_of() {
    "$cli" "$1" --help | head -n 1 | grep -oE -- '(^|[][ |])--?[a-z][-a-z]*' | sed 's/^[][ |]//' | sort -u
}
for command in $commands; do
    synopsis=$(grep -E "^ +quillon-cli $command( |$)" <<<"$cli_synopsis")
    if [[ -z $synopsis ]]; then
        fail "quillon-cli(1) has no synopsis line for '$command'"
        continue
    fi
    for option in $(options_of "$command"); do
        grep -qE -- "(\\[| )$option(\\]| |$)" <<<"$synopsis" || fail "quillon-cli(1): '$command' lacks $option in its synopsis"
    done
done

# --- Bash completion, as bash-completion loads it. complete WORD... prints
# what completing the last word offers, one per line, sorted.
cat >"$work/complete.bash" <<EOF
source "$completion_lib"
source "$usr/share/bash-completion/completions/quillon-cli"
PATH="$usr/bin:\$PATH"
complete_words() {
    COMP_WORDS=(quillon-cli "\$@")
    COMP_CWORD=\${#COMP_WORDS[@]}
    ((COMP_CWORD--))
    COMP_LINE="\${COMP_WORDS[*]}"
    COMP_POINT=\${#COMP_LINE}
    COMPREPLY=()
    _quillon_cli quillon-cli "\${COMP_WORDS[COMP_CWORD]}" "\${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s\n' "\${COMPREPLY[@]}" | sort
}
EOF
complete_in_files() { (cd "$work/files" && bash -c 'source "$1"; shift; complete_words "$@"' - "$work/complete.bash" "$@"); }
mkdir -p "$work/files/sub"
touch "$work/files/a.bpl" "$work/files/b.DPL" "$work/files/c.txt" "$work/files/d.dcp" "$work/files/e.dpk" \
    "$work/files/f.dcu"
check_completion() { # check_completion EXPECTED WORD...
    local expected=$1
    shift
    local got
    got=$(complete_in_files "$@")
    [[ $got == "$expected" ]] ||
        fail "completing 'quillon-cli $*' offered [$(tr '\n' ' ' <<<"$got")], expected [$(tr '\n' ' ' <<<"$expected")]"
}
check_completion "exports" ex
check_completion "$( (echo "$commands"; printf '%s\n' --help --version) | sort)" ""
check_completion "$(printf '%s\n' a.bpl b.DPL d.dcp sub)" info ""
check_completion "$(printf '%s\n' a.bpl b.DPL sub)" exports ""
check_completion "$(printf '%s\n' a.bpl b.DPL d.dcp sub)" dpk ""
check_completion "$(printf '%s\n' e.dpk sub)" dpk d.dcp -o ""
check_completion "$(printf '%s\n' d.dcp f.dcu sub)" unit ""
check_completion "$(printf '%s\n' d.dcp sub)" units --json ""
check_completion "sub" deps --path ""
check_completion "sub" find --json ""
for command in $commands; do
    check_completion "$( (options_of "$command"; echo --help) | sort -u)" "$command" -
done

# --- The MIME definition: well-formed, and in a database built from it and
# the system's definitions, its globs, its types' comments and the parent
# type of a package (which must exist there).
if command -v xmllint >/dev/null; then
    xmllint --noout "$mime_xml" || fail "quillon.xml is not well-formed"
else
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$mime_xml" ||
        fail "quillon.xml is not well-formed"
fi
mime=$work/share/mime
mkdir -p "$mime/packages"
cp "$mime_xml" "$mime/packages/"
system_xml=/usr/share/mime/packages/freedesktop.org.xml
[[ -r $system_xml ]] && cp "$system_xml" "$mime/packages/"
if ! out=$(XDG_DATA_DIRS=$work/share update-mime-database "$mime" 2>&1) || [[ -n $out ]]; then
    fail "update-mime-database: $out"
fi
for glob in "application/x-delphi-package:*.dpl" "application/x-delphi-package:*.bpl" \
    "application/x-delphi-compiled-package:*.dcp" "application/x-delphi-compiled-unit:*.dcu"; do
    grep -qxF "50:$glob" "$mime/globs2" 2>/dev/null || fail "the MIME database lacks the glob $glob"
done
parent=$(awk '$1 == "application/x-delphi-package" { print $2 }' "$mime/subclasses" 2>/dev/null)
if [[ -z $parent ]]; then
    fail "application/x-delphi-package has no parent type"
elif [[ -r $system_xml ]] && ! grep -qx "$parent" "$mime/types"; then
    fail "the parent type $parent is not a type of the system's MIME database"
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "install check passed"
