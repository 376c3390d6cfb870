#!/usr/bin/env bash
# test_times_test.sh RIVERLINK_MODEM: riverlink-modem run with RIVERLINK_TEST_TIME_DIVISOR says
# on standard error that its call times are shortened, before it serves its terminal; without
# the variable it says nothing of the kind; with a value it cannot use it refuses to start.
set -uo pipefail
program=${1:?usage: test_times_test.sh RIVERLINK_MODEM}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0

# started [NAME=VALUE]: runs the modem until it names its terminal; its standard error is in
# $folder/err.
started() {
  : >"$folder/out"
  env ${1:+"$1"} "$program" --no-port-mapping >"$folder/out" 2>"$folder/err" &
  local pid=$! tries=0
  until [ -s "$folder/out" ] || [ $tries -ge 200 ] || ! kill -0 $pid 2>/dev/null; do
    sleep 0.05
    tries=$((tries + 1))
  done
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  [ -s "$folder/out" ] || { echo "the modem never named its terminal${1:+ with $1}" >&2; return 1; }
}

announcement="riverlink-modem: RIVERLINK_TEST_TIME_DIVISOR=4: for tests, the built-in modem's call times are 4 times shorter than a user's"
if started RIVERLINK_TEST_TIME_DIVISOR=4 && ! grep -qxF "$announcement" "$folder/err"; then
  echo "no announcement of the short times; standard error: $(cat "$folder/err")" >&2
  failures=$((failures + 1))
fi
if started && grep -q TIME_DIVISOR "$folder/err"; then
  echo "short times announced without the variable: $(cat "$folder/err")" >&2
  failures=$((failures + 1))
fi
RIVERLINK_TEST_TIME_DIVISOR=1 "$program" --no-port-mapping >"$folder/out" 2>"$folder/err"
status=$?
if [ $status -ne 2 ] || [ -s "$folder/out" ] || ! grep -q "RIVERLINK_TEST_TIME_DIVISOR is for tests" "$folder/err"; then
  echo "a divisor of 1: exit status $status, want 2; standard error: $(cat "$folder/err")" >&2
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
