#!/bin/bash
# The built-in modem behind a home router, on the real riverlink-modem: the port opened by UPnP
# or NAT-PMP while the modem waits, strangers on the open port, the call from the internet side,
# the mapping gone after the answer, ATS0=0 and SIGTERM, routers that speak one protocol, none,
# or drop every request, and a port that another machine has already taken; and over IPv6, the
# router's firewall opened for the player's global address behind a provider's NAT, or not.
#   router_bed_test.sh RIVERLINK-MODEM STUN-RESPONDER
# Needs root for its network namespaces; without it the test is skipped (exit 77).
set -u
MODEM=$1 STUN=$2
HERE=$(cd "$(dirname "$0")" && pwd)
CHAT="$HERE/modem_chat.pl"
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the router test bed needs root for its network namespaces"
  exit 77
fi
for tool in miniupnpd upnpc nft ip perl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
source "$HERE/router_bed.sh"
trap bed_teardown EXIT
trap 'exit 143' TERM INT HUP  # a test stopped from outside still removes its namespaces

FAILURES=0
CASE=
pass() { echo "ok - $CASE: $1"; }
fail() {
  echo "not ok - $CASE: $1"
  FAILURES=$((FAILURES + 1))
}
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@" >"$BED_DIR/check.out" 2>&1; then pass "$what"; else
    fail "$what"
    sed 's/^/    /' "$BED_DIR/check.out" | tail -15
  fi
}

stop_modem() {  # stop_modem VARIABLE: SIGTERM, and waits for the end
  local pid fd
  eval "pid=\${${1}_PID} fd=\${${1}_FD}"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exec {fd}<&-
}

# status_until TERMINAL SECONDS PATTERN: asks ATI8 until its answer matches.
status_until() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    "$CHAT" "$1" 2 'ATI8\r' 'OK\r\n' >"$BED_DIR/status.out" 2>&1
    if grep -qE "$3" "$BED_DIR/status.out"; then cat "$BED_DIR/status.out"; return 0; fi
    sleep 0.3
  done
  cat "$BED_DIR/status.out"
  return 1
}

mapped_ports() {  # the outside ports the router maps to the player, as upnpc lists them
  in_player upnpc -u "$BED_UPNP_URL" -i -l 2>/dev/null |
    sed -n 's/.* TCP *\([0-9]*\)->192\.168\.77\.2:.*/\1/p'
}
no_rule_for() { bed_unmapped_within "$2" "$1"; }  # no_rule_for PORT SECONDS
rule_for() { bed_mapped_within 0 "$1"; }           # rule_for PORT: mapped to the player now

# The call code of the wait, from the last status the player's modem gave.
status_code() { sed -n 's|.*:[0-9]*/\([A-Z0-9]\{6\}\).*|\1|p' "$BED_DIR/status.out" | head -n 1; }

# A call from the internet to PORT (of HOST, by default the router's outside address), with the
# wait's code: both sides see CONNECT and a move's bytes cross each way.
call_crosses() {
  local port=$1 host=${2:-$ROUTER_OUTSIDE} code
  code=$(status_code)
  [ -n "$code" ] || return 1
  "$CHAT" "$FRIEND" 20 "ATD$host:$port/$code\\r" 'CONNECT' || return 1
  # A line end first, as a Riverlink peer sends when its carrier comes: then the call rings.
  "$CHAT" "$FRIEND" 0 '\r' '' >/dev/null
  "$CHAT" "$PLAYER_MODEM" 20 '' 'CONNECT' || return 1
  "$CHAT" "$FRIEND" 0 '\xff\x03\x04\x03\x05' '' >/dev/null
  "$CHAT" "$PLAYER_MODEM" 20 '' '\xff\x03\x04\x03\x05' || return 1
  "$CHAT" "$PLAYER_MODEM" 0 '\xff\x09\x02\x09\x03' '' >/dev/null
  "$CHAT" "$FRIEND" 20 '' '\xff\x09\x02\x09\x03'
}
# How long the player's modem is listened to for a ring that must not come.
QUIET_SECONDS=1.5
rings_nothing() { ! "$CHAT" "$PLAYER_MODEM" "$QUIET_SECONDS" '' 'RING|CONNECT'; }
hang_up_both() {
  "$CHAT" "$FRIEND" 3 '~~~+++~~~ATH0\r' 'OK' >/dev/null
  "$CHAT" "$PLAYER_MODEM" 3 '~~~+++~~~ATH0\rATS0=0\r' 'OK' >/dev/null
}
refused_from_outside() {  # refused_from_outside PORT
  ! in_internet timeout 3 bash -c "exec 3<>/dev/tcp/$ROUTER_OUTSIDE/$1" 2>/dev/null
}

bed_setup "$STUN" || { echo "FAIL: cannot set up the namespaces"; exit 1; }
start_modem FRIEND "$INTERNET" --no-port-mapping --port 2400 || exit 1

# --- A router speaking both protocols ------------------------------------------------------
CASE="UPnP and NAT-PMP"
bed_router_start yes yes || exit 1
check "without a mapping a call from outside is refused" refused_from_outside 2400
start_modem PLAYER_MODEM "$PLAYER" --port 2400 || fail "the player's modem starts"
check "ATS0=1 answers at once" "$CHAT" "$PLAYER_MODEM" 1 'ATS0=1\r' 'OK'
check "the status tells the outside address" \
  status_until "$PLAYER_MODEM" 6 "Give your friend $ROUTER_OUTSIDE:2400/[A-Z0-9]{6} \(the router"
check "and the browser address with the code" \
  grep -qE "or open http://$ROUTER_OUTSIDE:2400/#[A-Z0-9]{6} in a browser" "$BED_DIR/status.out"
check "and the digits alone" grep -qE "In digits alone: [0-9]{12} 2400 [0-9]{9}" "$BED_DIR/status.out"
check "upnpc -l lists the mapping while waiting" bash -c "$(declare -f mapped_ports in_player); \
  PLAYER=$PLAYER BED_UPNP_URL=$BED_UPNP_URL; mapped_ports | grep -qx 2400"
# Strangers on the open port: a port scanner's connection that closes at once, and one that
# stays silent, ring nobody; the friend's call gets through while the silent one hangs on.
in_internet bash -c "exec 3<>/dev/tcp/$ROUTER_OUTSIDE/2400" 2>/dev/null
check "a caller that leaves at once never rings" rings_nothing
ip netns exec "$INTERNET" bash -c "exec 3<>/dev/tcp/$ROUTER_OUTSIDE/2400; sleep 30" \
  >/dev/null 2>&1 &
SILENT=$!
BED_PIDS+=($SILENT)
check "a silent caller never rings" rings_nothing
in_internet bash -c "exec 3<>/dev/tcp/$ROUTER_OUTSIDE/2400; printf 'AAAAAA\r' >&3; sleep 0.5" \
  2>/dev/null
check "nor does a caller with a wrong code" rings_nothing
check "the modem still waits with the port open" rule_for 2400
check "the friend's call comes past the silent one, and a move crosses" call_crosses 2400
kill "$SILENT" 2>/dev/null
check "the mapping is gone after the answer" no_rule_for 2400 3
check "the modem said so on standard error" grep -q "port 2400 opened on the router" \
  "$BED_DIR/PLAYER_MODEM.err"
check "and the removal" grep -q "closed again on the router" "$BED_DIR/PLAYER_MODEM.err"
hang_up_both

CASE="ATS0=0 and SIGTERM"
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
check "mapped again for the next wait" bash -c "$(declare -f status_until); \
  CHAT=$CHAT BED_DIR=$BED_DIR; status_until $PLAYER_MODEM 6 'Give your friend'"
check "the router maps it" rule_for 2400
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\r' 'OK' >/dev/null
check "ATS0=0 removes it" no_rule_for 2400 3
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
status_until "$PLAYER_MODEM" 6 'Give your friend' >/dev/null
stop_modem PLAYER_MODEM
check "SIGTERM removes it before the program ends" no_rule_for 2400 0
check "a call from outside is refused again" refused_from_outside 2400

CASE="port taken by another machine"
in_neighbour natpmpc -g "$ROUTER_INSIDE" -a 2400 2400 tcp 120 >/dev/null 2>&1
start_modem PLAYER_MODEM "$PLAYER" --port 2400 || fail "the player's modem starts"
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
check "another outside port is shown" status_until "$PLAYER_MODEM" 6 \
  "Give your friend $ROUTER_OUTSIDE:[0-9]+/"
TAKEN_PORT=$(sed -n "s|.*Give your friend $ROUTER_OUTSIDE:\([0-9]*\)/.*|\1|p" "$BED_DIR/status.out")
check "it is not the neighbour's port" test "${TAKEN_PORT:-2400}" != 2400
check "the router maps the port shown" rule_for "$TAKEN_PORT"
check "a call to the port shown comes" call_crosses "$TAKEN_PORT"
hang_up_both
stop_modem PLAYER_MODEM
bed_router_stop

# --- One protocol only ---------------------------------------------------------------------
for protocols in "yes no UPnP" "no yes NAT-PMP"; do
  set -- $protocols
  CASE="$3 only"
  bed_router_start "$1" "$2" || exit 1
  start_modem PLAYER_MODEM "$PLAYER" --port 2400 || fail "the player's modem starts"
  "$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
  check "the port is opened by $3" status_until "$PLAYER_MODEM" 8 \
    "Give your friend $ROUTER_OUTSIDE:2400/[A-Z0-9]{6} \(the router opened it by $3\)"
  check "the call from the internet comes" call_crosses 2400
  check "the mapping is gone after the answer" no_rule_for 2400 3
  hang_up_both
  if [ "$3" = UPnP ]; then
    # The neighbour holds 2400 by UPnP: the next port is tried.
    in_neighbour upnpc -u "$BED_UPNP_URL" -i -a "$NEIGHBOUR_ADDRESS" 2400 2400 TCP 120 >/dev/null 2>&1
    "$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
    check "a port taken is passed for the next one" status_until "$PLAYER_MODEM" 8 \
      "Give your friend $ROUTER_OUTSIDE:2401/"
    check "which the router maps" rule_for 2401
    "$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\r' 'OK' >/dev/null
  fi
  stop_modem PLAYER_MODEM
  bed_router_stop
done

# --- No router -------------------------------------------------------------------------------
CASE="no router daemon"
start_modem PLAYER_MODEM "$PLAYER" --port 2400 || fail "the player's modem starts"
START=$(date +%s%N)
check "ATS0=1 answers at once" "$CHAT" "$PLAYER_MODEM" 1 'ATS0=1\r' 'OK'
check "the local address and the forwarding hint show" status_until "$PLAYER_MODEM" 5 \
  "No router answered: a friend outside needs port 2400 forwarded"
check "with this computer's address and the code" \
  grep -qE "$PLAYER_ADDRESS:2400/[A-Z0-9]{6}" "$BED_DIR/status.out"
check "standard error tells what to give the friend" \
  grep -qE "waiting for a call: .*$PLAYER_ADDRESS:2400/[A-Z0-9]{6}" "$BED_DIR/PLAYER_MODEM.err"
check "a call from outside is refused" refused_from_outside 2400
stop_modem PLAYER_MODEM

CASE="a router that drops every request"
in_router nft add table inet deaf
in_router nft add chain inet deaf input '{ type filter hook input priority -10; policy accept; }'
in_router nft add rule inet deaf input iifname "${BED}b" drop
start_modem PLAYER_MODEM "$PLAYER" --port 2400 || fail "the player's modem starts"
check "ATS0=1 answers at once" "$CHAT" "$PLAYER_MODEM" 1 'ATS0=1\r' 'OK'
check "the local address shows within a few seconds" status_until "$PLAYER_MODEM" 6 \
  "No router answered"
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\rATS0=1\r' 'OK.*OK' >/dev/null
sleep 0.5
BEFORE=$(date +%s%N)
stop_modem PLAYER_MODEM
ENDED_MS=$((($(date +%s%N) - BEFORE) / 1000000))
check "SIGTERM during the router's silence ends the program within 5 s" test "$ENDED_MS" -lt 5000
in_router nft delete table inet deaf

# --- IPv6 --------------------------------------------------------------------------------------
# The player has a global IPv6 address, the router's IPv6 firewall drops what comes in unasked,
# and its IPv4 side is behind the provider's NAT: the IPv6 address is the one to give.
bed_ipv6_setup || { echo "FAIL: cannot set up IPv6"; exit 1; }
bed_provider_nat "$STUN"
refused_over_ipv6() { ! in_internet timeout 3 bash -c "exec 3<>/dev/tcp/$PLAYER_ADDRESS6/2400" 2>/dev/null; }

CASE="IPv6 behind the provider's NAT"
bed_router_start yes yes || exit 1
start_modem PLAYER_MODEM "$PLAYER" --port 2400
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
check "the IPv6 address takes the place of IPv4, with the firewall opened" \
  status_until "$PLAYER_MODEM" 8 \
  "Give your friend \[$PLAYER_ADDRESS6\]:2400/[A-Z0-9]{6} over IPv6 \(firewall opened\)"
check "and the page's link over IPv6" grep -q "http://\[$PLAYER_ADDRESS6\]:2400/" "$BED_DIR/status.out"
check "the router lists the pinhole while waiting" bed_pinhole_within 20
check "standard error gives the address with its code" grep -q \
  "waiting for a call: Give your friend \[$PLAYER_ADDRESS6\]:2400/[A-Z0-9]\{6\} over IPv6" \
  "$BED_DIR/PLAYER_MODEM.err"
check "and what the router's firewall did" grep -q \
  "IPv6: the router's firewall lets calls in to \[$PLAYER_ADDRESS6\]:2400 (UPnP)" \
  "$BED_DIR/PLAYER_MODEM.err"
check "a friend on the internet DIALs it, and a move crosses" call_crosses 2400 "[$PLAYER_ADDRESS6]"
check "the pinhole is gone after the answer" bed_no_pinhole_within 10
check "standard error says so" grep -q "IPv6: port 2400 closed again in the router's firewall" \
  "$BED_DIR/PLAYER_MODEM.err"
hang_up_both
check "without it the firewall keeps the friend out" refused_over_ipv6
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
check "the next wait opens it again" bed_pinhole_within 20
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=0\r' 'OK' >/dev/null
check "ATS0=0 closes it" bed_no_pinhole_within 10
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
bed_pinhole_within 20
stop_modem PLAYER_MODEM
check "SIGTERM closes it before the program ends" bed_no_pinhole_within 0
bed_router_stop

CASE="IPv6 with no pinhole service"
bed_router_start yes yes ipv6_disable=yes || exit 1
start_modem PLAYER_MODEM "$PLAYER" --port 2400
"$CHAT" "$PLAYER_MODEM" 2 'ATS0=1\r' 'OK' >/dev/null
check "the rows say the router's firewall may block it" status_until "$PLAYER_MODEM" 8 \
  "Give your friend \[$PLAYER_ADDRESS6\]:2400/[A-Z0-9]{6} over IPv6 \(firewall may block it\)"
check "and so does standard error" grep -q \
  "IPv6: the router's firewall may block calls to \[$PLAYER_ADDRESS6\]:2400" \
  "$BED_DIR/PLAYER_MODEM.err"
check "and it does" refused_over_ipv6
stop_modem PLAYER_MODEM
bed_router_stop

[ "$FAILURES" = 0 ] && echo "all passed" || echo "$FAILURES failed"
[ "$FAILURES" = 0 ]
