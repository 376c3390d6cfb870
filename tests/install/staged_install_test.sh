#!/usr/bin/env bash
# staged_install_test.sh BUILD_DIR: `cmake --install` into a staging folder (DESTDIR) under a
# prefix of its own puts every file below that prefix, and the installed riverlink-fen works
# there, started from another folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/riverlink-staged
DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >/dev/null

root="$work/stage$prefix"
for file in games/riverlink games/riverlink-fen games/riverlink-modem share/riverlink/A5.pic \
  share/applications/io.github.riverlink.riverlink.desktop \
  share/metainfo/io.github.riverlink.riverlink.metainfo.xml \
  share/icons/hicolor/16x16/apps/io.github.riverlink.riverlink.png \
  share/icons/hicolor/256x256/apps/io.github.riverlink.riverlink.png \
  share/man/man6/riverlink.6.gz share/man/man1/riverlink-fen.1.gz \
  share/man/man1/riverlink-modem.1.gz share/doc/riverlink/copyright \
  share/doc/riverlink/changelog.gz; do
  [ -f "$root/$file" ] || { echo "missing: $prefix/$file" >&2; exit 1; }
done
# A build that made the browser page installs it whole, for the listener to serve.
if [ -f "$build/share/riverlink/web/index.html" ]; then
  for file in index.html index.html.gz riverlink.js riverlink.js.gz riverlink.wasm \
    riverlink.wasm.gz riverlink.data riverlink.data.gz; do
    [ -f "$root/share/riverlink/web/$file" ] || { echo "missing: the page's $file" >&2; exit 1; }
  done
fi
stray=$(find "$work/stage" -type f ! -path "$root/*")
[ -z "$stray" ] || { echo "installed outside the prefix: $stray" >&2; exit 1; }

mkdir "$work/elsewhere" "$work/slots"
cd "$work/elsewhere"
start="rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1"
"$root/games/riverlink-fen" --write 1 --dir "$work/slots" "$start"
[ "$("$root/games/riverlink-fen" "$work/slots/CC1.SAV")" = "$start" ]
"$root/games/riverlink" --version >/dev/null
echo "installed under $prefix: $(find "$root" -type f | wc -l) files"
