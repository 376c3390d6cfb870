#!/bin/sh
# riverlink-fen on records made to hurt it, each as large as a record may be: 16 MB of "* "
# (8 million empty games), 5 million ";" comments in one game, 3.3 million empty tags. For each,
# its peak resident memory and time, listing the record and taking its first game, read from
# /usr/bin/time; the aim is under 64 MB and 2 s each, whatever the file holds.
#
# Run: bench/measure_hostile_records.sh RIVERLINK_FEN
set -eu

fen=${1:?usage: measure_hostile_records.sh RIVERLINK_FEN}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

yes '* ' | tr -d '\n' | head -c 16777216 >"$dir/games.pgn" || true
yes ';' | head -n 5000000 >"$dir/comments.pgn" || true
yes '[a""]' | head -n 3300000 | tr -d '\n' >"$dir/tags.pgn" || true

# measure NAME WHAT ARGUMENTS...: one line "NAME, WHAT: PEAK MB, SECONDS s, exit STATUS".
measure() {
  name=$1 what=$2
  shift 2
  status=0
  /usr/bin/time -f '%M %e' -o "$dir/time" "$fen" "$@" >/dev/null 2>"$dir/err" || status=$?
  read -r kb seconds <"$dir/time"
  echo "$name, $what: $(awk "BEGIN { printf \"%.1f\", $kb / 1024 }") MB, $seconds s, exit $status"
}

for name in games comments tags; do
  measure "$name" "listed" "$dir/$name.pgn"
  measure "$name" "game 1" "$dir/$name.pgn" --game 1
done
