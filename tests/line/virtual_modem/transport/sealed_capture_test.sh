#!/bin/sh
# A whole sealed call between two built-in modems, captured off loopback in a network namespace
# of the test's own: the call code (letters and digits), the message's word and the moves' bytes
# are nowhere in what crossed the network, while the sealed greeting is, so the capture saw it.
#   sealed_capture_test.sh TCPDUMP MODEM_TESTS PYTHON   (run inside its own network namespace)
set -eu
tcpdump=$1 tests=$2 python=$3
folder=$(mktemp -d "${TMPDIR:-/tmp}/riverlink-capture.XXXXXX")
dump=
finish() {
  [ -z "$dump" ] || kill "$dump" 2>/dev/null || true
  rm -rf "$folder"
}
trap finish EXIT
# Each packet as it comes (not in blocks that a short call ends before), written to standard
# output, which needs no file of its own.
"$tcpdump" -i lo -n -U --immediate-mode -s 0 -w - >"$folder/call.pcap" 2>"$folder/tcpdump.log" &
dump=$!
# tcpdump says when it listens; nothing is dialled before that.
tries=0
until grep -q "listening on" "$folder/tcpdump.log"; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { cat "$folder/tcpdump.log" >&2; exit 1; }
  kill -0 "$dump" 2>/dev/null || { cat "$folder/tcpdump.log" >&2; exit 1; }
  sleep 0.05
done
RIVERLINK_CAPTURE_SECRETS="$folder/secrets" "$tests" --gtest_filter='SealedCaptureTest.*'
kill -INT "$dump"
wait "$dump" || true
dump=
"$python" - "$folder/call.pcap" "$folder/secrets" <<'CHECK'
import sys
capture = open(sys.argv[1], "rb").read()
secrets = [bytes.fromhex(line) for line in open(sys.argv[2]).read().split()]
if b"\x1fRLS" not in capture:
    sys.exit("the capture holds no sealed greeting: it saw no call")
seen = [item for item in secrets if item in capture or item.lower() in capture]
for item in seen:
    print("on the wire:", item.hex(), file=sys.stderr)
sys.exit(1 if seen else 0)
CHECK
echo "ok: the capture holds neither the code, the word nor the moves"
