#!/usr/bin/env bash
# How long a new user waits for the game: the first `./play --version` in a fresh clone, on two
# cores (taskset -c 0,1), with the Debian packages already installed. Clones what is committed in
# REPOSITORY (this repository by default) into a scratch folder, and prints the wall-clock time
# and the CPU time it took.
#
# Run: bench/measure_first_play.sh [REPOSITORY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repository=${1:-$root}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q "$repository" "$work/riverlink"
cd "$work/riverlink"
TIMEFORMAT='%R %U %S'
if ! { time taskset -c 0,1 ./play --version >"$work/version" 2>"$work/log"; } 2>"$work/time"; then
  cat "$work/log" >&2
  echo "measure_first_play: ./play failed" >&2
  exit 1
fi
awk -v version="$(cat "$work/version")" \
  '{ printf "first ./play --version on 2 cores: %.1f s (CPU %.1f s); %s\n", $1, $2 + $3, version }' \
  "$work/time"
