# Sourced by ./play and ./test: installs missing Debian packages and builds into a folder.
# shellcheck shell=bash

riverlink_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# riverlink_install_packages LIST...: installs the packages named in scripts/packages-LIST.
riverlink_install_packages() {
  local wanted=() missing=() list
  for list in "$@"; do
    mapfile -t -O "${#wanted[@]}" wanted < <(grep -v '^#' "$riverlink_root/scripts/packages-$list" | grep -v '^$')
  done
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "riverlink needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the machine (a second ./test, say) holds dpkg's lock for a while: waited for.
  local apt=(apt-get -o DPkg::Lock::Timeout=1800 -q)
  "${apt[@]}" install -y "${missing[@]}" >&2 || { "${apt[@]}" update >&2 && "${apt[@]}" install -y "${missing[@]}" >&2; }
}

# riverlink_configure DIR [cmake options...]: configures DIR (under the source folder, or an
# absolute path) with the options given, again whenever they or CC and CXX differ from those of
# its last configuration; says nothing when they are the same.
riverlink_configure() {
  local dir=$1
  [[ $dir = /* ]] || dir=$riverlink_root/$dir
  shift
  local options stamp=$dir/riverlink-configured-with
  options=$(printf '%q ' "CC=${CC:-}" "CXX=${CXX:-}" "$@")
  [ -f "$dir/build.ninja" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$options" ] && return 0
  local fresh=()
  # Starts from an empty cache, so an option left out now is not kept from before.
  [ -f "$dir/CMakeCache.txt" ] && fresh=(--fresh)
  rm -f "$stamp"
  cmake "${fresh[@]}" -S "$riverlink_root" -B "$dir" -G Ninja "$@" >&2 || return 1
  printf '%s' "$options" >"$stamp"
}

# riverlink_build DIR [cmake options...]: configures DIR as riverlink_configure does, then
# rebuilds only what changed. A build shows its progress; one with nothing to do says nothing.
riverlink_build() {
  riverlink_configure "$@" || return 1
  local dir=$1
  [[ $dir = /* ]] || dir=$riverlink_root/$dir
  cmake --build "$dir" 2>&1 | { grep -vxF 'ninja: no work to do.' || true; } >&2
  return "${PIPESTATUS[0]}"
}

# What ./play builds into build/: the three programs and their assets, nothing of the tests. The
# unity build compiles each library's sources as a few files, which makes a first build about
# twice as fast; the source files are kept fit for it by the sanitizer build of ./test.
riverlink_play_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVERLINK_TESTS=OFF
  -DRIVERLINK_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON)
# What ./test and bench/run-all build into build-test/: everything, the browser page too.
riverlink_test_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVERLINK_TESTS=ON
  -DRIVERLINK_BENCHMARKS=ON -DRIVERLINK_WEB_PAGE=ON)
