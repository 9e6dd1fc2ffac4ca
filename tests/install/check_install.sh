#!/bin/bash
# Installs the build into a private folder (DESTDIR, prefix /usr) and checks what a user's
# desktop and the program rely on: the programs run, their data sits under share/trovela,
# the desktop entry, icons, metainfo and MIME type are where the desktop looks and valid.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$root.log" 2>&1 || { cat "$root.log"; exit 1; }
rm -f "$root.log"
fail=0
for file in bin/trovela bin/trovela-midi share/trovela/Trovela.ini share/trovela/help/index.html \
            share/trovela/songs/au-clair-de-la-lune.kar \
            share/applications/org.trovela.Trovela.desktop \
            share/metainfo/org.trovela.Trovela.metainfo.xml \
            share/mime/packages/trovela-karaoke.xml \
            share/icons/hicolor/scalable/apps/org.trovela.Trovela.svg \
            share/icons/hicolor/16x16/apps/org.trovela.Trovela.png \
            share/icons/hicolor/256x256/apps/org.trovela.Trovela.png \
            share/doc/trovela/copyright; do
    if [ ! -s "$root/usr/$file" ]; then
        echo "missing: /usr/$file"
        fail=1
    fi
done
# Each PNG is the size its folder names.
for png in "$root"/usr/share/icons/hicolor/*x*/apps/org.trovela.Trovela.png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    w=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    h=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    if [ "${w}x${h}" != "$size" ]; then
        echo "$png is ${w}x${h}"
        fail=1
    fi
done
desktop-file-validate "$root/usr/share/applications/org.trovela.Trovela.desktop" || fail=1
appstreamcli validate --no-net "$root/usr/share/metainfo/org.trovela.Trovela.metainfo.xml" || fail=1
grep -q "GPL-3.0-or-later" "$root/usr/share/metainfo/org.trovela.Trovela.metainfo.xml" || fail=1
"$root/usr/bin/trovela" --version > /dev/null || { echo "trovela --version failed"; fail=1; }
"$root/usr/bin/trovela-midi" --help > /dev/null 2>&1 || { echo "trovela-midi --help failed"; fail=1; }
exit $fail
