#!/usr/bin/env bash
# bench/measure_web_page.sh [BUILD_DIR]: the page's measures in Debian's chromium, inside a
# network namespace of its own with only loopback. Needs the page built (RIVERLINK_WEB_PAGE=ON)
# and the npm packages of tests/web installed (npm ci there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
exec unshare -rn sh -c 'ip link set lo up && exec node "$0" "$1"' \
  "$root/bench/measure_web_page.js" "$build/share/riverlink/web"
