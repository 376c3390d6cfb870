#!/usr/bin/env bash
# package_lintian_test.sh BUILD_DIR CHANGELOG: the Debian package that `cpack -G DEB` makes from
# the build passes lintian, Debian's own package checker, without an error; and its changelog's
# latest entry is the package's version.
set -euo pipefail
build=$1
changelog=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
debs=("$work"/*.deb)
[ -f "${debs[0]}" ] || { echo "cpack made no .deb" >&2; exit 1; }
deb=${debs[0]}

version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [ "$logged" != "$version" ]; then
  echo "the changelog's latest entry is $logged, the package $version" >&2
  exit 1
fi

# Run as root, lintian says it would rather not be; that is no finding.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
report=$(grep -vxF 'running with root privileges is not recommended!' <<<"$report" || true)
[ -z "$report" ] || printf '%s\n' "$report"
[ $status -eq 0 ] || { echo "lintian found errors in $(basename "$deb") (status $status)" >&2; exit 1; }
echo "lintian: no error in $(basename "$deb")"
