#!/bin/bash
# riverlink itself behind the bed's home router, in a real window (Xvfb) typed into with
# xdotool: WAIT opens the port on the router, a friend's call from the internet side comes and
# the mapping goes; cancel, F9 and the end of the program (F10) close it too. With a directory
# argument it also keeps the screenshot (F12) of each kind of WAIT screen there: the port opened,
# no router, the provider's NAT in the way, the IPv6 address given in its place, and a DIAL that
# was refused.
#   riverlink_wait_test.sh RIVERLINK RIVERLINK-MODEM STUN-RESPONDER [SCREENSHOT-DIR]
# Needs root for its network namespaces; without it the test is skipped (exit 77).
set -u
PROGRAM=$1 MODEM=$2 STUN=$3 SHOTS=${4:-}
HERE=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the router test bed needs root for its network namespaces"
  exit 77
fi
source "$HERE/router_bed.sh"
source "$HERE/../support/program_screen.sh"
source "$HERE/../support/own_display.sh"
CHAT="$HERE/modem_chat.pl"
trap 'own_display_stop; bed_teardown' EXIT
trap 'exit 143' TERM INT HUP  # a test stopped from outside still removes its namespaces
# The X server runs in the player's network, where the game and xdotool reach it by its socket
# there: a socket file in /tmp/.X11-unix, which a game in a namespace would otherwise need, may
# be taken over by another X server starting on the machine.
OWN_DISPLAY_IN=(ip netns exec "$PLAYER")
# An xdotool that cannot get through to the server fails in time rather than hanging the test.
XDOTOOL=$(command -v xdotool)
xdotool() { timeout 30 ip netns exec "$PLAYER" "$XDOTOOL" "$@"; }
FAILURES=0
CASE=
check() {
  local what=$1
  shift
  if "$@" >"$BED_DIR/check.out" 2>&1; then
    echo "ok - $CASE: $what"
    grep -h '^\[ RETRY \]' "$BED_DIR/check.out"  # a check that passed on a retry says so
  else
    echo "not ok - $CASE: $what"
    sed 's/^/    /' "$BED_DIR/check.out" | tail -15
    FAILURES=$((FAILURES + 1))
  fi
}
rule_within() { bed_mapped_within "$1"; }        # rule_within SECONDS: WAIT's mapping is there
no_rule_within() { bed_unmapped_within "$1"; }  # no_rule_within SECONDS: and gone

# start_game: riverlink in the player's network, past the opening pictures to the title.
start_game() {
  mkdir -p "$BED_DIR/game"
  ip netns exec "$PLAYER" "$PROGRAM" --dir "$BED_DIR/game" --scale 1 --mute \
    >"$BED_DIR/game.log" 2>&1 &
  GAME=$!
  BED_PIDS+=($GAME)
  SCREEN_LOG=$BED_DIR/game.log SCREEN_SHOT=$BED_DIR/screen.png
  XDOTOOL_SEARCH=(ip netns exec "$PLAYER" "$XDOTOOL")
  if ! window_to_menu; then
    echo "not ok - $CASE: the game's window never showed; the game printed:"
    sed 's/^/    /' "$BED_DIR/game.log"
    FAILURES=$((FAILURES + 1))
    return 1
  fi
}
wait_menu() { xdotool key 2 sleep 0.3 key 1; }  # WAIT on port 1
# waits_told: the game has told its standard error the address to give, within 20 s.
waits_told() {
  local deadline=$((SECONDS + 20))
  until grep -q 'waiting for a call: ' "$BED_DIR/game.log"; do
    [ $SECONDS -lt $deadline ] || { cat "$BED_DIR/game.log"; return 1; }
    sleep 0.1
  done
}
# to_game: from the choice of pieces, once it shows, to the game screen; false if either does
# not show within 20 s.
to_game() {
  screen_until 20 shows_piece_choice || return 1
  xdotool key 1
  screen_until 20 shows_game
}
ended_within() {  # ended_within SECONDS: the game's program has ended
  local i
  for i in $(seq $(($1 * 5))); do
    kill -0 "$GAME" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}
# key_ends_game KEY: KEY ends the game's program within 5 s. A key the window never took (its
# window being made anew as the screen changes mode on a busy machine) is given once more, and
# the retry said, so that a lost key shows in the log.
key_ends_game() {
  local attempt
  for attempt in 1 2; do
    xdotool key "$1"
    ended_within 5 && return 0
    echo "[ RETRY ] $CASE: $1 did not end the program within 5 s; given again" >&2
  done
  ended_within 5
}
# shot NAME: the screen once it has settled kept as NAME.png in the screenshot folder, if there
# is one.
shot() {
  [ -n "$SHOTS" ] || return 0
  screen_settled "$SHOTS/$1.png"
}

bed_setup "$STUN" || { echo "FAIL: cannot set up the namespaces"; exit 1; }
own_display_start -s "-screen 0 1024x768x24" || { echo "FAIL: no X server"; exit 1; }
start_modem FRIEND "$INTERNET" --no-port-mapping || exit 1

CASE="the friend's call"
bed_router_start yes yes || exit 1
start_game
wait_menu
check "WAIT opens the port on the router" rule_within 20
shot wait-port-opened
# The call code of the wait, as the game tells its standard error with the address to give.
CODE=$(sed -n 's|.*waiting for a call: .*:2400/\([A-Z0-9]\{6\}\).*|\1|p' "$BED_DIR/game.log" |
  tail -n 1)
check "the game told the address with the wait's call code" test -n "$CODE"
check "a call without the code gets no answer" \
  "$CHAT" "$FRIEND" 10 "ATD$ROUTER_OUTSIDE:2400\\r" 'NO ANSWER'
check "the friend's call from the internet comes" \
  "$CHAT" "$FRIEND" 10 "ATD$ROUTER_OUTSIDE:2400/$CODE\\r" 'CONNECT'
"$CHAT" "$FRIEND" 0 '\r' '' >/dev/null  # the line end a Riverlink peer sends at once
check "the mapping is gone after the answer" no_rule_within 10
check "the piece set chosen, the game screen comes" to_game
check "F10 ends the program" key_ends_game F10
"$CHAT" "$FRIEND" 3 '~~~+++~~~ATH0\r' 'OK' >/dev/null

CASE="cancel, F9 and F10"
start_game
wait_menu
check "WAIT opens the port" rule_within 20
xdotool key c
check "cancel closes it" no_rule_within 10
wait_menu
check "WAIT opens it again" rule_within 20
xdotool key 3  # PLAY while waiting, then the piece set
check "PLAY while waiting comes to the game screen" to_game
xdotool key F9  # back to the title: the hang-up sequence ends the wait
check "F9 closes it" no_rule_within 10
check "and the title leads to the menu again" keys_to_menu
wait_menu
check "WAIT opens it once more" rule_within 20
xdotool key 3
check "PLAY comes to the game screen again" to_game
check "F10 ends the program" key_ends_game F10
check "and the port is closed" no_rule_within 0

CASE="no router"
bed_router_stop
start_game
wait_menu
check "WAIT tells the address to give" waits_told
shot wait-no-router
xdotool key c sleep 0.5 key 1 sleep 0.3 key 1 sleep 0.3 type "$INTERNET_ADDRESS:2400"
xdotool key Return  # DIAL the friend's modem, which is not waiting: refused
check "the refused DIAL settles" screen_settled "$BED_DIR/dial-refused.png"
[ -z "$SHOTS" ] || cp "$BED_DIR/dial-refused.png" "$SHOTS/dial-refused.png"
xdotool key c sleep 0.5 key 4
check "EXIT ends the program" ended_within 5

CASE="the provider's NAT"
# The router's outside address becomes a shared one, as behind a provider's own NAT.
in_router ip addr flush dev "${BED}c"
in_internet ip addr flush dev "${BED}d"
ROUTER_OUTSIDE=100.64.0.1 INTERNET_ADDRESS=100.64.0.2
in_router ip addr add "$ROUTER_OUTSIDE/24" dev "${BED}c"
in_internet ip addr add "$INTERNET_ADDRESS/24" dev "${BED}d"
ip netns exec "$INTERNET" "$STUN" "$INTERNET_ADDRESS" 3478 >/dev/null 2>&1 &
BED_PIDS+=($!)
bed_router_start yes yes || exit 1
start_game
wait_menu
check "WAIT opens the port" rule_within 20
shot wait-provider-nat
xdotool key c sleep 0.5 key 4
check "EXIT ends the program" ended_within 5

CASE="IPv6 in the place of the provider's NAT"
bed_router_stop
bed_ipv6_setup || exit 1
bed_router_start yes yes || exit 1
start_game
wait_menu
check "WAIT opens the router's IPv6 firewall" bed_pinhole_within 20
shot wait-ipv6
# The IPv6 address in the place of IPv4, with the wait's code, as the game tells it.
CODE=$(sed -n "s|.*waiting for a call: Give your friend \[$PLAYER_ADDRESS6\]:2400/\([A-Z0-9]\{6\}\) over IPv6.*|\1|p" \
  "$BED_DIR/game.log" | tail -n 1)
check "the game gives the IPv6 address with the wait's code" test -n "$CODE"
check "the friend's call over IPv6 comes" \
  "$CHAT" "$FRIEND" 10 "ATD[$PLAYER_ADDRESS6]:2400/$CODE\\r" 'CONNECT'
"$CHAT" "$FRIEND" 0 '\r' '' >/dev/null
check "the pinhole is gone after the answer" bed_no_pinhole_within 10
check "the piece set chosen, the game screen comes" to_game
xdotool key F9
"$CHAT" "$FRIEND" 3 '~~~+++~~~ATH0\r' 'OK' >/dev/null
check "F9 and the title lead to the menu again" keys_to_menu
wait_menu
check "WAIT opens it again" bed_pinhole_within 20
xdotool key c
check "cancel closes it" bed_no_pinhole_within 10
wait_menu
check "and WAIT once more" bed_pinhole_within 20
xdotool key c sleep 0.5 key 4
check "EXIT ends the program" ended_within 5
check "and closes it" bed_no_pinhole_within 0

[ "$FAILURES" = 0 ] && echo "all passed" || echo "$FAILURES failed"
[ "$FAILURES" = 0 ]
