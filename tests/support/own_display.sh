#!/bin/bash
# Runs a command on a virtual X server of its own:
#   own_display.sh [-s "XVFB ARGUMENTS"] COMMAND [ARGUMENTS...]
# Xvfb picks a free display number itself (-displayfd): it takes the first number whose socket
# in the abstract namespace of its network it can bind, which no other server can then take, so
# no other program on the machine, a second copy of these tests included, is given the same
# display. A cookie of its own keeps other clients off it. The server ends with the command, and
# with this script however it ends. The command's exit status is this script's.
#
# Sourced, it gives own_display_start and own_display_stop instead, for a script that starts its
# server later, or in a network namespace of its own (OWN_DISPLAY_IN=(ip netns exec NAME)).
# While it looks for a free number, -displayfd replaces and removes the socket files in
# /tmp/.X11-unix of servers that already run: clients in the server's own network never use
# them, but a client in another network namespace can reach a server only by its file, so such a
# client's server is started in the client's own namespace.

# own_display_start [-s "XVFB ARGUMENTS"]: the server started, DISPLAY and XAUTHORITY exported.
own_display_start() {
  local server_arguments="-screen 0 1024x768x24" tool cookie number
  if [ "${1:-}" = -s ]; then
    server_arguments=$2
    shift 2
  fi
  for tool in Xvfb xauth setpriv; do
    command -v "$tool" >/dev/null || { echo "own_display: $tool is missing" >&2; return 1; }
  done
  OWN_DISPLAY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/riverlink-display.XXXXXX") || return 1
  export XAUTHORITY=$OWN_DISPLAY_DIR/authority
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in the file whatever display it is written for; the clients
  # look for the display's own, added once the number is known.
  xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || return 1
  mkfifo "$OWN_DISPLAY_DIR/display" || return 1
  # The server is killed if this shell is (a test's time running out), so it never outlives it.
  # -noreset: by default the server starts afresh whenever its last client leaves, and refuses
  # connections meanwhile; a test that closes one window and at once opens the next would then
  # find no display.
  # Servers that start at the same moment in networks of their own all take display 0 there, and
  # so share the file a server compiles its keyboard map into, which is named after the display:
  # one of them may find it gone and fail to start. Such a start is tried again, and says so.
  local attempt
  for attempt in 1 2 3; do
    # shellcheck disable=SC2086  # the server's arguments are words
    "${OWN_DISPLAY_IN[@]}" setpriv --pdeathsig KILL Xvfb -displayfd 3 -nolisten tcp -noreset \
      -auth "$XAUTHORITY" $server_arguments 3>"$OWN_DISPLAY_DIR/display" \
      2>"$OWN_DISPLAY_DIR/server.log" &
    OWN_DISPLAY_SERVER=$!
    # The number comes once the server takes connections; nothing, if it could not start.
    IFS= read -r -t 60 number <"$OWN_DISPLAY_DIR/display" && [ -n "$number" ] && break
    kill "$OWN_DISPLAY_SERVER" 2>/dev/null
    wait "$OWN_DISPLAY_SERVER" 2>/dev/null
    OWN_DISPLAY_SERVER=
    if [ "$attempt" = 3 ]; then
      echo "own_display: Xvfb gave no display number; it said:" >&2
      sed 's/^/  /' "$OWN_DISPLAY_DIR/server.log" >&2
      return 1
    fi
    echo "[ RETRY ] own_display: Xvfb gave no display number, started again; it said:" >&2
    sed 's/^/  /' "$OWN_DISPLAY_DIR/server.log" >&2
  done
  xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || return 1
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

# own_display_stop: the server ended (if it still runs), its files removed.
own_display_stop() {
  if [ -n "${OWN_DISPLAY_SERVER:-}" ]; then
    if ! kill -0 "$OWN_DISPLAY_SERVER" 2>/dev/null; then
      echo "own_display: the X server of display $DISPLAY had ended before; it said:" >&2
      sed 's/^/  /' "$OWN_DISPLAY_DIR/server.log" >&2
    fi
    kill "$OWN_DISPLAY_SERVER" 2>/dev/null
    wait "$OWN_DISPLAY_SERVER" 2>/dev/null
    OWN_DISPLAY_SERVER=
  fi
  [ -z "${OWN_DISPLAY_DIR:-}" ] || rm -rf "$OWN_DISPLAY_DIR"
  OWN_DISPLAY_DIR=
}

[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

set -u
OWN_DISPLAY_IN=()
arguments=()
if [ "${1:-}" = -s ]; then
  arguments=(-s "$2")
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-s XVFB-ARGUMENTS] COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
trap own_display_stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
own_display_start "${arguments[@]}" || exit 1
"$@"
