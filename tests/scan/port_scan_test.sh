#!/bin/bash
# A service scan (Debian's nmap -sV, which sends every probe it knows: TLS, SSH, SMB, RDP, HTTP,
# blank lines and more) against the answer port of a waiting riverlink-modem, then of a waiting
# riverlink in a real window (Xvfb): nothing rings, the wait goes on unchanged, and then the
# friend's call with the wait's call code comes. All on loopback.
#   port_scan_test.sh RIVERLINK RIVERLINK-MODEM
set -u
PROGRAM=$1 MODEM=$2
HERE=$(cd "$(dirname "$0")" && pwd)
command -v nmap >/dev/null || { echo "SKIP: nmap is not installed"; exit 77; }
if [ -z "${RIVERLINK_UNDER_XVFB:-}" ]; then
  RIVERLINK_UNDER_XVFB=1 exec "$HERE/../support/own_display.sh" -s "-screen 0 1024x768x24" "$0" "$@"
fi
source "$HERE/../../bench/opening_pictures.sh"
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
# A port below those the system gives outgoing connections, which nmap's and other tests'
# connections could otherwise take before the modem listens on it.
free_port() {
  python3 - <<'END'
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
while True:
    port = random.randint(10000, low - 1)
    s = socket.socket(socket.AF_INET6)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    try:
        s.bind(("::", port))
        print(port)
        break
    except OSError:
        pass
    finally:
        s.close()
END
}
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
# The service scan, as thorough as nmap goes.
scan() { nmap -sV --version-all -Pn -n -p "$1" 127.0.0.1 >"$DIR/nmap.out" 2>&1; }
code_in() { sed -n 's|.*:'"$2"'/\([A-Z0-9]\{6\}\).*|\1|p' "$1" | tail -n 1; }

start_modem FRIEND --port "$(free_port)"

CASE="riverlink-modem"
PORT=$(free_port)
start_modem PLAYER --port "$PORT"
check "ATS0=1 waits" "$CHAT" "$PLAYER" 2 'ATS0=1\r' 'OK'
"$CHAT" "$PLAYER" 2 'ATI8\r' 'OK\r\n' >"$DIR/before.out"
CODE=$(code_in "$DIR/before.out" "$PORT")
check "ATI8 tells the address with a call code" test -n "$CODE"
check "nmap -sV scans the port" scan "$PORT"
check "nothing rang during the scan" bash -c "! '$CHAT' '$PLAYER' 1 '' 'RING|CONNECT'"
"$CHAT" "$PLAYER" 2 'ATI8\r' 'OK\r\n' >"$DIR/after.out"
check "the wait goes on as it was" cmp "$DIR/before.out" "$DIR/after.out"
check "the friend's call comes" "$CHAT" "$FRIEND" 15 "ATD127.0.0.1:$PORT/$CODE\\r" 'CONNECT'
check "and rings the waiting modem" "$CHAT" "$PLAYER" 5 '' '(?s)RING.*CONNECT'
"$CHAT" "$FRIEND" 3 '~~~+++~~~ATH0\r' 'OK' >/dev/null

CASE="riverlink"
PORT=$(free_port)
mkdir -p "$DIR/game"
"$PROGRAM" --dir "$DIR/game" --scale 1 --mute --no-port-mapping --com1 "modem:$PORT" \
  >"$DIR/game.log" 2>&1 &
GAME=$!
PIDS+=($GAME)
window_to_menu
xdotool key 2 sleep 0.3 key 1  # WAIT on port 1
for i in $(seq 100); do
  CODE=$(code_in "$DIR/game.log" "$PORT")
  [ -n "$CODE" ] && break
  sleep 0.1
done
check "WAIT tells the address with a call code" test -n "$CODE"
# shot NAME: the program's own picture of its screen (F12), kept as NAME.png.
shot() {
  rm -f "$DIR"/game/*.png
  xdotool key F12
  for i in $(seq 50); do
    ls "$DIR"/game/*.png >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.3
  cp "$(ls -t "$DIR"/game/*.png | head -n 1)" "$DIR/$1.png"
}
sleep 1
shot before
check "nmap -sV scans the port" scan "$PORT"
shot after
check "the WAIT screen is unchanged" cmp "$DIR/before.png" "$DIR/after.png"
check "the program still runs" kill -0 "$GAME"
check "the friend's call comes" "$CHAT" "$FRIEND" 15 "ATD127.0.0.1:$PORT/$CODE\\r" 'CONNECT'
"$CHAT" "$FRIEND" 1 '\r' '' >/dev/null  # the line end a Riverlink peer sends at once
sleep 2
shot called
check "and the game goes on to the choice of pieces" bash -c "! cmp -s '$DIR/before.png' '$DIR/called.png'"
xdotool key 1
sleep 2
xdotool key F10

[ "$FAILURES" = 0 ] && echo "all passed" || echo "$FAILURES failed"
[ "$FAILURES" = 0 ]
