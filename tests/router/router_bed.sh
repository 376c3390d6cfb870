# The router test bed, sourced by the tests: three network namespaces of their own, a player's
# network behind a home router (miniupnpd on nftables) and the internet side with a STUN
# responder. Everything is named after this shell's process id and removed by bed_teardown,
# which the tests run on every exit.
#
#   player     192.168.77.2 ---+
#                              192.168.77.1  router  203.0.113.1 --- 203.0.113.2  internet
#   neighbour  192.168.77.3 ---+
#
# bed_ipv6_setup adds global IPv6 (documentation prefixes) on both sides, with the router's IPv6
# firewall letting nothing in from the internet but what miniupnpd opens:
#
#   player     2001:db8:77::2 ---+
#                                2001:db8:77::1  router  2001:db8:113::1 --- 2001:db8:113::2
#   neighbour  2001:db8:77::3 ---+

BED=rl$$
PLAYER=${BED}p ROUTER=${BED}r INTERNET=${BED}i NEIGHBOUR=${BED}n
PLAYER_ADDRESS=192.168.77.2 NEIGHBOUR_ADDRESS=192.168.77.3 ROUTER_INSIDE=192.168.77.1
ROUTER_OUTSIDE=203.0.113.1 INTERNET_ADDRESS=203.0.113.2
PLAYER_ADDRESS6=2001:db8:77::2 NEIGHBOUR_ADDRESS6=2001:db8:77::3 ROUTER_INSIDE6=2001:db8:77::1
ROUTER_OUTSIDE6=2001:db8:113::1 INTERNET_ADDRESS6=2001:db8:113::2
BED_DIR=$(mktemp -d)
BED_PIDS=()

in_player() { ip netns exec "$PLAYER" "$@"; }
in_router() { ip netns exec "$ROUTER" "$@"; }
in_internet() { ip netns exec "$INTERNET" "$@"; }
in_neighbour() { ip netns exec "$NEIGHBOUR" "$@"; }

bed_setup() {
  local stun=$1
  ip netns add "$PLAYER" && ip netns add "$ROUTER" && ip netns add "$INTERNET" &&
    ip netns add "$NEIGHBOUR" || return 1
  # The router's inside is a bridge, with the player and a neighbour on it.
  in_router ip link add "${BED}b" type bridge
  ip link add "${BED}a" netns "$PLAYER" type veth peer name "${BED}e" netns "$ROUTER"
  ip link add "${BED}m" netns "$NEIGHBOUR" type veth peer name "${BED}f" netns "$ROUTER"
  ip link add "${BED}c" netns "$ROUTER" type veth peer name "${BED}d" netns "$INTERNET"
  in_router ip link set "${BED}e" master "${BED}b"
  in_router ip link set "${BED}f" master "${BED}b"
  in_player ip addr add "$PLAYER_ADDRESS/24" dev "${BED}a"
  in_neighbour ip addr add "$NEIGHBOUR_ADDRESS/24" dev "${BED}m"
  in_router ip addr add "$ROUTER_INSIDE/24" dev "${BED}b"
  in_router ip addr add "$ROUTER_OUTSIDE/24" dev "${BED}c"
  in_internet ip addr add "$INTERNET_ADDRESS/24" dev "${BED}d"
  for space in "$PLAYER" "$ROUTER" "$INTERNET" "$NEIGHBOUR"; do
    ip netns exec "$space" ip link set lo up
  done
  in_player ip link set "${BED}a" up
  in_neighbour ip link set "${BED}m" up
  for link in b c e f; do in_router ip link set "${BED}$link" up; done
  in_internet ip link set "${BED}d" up
  in_player ip route add default via "$ROUTER_INSIDE"
  in_neighbour ip route add default via "$ROUTER_INSIDE"
  in_router sysctl -qw net.ipv4.ip_forward=1
  # The home router's own NAT: the player's network goes out under the outside address.
  in_router nft -f - <<NFT || return 1
table ip home {
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    oifname "${BED}c" masquerade
  }
}
# The chains miniupnpd fills with its mappings.
table inet filter {
  chain forward {
    type filter hook forward priority 0; policy accept;
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
NFT
  ip netns exec "$INTERNET" "$stun" "$INTERNET_ADDRESS" 3478 >/dev/null 2>&1 &
  BED_PIDS+=($!)
}

# Global IPv6 on both sides of the router, which forwards it; its forward chain lets in from the
# internet only what answers the player's own traffic and what miniupnpd's chain accepts.
bed_ipv6_setup() {
  # No duplicate address detection: the addresses are usable at once, not seconds later.
  in_player ip addr add "$PLAYER_ADDRESS6/64" dev "${BED}a" nodad
  in_neighbour ip addr add "$NEIGHBOUR_ADDRESS6/64" dev "${BED}m" nodad
  in_router ip addr add "$ROUTER_INSIDE6/64" dev "${BED}b" nodad
  in_router ip addr add "$ROUTER_OUTSIDE6/64" dev "${BED}c" nodad
  in_internet ip addr add "$INTERNET_ADDRESS6/64" dev "${BED}d" nodad
  in_player ip -6 route add default via "$ROUTER_INSIDE6"
  in_neighbour ip -6 route add default via "$ROUTER_INSIDE6"
  in_internet ip -6 route add 2001:db8:77::/64 via "$ROUTER_OUTSIDE6"
  in_router sysctl -qw net.ipv6.conf.all.forwarding=1
  # A call kept out is refused at once rather than left to time out, so that a test learns it in
  # no time; it is kept out all the same.
  in_router nft add rule inet filter forward meta nfproto ipv6 ct state established,related accept &&
    in_router nft add rule inet filter forward meta nfproto ipv6 iifname "${BED}c" meta l4proto tcp \
      reject with tcp reset &&
    in_router nft add rule inet filter forward meta nfproto ipv6 iifname "${BED}c" drop
}

# The router's rules, as nft shows them, in one of miniupnpd's chains: miniupnpd (its firewall)
# or prerouting_miniupnpd (its NAT).
bed_rules() { in_router nft list chain inet filter "$1"; }
# bed_rule_within SECONDS CHAIN PATTERN: a rule of the chain matches the pattern (grep -E) within
# SECONDS (at least one look), or the chain and the router's log are shown. The limits the tests
# give are generous, since a loaded machine may take seconds to start a router thread; a check
# that passes returns as soon as the rule is seen.
bed_rule_within() {
  local deadline=$((SECONDS + $1))
  until bed_rules "$2" | grep -qE "$3"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "no rule like '$3' in the router's chain $2 after $1 s; the chain:"
      bed_rules "$2"
      echo "the router's log:"
      tail -n 8 "$BED_DIR/miniupnpd.log"
      return 1
    fi
    sleep 0.1
  done
}
# bed_no_rule_within SECONDS CHAIN PATTERN: no rule of the chain matches within SECONDS, or the
# chain is shown.
bed_no_rule_within() {
  local deadline=$((SECONDS + $1))
  while bed_rules "$2" | grep -qE "$3"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "a rule like '$3' is still in the router's chain $2 after $1 s:"
      bed_rules "$2"
      return 1
    fi
    sleep 0.1
  done
}
# bed_mapped_within SECONDS [PORT]: the router's NAT maps its outside PORT (by default any) to the
# player's port 2400. bed_unmapped_within SECONDS [PORT]: it maps nothing from PORT any more (by
# default: nothing to the player's port 2400).
bed_mapped_within() {
  bed_rule_within "$1" prerouting_miniupnpd "dport ${2:-[0-9]+} dnat ip to $PLAYER_ADDRESS:2400"
}
bed_unmapped_within() {
  if [ -n "${2:-}" ]; then
    bed_no_rule_within "$1" prerouting_miniupnpd "dport $2 "
  else
    bed_no_rule_within "$1" prerouting_miniupnpd "dnat ip to $PLAYER_ADDRESS:2400"
  fi
}
# miniupnpd's IPv6 firewall rule for the player's port 2400 (the address in hexadecimal, as nft
# shows it): bed_pinhole_within SECONDS, there within SECONDS; bed_no_pinhole_within SECONDS,
# gone within SECONDS.
BED_PINHOLE="dport 2400 .*0x20010db8007700000000000000000002"
bed_pinhole_within() { bed_rule_within "$1" miniupnpd "$BED_PINHOLE"; }
bed_no_pinhole_within() { bed_no_rule_within "$1" miniupnpd "$BED_PINHOLE"; }

# The router's IPv4 outside address becomes a shared one (100.64.0.1), as behind a provider's
# own NAT, with the internet side and its STUN responder moved beside it.
bed_provider_nat() {
  local stun=$1
  in_router ip -4 addr flush dev "${BED}c"
  in_internet ip -4 addr flush dev "${BED}d"
  ROUTER_OUTSIDE=100.64.0.1 INTERNET_ADDRESS=100.64.0.2
  in_router ip addr add "$ROUTER_OUTSIDE/24" dev "${BED}c"
  in_internet ip addr add "$INTERNET_ADDRESS/24" dev "${BED}d"
  ip netns exec "$INTERNET" "$stun" "$INTERNET_ADDRESS" 3478 >/dev/null 2>&1 &
  BED_PIDS+=($!)
}

# Starts the router's daemon in the foreground: bed_router_start UPNP NATPMP (yes or no each),
# and any further lines for its configuration.
bed_router_start() {
  cat > "$BED_DIR/miniupnpd.conf" <<CONF
ext_ifname=${BED}c
listening_ip=${BED}b
http_port=0
min_lifetime=60
enable_upnp=$1
enable_natpmp=$2
secure_mode=yes
ext_perform_stun=yes
ext_stun_host=$INTERNET_ADDRESS
ext_stun_port=3478
system_uptime=no
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  local line
  for line in "${@:3}"; do echo "$line" >>"$BED_DIR/miniupnpd.conf"; done
  ip netns exec "$ROUTER" miniupnpd -d -f "$BED_DIR/miniupnpd.conf" -P "$BED_DIR/miniupnpd.pid" \
    >"$BED_DIR/miniupnpd.log" 2>&1 &
  ROUTER_PID=$!
  BED_PIDS+=($ROUTER_PID)
  # Ready once it has learnt its outside address and listens on the inside.
  local marker="HTTP listening" deadline=$((SECONDS + 60))
  [ "$1" = yes ] || marker="Listening for NAT-PMP"
  while [ $SECONDS -le $deadline ] && kill -0 "$ROUTER_PID" 2>/dev/null; do
    if grep -q "Port forwarding is now enabled" "$BED_DIR/miniupnpd.log" 2>/dev/null &&
      grep -q "$marker" "$BED_DIR/miniupnpd.log" 2>/dev/null; then
      # Where its description is, for upnpc -u, which then spends no seconds looking for it.
      BED_UPNP_URL=http://$ROUTER_INSIDE:$(sed -n 's/.*HTTP listening on port \([0-9]*\).*/\1/p' \
        "$BED_DIR/miniupnpd.log" | head -n 1)/rootDesc.xml
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  echo "miniupnpd did not start:"; cat "$BED_DIR/miniupnpd.log"
  return 1
}

# start_modem VARIABLE NAMESPACE ARGUMENTS...: riverlink-modem in the namespace; the path of its
# terminal (the program's first line) into VARIABLE and its process id into VARIABLE_PID. Waits
# for that line, or for the program's end, which it reports with the program's standard error.
start_modem() {
  local variable=$1 space=$2 log="$BED_DIR/$1.err" fifo="$BED_DIR/$1.out" pid fd line
  shift 2
  rm -f "$fifo"
  mkfifo "$fifo" || return 1
  ip netns exec "$space" "$MODEM" --dir "$BED_DIR" "$@" >"$fifo" 2>"$log" &
  pid=$!
  BED_PIDS+=($pid)
  printf -v "${variable}_PID" %s "$pid"
  exec {fd}<"$fifo"
  # The pipe stays open (held in VARIABLE_FD), so the program may go on writing to it.
  printf -v "${variable}_FD" %s "$fd"
  if IFS= read -r -t 60 -u "$fd" line && [ -n "$line" ]; then
    printf -v "$variable" %s "$line"
    return 0
  fi
  printf -v "$variable" %s ""
  if kill -0 "$pid" 2>/dev/null; then
    echo "riverlink-modem ($variable) named no terminal within 60 s; its standard error:"
  else
    wait "$pid"
    echo "riverlink-modem ($variable) ended with status $? before naming its terminal; its standard error:"
  fi
  sed 's/^/    /' "$log"
  return 1
}

bed_router_stop() {
  if [ -n "${ROUTER_PID:-}" ]; then
    kill "$ROUTER_PID" 2>/dev/null
    wait "$ROUTER_PID" 2>/dev/null
    ROUTER_PID=
    # The daemon leaves its rules behind; the next router starts with none.
    local chain
    for chain in miniupnpd prerouting_miniupnpd postrouting_miniupnpd; do
      in_router nft flush chain inet filter "$chain"
    done
  fi
}

bed_teardown() {
  local pid
  for pid in "${BED_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${BED_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  # Anything still running inside the bed's namespaces was started by these tests.
  local space
  for space in "$PLAYER" "$ROUTER" "$INTERNET" "$NEIGHBOUR"; do
    for pid in $(ip netns pids "$space" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  done
  ip netns del "$PLAYER" 2>/dev/null
  ip netns del "$ROUTER" 2>/dev/null
  ip netns del "$INTERNET" 2>/dev/null
  ip netns del "$NEIGHBOUR" 2>/dev/null
  rm -rf "$BED_DIR"
}
