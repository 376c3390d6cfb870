#!/bin/bash
# A service scan (Debian's nmap -sV, with the probes it knows: TLS, SSH, SMB, RDP, HTTP, blank
# lines and more) against the answer ports of a waiting riverlink-modem and of a waiting
# riverlink in a real window (Xvfb), both at once: nothing rings, the waits go on unchanged, and
# then the friend's call with the wait's call code comes. All on the loopback of a network of
# its own, so that the scan's many connections take no port from other programs and other
# programs' connections none of its own.
#   port_scan_test.sh RIVERLINK RIVERLINK-MODEM
set -u
PROGRAM=$1 MODEM=$2
HERE=$(cd "$(dirname "$0")" && pwd)
command -v nmap >/dev/null || { echo "SKIP: nmap is not installed"; exit 77; }
if [ -z "${RIVERLINK_SCAN_OWN_NETWORK:-}" ]; then
  RIVERLINK_SCAN_OWN_NETWORK=1 exec unshare -rn sh -c 'ip link set lo up && exec "$@"' own_network \
    "$HERE/../support/own_display.sh" -s "-screen 0 1024x768x24" "$0" "$@"
fi
source "$HERE/../support/program_screen.sh"
CHAT="$HERE/../router/modem_chat.pl"
DIR=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT
FAILURES=0
CASE=
check() {
  local what=$1
  shift
  if "$@" >"$DIR/check.out" 2>&1; then echo "ok - $CASE: $what"; else
    echo "not ok - $CASE: $what"
    sed 's/^/    /' "$DIR/check.out" | tail -15
    FAILURES=$((FAILURES + 1))
  fi
}
# The network is this test's alone, so its ports are fixed ones.
MODEM_PORT=2400 GAME_PORT=2401 FRIEND_PORT=2402
# start_modem NAME ARGUMENTS...: riverlink-modem, its terminal's path in $NAME.
start_modem() {
  local name=$1 i
  shift
  "$MODEM" --dir "$DIR" --no-port-mapping "$@" >"$DIR/$name.out" 2>"$DIR/$name.err" &
  PIDS+=($!)
  for i in $(seq 200); do
    [ -s "$DIR/$name.out" ] && break
    sleep 0.1
  done
  eval "$name=$(head -n 1 "$DIR/$name.out")"
}
# nmap's own probes but three: each of these, like the one kept of its kind, is held by the
# modem's gate until the caller's time runs out, while nmap waits 5 s for an answer to it. "\r\r"
# (mydoom) is blank lines as GenericLines' "\r\n\r\n" are; "vp3" and "gkrellm 0.0.0" are a line
# typed and not yet ended, as beast2's "666" is. Every other probe is answered or let go at once.
awk 'BEGIN { keep = 1 }
  /^Probe / { keep = !($2 == "TCP" && ($3 == "mydoom" || $3 == "vp3" || $3 == "gkrellm")) }
  keep' /usr/share/nmap/nmap-service-probes >"$DIR/nmap-service-probes"
# The service scan, as thorough as nmap goes; its ports are scanned side by side.
scan() {
  nmap -sV --version-all --versiondb "$DIR/nmap-service-probes" -Pn -n -p "$1" 127.0.0.1 \
    >"$DIR/nmap.out" 2>&1 || { cat "$DIR/nmap.out"; return 1; }
}
code_in() { sed -n 's|.*:'"$2"'/\([A-Z0-9]\{6\}\).*|\1|p' "$1" | tail -n 1; }
start_modem FRIEND --port "$FRIEND_PORT"

CASE="riverlink-modem"
start_modem PLAYER --port "$MODEM_PORT"
check "ATS0=1 waits" "$CHAT" "$PLAYER" 2 'ATS0=1\r' 'OK'
"$CHAT" "$PLAYER" 2 'ATI8\r' 'OK\r\n' >"$DIR/before.out"
MODEM_CODE=$(code_in "$DIR/before.out" "$MODEM_PORT")
check "ATI8 tells the address with a call code" test -n "$MODEM_CODE"

CASE="riverlink"
mkdir -p "$DIR/game"
"$PROGRAM" --dir "$DIR/game" --scale 1 --mute --no-port-mapping --com1 "modem:$GAME_PORT" \
  >"$DIR/game.log" 2>&1 &
GAME=$!
PIDS+=($GAME)
SCREEN_LOG=$DIR/game.log SCREEN_SHOT=$DIR/screen.png
check "the window shows the main menu" window_to_menu
xdotool key 2 sleep 0.3 key 1  # WAIT on port 1
for i in $(seq 100); do
  GAME_CODE=$(code_in "$DIR/game.log" "$GAME_PORT")
  [ -n "$GAME_CODE" ] && break
  sleep 0.1
done
check "WAIT tells the address with a call code" test -n "$GAME_CODE"
check "the WAIT screen settles" screen_settled "$DIR/before.png"

CASE="both"
check "nmap -sV scans both ports" scan "$MODEM_PORT,$GAME_PORT"

CASE="riverlink-modem"
check "nothing rang during the scan" bash -c "! '$CHAT' '$PLAYER' 1 '' 'RING|CONNECT'"
"$CHAT" "$PLAYER" 2 'ATI8\r' 'OK\r\n' >"$DIR/after.out"
check "the wait goes on as it was" cmp "$DIR/before.out" "$DIR/after.out"
check "the friend's call comes" "$CHAT" "$FRIEND" 15 "ATD127.0.0.1:$MODEM_PORT/$MODEM_CODE\\r" 'CONNECT'
check "and rings the waiting modem" "$CHAT" "$PLAYER" 5 '' '(?s)RING.*CONNECT'
"$CHAT" "$FRIEND" 3 '~~~+++~~~ATH0\r' 'OK' >/dev/null

CASE="riverlink"
screen_shot "$DIR/after.png"
check "the WAIT screen is unchanged" cmp "$DIR/before.png" "$DIR/after.png"
check "the program still runs" kill -0 "$GAME"
check "the friend's call comes" "$CHAT" "$FRIEND" 15 "ATD127.0.0.1:$GAME_PORT/$GAME_CODE\\r" 'CONNECT'
"$CHAT" "$FRIEND" 1 '\r' '' >/dev/null  # the line end a Riverlink peer sends at once
check "and the game goes on to the choice of pieces" screen_until 20 shows_piece_choice
xdotool key 1
check "and to the game" screen_until 20 shows_game
xdotool key F10

[ "$FAILURES" = 0 ] && echo "all passed" || echo "$FAILURES failed"
[ "$FAILURES" = 0 ]
