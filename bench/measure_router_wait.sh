#!/bin/bash
# The built-in modem waiting behind a home router (miniupnpd in the router test bed's network
# namespaces): the time from ATS0=1 to the address to give the friend, with a router that speaks
# only UPnP and with one that speaks only NAT-PMP (the first wait, and the median of four more, read through
# ATI8, which reports what the menu's rows show), and the CPU riverlink-modem uses while it
# waits with the port opened; given riverlink too, the CPU the game uses on the WAIT screen with
# the port opened (under its own Xvfb). Needs root.
#
# Run: sudo bench/measure_router_wait.sh build/bin/riverlink-modem build/bin/stun_responder \
#        [seconds] [build/bin/riverlink]
set -u
MODEM=${1:?usage: measure_router_wait.sh RIVERLINK-MODEM STUN-RESPONDER [seconds] [RIVERLINK]}
STUN=${2:?usage: measure_router_wait.sh RIVERLINK-MODEM STUN-RESPONDER [seconds] [RIVERLINK]}
seconds=${3:-10}
GAME=${4:-}
if [ -n "$GAME" ] && [ -z "${RIVERLINK_MEASURE_UNDER_XVFB:-}" ]; then
  RIVERLINK_MEASURE_UNDER_XVFB=1 exec "$(dirname "$0")/../tests/support/own_display.sh" -s "-screen 0 1024x768x24" "$0" "$@"
fi
HERE=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || { echo "needs root for its network namespaces" >&2; exit 77; }
source "$HERE/../tests/router/router_bed.sh"
CHAT="$HERE/../tests/router/modem_chat.pl"
trap bed_teardown EXIT
bed_setup "$STUN" || exit 1
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
share() {
  awk -v used="$1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of a core", 100 * used / hz / s }'
}
ms_now() { echo $(($(date +%s%N) / 1000000)); }

# One wait: ms from ATS0=1 to an ATI8 answer that gives the outside address.
one_wait() {
  local start
  start=$(ms_now)
  "$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
  while ! "$CHAT" "$PLAYER_MODEM" 2 'ATI8\r' 'OK\r\n' | grep -q "Give your friend $ROUTER_OUTSIDE"; do
    [ $(($(ms_now) - start)) -lt 10000 ] || { echo timeout; return; }
  done
  echo $(($(ms_now) - start))
  "$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\r' 'OK' >/dev/null
  sleep 0.5  # the mapping removed
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for protocols in "yes no UPnP" "no yes NAT-PMP"; do
  set -- $protocols
  bed_router_start "$1" "$2" || exit 1
  ip netns exec "$PLAYER" "$MODEM" --dir "$BED_DIR" >"$BED_DIR/modem.out" 2>/dev/null &
  pid=$!
  BED_PIDS+=($pid)
  sleep 0.5
  PLAYER_MODEM=$(head -n 1 "$BED_DIR/modem.out")
  times=$(for _ in 1 2 3 4 5; do one_wait; done)
  # The first wait finds the router; later ones ask the router already found.
  first=$(head -n 1 <<<"$times")
  echo "WAIT to the address, $3 router: first $first ms, later $(tail -n +2 <<<"$times" | median) ms (all: $(echo $times))"
  if [ "$3" = NAT-PMP ]; then
    "$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
    sleep 2
    before=$(ticks "$pid")
    sleep "$seconds"
    after=$(ticks "$pid")
    echo "CPU while waiting with the port opened, $seconds s: $(share $((after - before)))"
    "$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\r' 'OK' >/dev/null
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null
  if [ -n "$GAME" ] && [ "$3" = NAT-PMP ]; then
    source "$HERE/opening_pictures.sh"
    mkdir -p "$BED_DIR/game"
    ip netns exec "$PLAYER" "$GAME" --dir "$BED_DIR/game" --scale 1 --mute >/dev/null 2>&1 &
    game=$!
    BED_PIDS+=($game)
    window=$(timeout 20 xdotool search --sync --name '^Riverlink$' | head -n 1)
    xdotool windowfocus "$window"
    sleep 1
    pass_opening_pictures
    xdotool key t
    sleep 1
    xdotool key 2 sleep 0.3 key 1  # WAIT on port 1
    sleep 3                         # the port opened, the address on the screen
    before=$(ticks "$game")
    sleep "$seconds"
    after=$(ticks "$game")
    echo "riverlink on the WAIT screen with the port opened, $seconds s: $(share $((after - before)))"
    kill "$game"
    wait "$game" 2>/dev/null
  fi
  bed_router_stop
done
