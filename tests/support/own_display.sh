#!/bin/bash
# Runs a command on a virtual X server of its own:
#   own_display.sh [-s "XVFB ARGUMENTS"] COMMAND [ARGUMENTS...]
# Xvfb picks a free display number itself (-displayfd) and holds it by its lock file, so no other
# program on the machine, a second copy of these tests included, can be given the same display;
# a cookie of its own keeps other clients off it. The server ends with the command, and with this
# script however it ends. The command's exit status is this script's.
set -u
server_arguments="-screen 0 1024x768x24"
if [ "${1:-}" = -s ]; then
  server_arguments=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-s XVFB-ARGUMENTS] COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
for tool in Xvfb xauth setpriv; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/riverlink-display.XXXXXX") || exit 1
server=
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export XAUTHORITY=$dir/authority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie in the file whatever display it is written for; the clients look
# for the display's own, added once the number is known.
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || exit 1
mkfifo "$dir/display" || exit 1
# The server is killed if this script is (a test's time running out), so it never outlives it.
# -noreset: by default the server starts afresh whenever its last client leaves, and refuses
# connections meanwhile; a test that closes one window and at once opens the next would then
# find no display.
# shellcheck disable=SC2086  # the server's arguments are words
setpriv --pdeathsig KILL Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" $server_arguments \
  3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The number comes once the server takes connections; nothing, if it could not start.
if ! IFS= read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "$0: Xvfb gave no display number; it said:" >&2
  sed 's/^/  /' "$dir/server.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
"$@"
status=$?
if ! kill -0 "$server" 2>/dev/null; then
  echo "$0: the X server of display :$number ended before the command did; it said:" >&2
  sed 's/^/  /' "$dir/server.log" >&2
fi
exit "$status"
