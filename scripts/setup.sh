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
  apt-get install -y -q "${missing[@]}" >&2 || { apt-get update -q >&2 && apt-get install -y -q "${missing[@]}" >&2; }
}

# riverlink_build DIR [cmake options...]: configures once, then rebuilds only what changed. A
# build shows its progress; one with nothing to do says nothing.
riverlink_build() {
  local dir=$1
  shift
  if [ ! -f "$riverlink_root/$dir/build.ninja" ]; then
    cmake -S "$riverlink_root" -B "$riverlink_root/$dir" -G Ninja "$@" >&2 || return 1
  fi
  cmake --build "$riverlink_root/$dir" 2>&1 | { grep -vxF 'ninja: no work to do.' || true; } >&2
  return "${PIPESTATUS[0]}"
}
