#!/usr/bin/env bash
# setup_configure_test.sh: the set-up scripts' configuration of a build folder follows the options
# it is given. The same options again leave the folder alone without a word; changed options, a
# dropped option and another compiler each configure it afresh, so every one of them takes effect.
set -euo pipefail
source "$(dirname "$0")/../../scripts/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/build
base=(-DRIVERLINK_TESTS=OFF -DRIVERLINK_BENCHMARKS=OFF)

cached() {  # the value of a cache entry
  sed -n "s/^$1:[A-Z]*=//p" "$dir/CMakeCache.txt"
}
fail() {
  echo "$1" >&2
  exit 1
}

riverlink_configure "$dir" "${base[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  2>/dev/null
[ "$(cached CMAKE_UNITY_BUILD)" = ON ] || fail "the first configuration did not take the options"

said=$(riverlink_configure "$dir" "${base[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_UNITY_BUILD=ON 2>&1)
[ -z "$said" ] || fail "the same options configured again: $said"

riverlink_configure "$dir" "${base[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON 2>/dev/null
[ "$(cached CMAKE_BUILD_TYPE)" = Debug ] || fail "a changed option did not take effect"

riverlink_configure "$dir" "${base[@]}" -DCMAKE_BUILD_TYPE=Debug 2>/dev/null
[ -z "$(cached CMAKE_UNITY_BUILD)" ] || fail "a dropped option was kept from before"

CXX=clang++ riverlink_configure "$dir" "${base[@]}" -DCMAKE_BUILD_TYPE=Debug 2>/dev/null
[[ $(cached CMAKE_CXX_COMPILER) = *clang++* ]] || fail "another compiler did not take effect"
echo "configured afresh on each change, and left alone when nothing changed"
