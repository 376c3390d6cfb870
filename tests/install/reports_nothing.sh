#!/usr/bin/env bash
# reports_nothing.sh [--success LINE] COMMAND...: passes when a checker exits 0 and prints
# nothing but, at most, its own success line.
set -uo pipefail
success=""
if [ "${1:-}" = "--success" ]; then
  success=$2
  shift 2
fi
output=$("$@" 2>&1)
status=$?
report=$(printf '%s\n' "$output" | grep -vxF -e "$success" | grep -v '^$')
if [ $status -ne 0 ] || [ -n "$report" ]; then
  printf '%s\n' "$output"
  echo "$1 reported the above (exit status $status)" >&2
  exit 1
fi
