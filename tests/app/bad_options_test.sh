#!/usr/bin/env bash
# bad_options_test.sh PROGRAM: riverlink refuses a command line it cannot use with exit status 2
# and one line on standard error that names the fault and points to --help, printing nothing on
# standard output and opening no window.
set -uo pipefail
program=${1:?usage: bad_options_test.sh PROGRAM}
failures=0

# expect "ARGUMENTS..." "LINE" [NAME=VALUE]: the refusal of those arguments, with that variable.
expect() {
  local line=$2 out err status
  read -r -a arguments <<<"$1"
  out=$(mktemp) err=$(mktemp)
  env DISPLAY= WAYLAND_DISPLAY= ${3:+"$3"} "$program" "${arguments[@]}" >"$out" 2>"$err"
  status=$?
  if [ $status -ne 2 ] || [ -s "$out" ] || [ "$(cat "$err")" != "$line" ]; then
    echo "riverlink $1: exit status $status, want 2" >&2
    echo "  standard error: $(cat "$err")" >&2
    echo "  want:           $line" >&2
    [ -s "$out" ] && echo "  and on standard output: $(cat "$out")" >&2
    failures=$((failures + 1))
  fi
  rm -f "$out" "$err"
}

expect "--frobnicate" "riverlink: unknown option '--frobnicate' (see riverlink --help)"
expect "--scale 1 extra" "riverlink: unknown option 'extra' (see riverlink --help)"
expect "--scale x" "riverlink: bad --scale 'x': give a whole number from 1 to 16 (see riverlink --help)"
expect "--dir" "riverlink: option --dir needs a folder (see riverlink --help)"
expect "" "riverlink: RIVERLINK_TEST_TIME_DIVISOR is for tests and must be a whole number from 2 to 1000, not 'fast' (see riverlink --help)" \
  RIVERLINK_TEST_TIME_DIVISOR=fast
[ $failures -eq 0 ]
