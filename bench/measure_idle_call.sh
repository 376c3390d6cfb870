#!/bin/sh
# Two real programs with a call up between their built-in modems on loopback, nobody touching
# either window: the CPU use of each as a share of one core, from the utime and stime of
# /proc/PID/stat. Each should stay at or under 1 %.
#
# Run: bench/measure_idle_call.sh build-test/bin/riverlink [seconds, 10]
# It starts its own virtual X server (tests/support/own_display.sh) and drives both programs with xdotool.
set -eu

program=${1:?usage: measure_idle_call.sh PATH/TO/riverlink [seconds]}
seconds=${2:-10}
if [ -z "${RIVERLINK_MEASURE_UNDER_XVFB:-}" ]; then
  RIVERLINK_MEASURE_UNDER_XVFB=1 exec "$(dirname "$0")/../tests/support/own_display.sh" -s "-screen 0 1600x1024x24" "$0" "$@"
fi

# Free TCP ports for the answering modem and the calling one (which never listens).
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
other=$(free_port)

. "$(dirname "$0")/opening_pictures.sh"

waiting_dir=$(mktemp -d)
calling_dir=$(mktemp -d)
"$program" --dir "$waiting_dir" --scale 1 --mute --no-port-mapping --com1 "modem:$port" &
waiting=$!
trap 'kill "$waiting" "${calling:-}" 2>/dev/null || true; rm -rf "$waiting_dir" "$calling_dir"' EXIT
waiting_window=$(xdotool search --sync --name '^Riverlink$' | head -n 1)
xdotool windowmove "$waiting_window" 0 0
sleep 1
xdotool windowfocus "$waiting_window"
pass_opening_pictures
xdotool key t
sleep 1
xdotool key 2 sleep 0.3 key 1   # WAIT on port 1

"$program" --dir "$calling_dir" --scale 1 --mute --no-port-mapping --com1 "modem:$other" &
calling=$!
calling_window=""
while [ -z "$calling_window" ]; do
  sleep 0.2
  calling_window=$(xdotool search --name '^Riverlink$' | grep -v "^$waiting_window\$" | head -n 1 || true)
done
xdotool windowmove "$calling_window" 700 0
sleep 1
xdotool windowfocus "$calling_window"
pass_opening_pictures
xdotool key t
sleep 1
xdotool key 1 sleep 0.3 key 1 sleep 0.3 type "127.0.0.1:$port"
xdotool key Return   # DIAL the other program
sleep 4              # a ring or two, then the piece-set panel on both
xdotool windowfocus "$calling_window"
xdotool key 1
xdotool windowfocus "$waiting_window"
xdotool key 1
sleep 2

# Past the command name, which could hold spaces: utime and stime are then fields 12 and 13.
ticks() {
  sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
before_waiting=$(ticks "$waiting")
before_calling=$(ticks "$calling")
sleep "$seconds"
after_waiting=$(ticks "$waiting")
after_calling=$(ticks "$calling")
share() {
  awk -v used="$1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of a core", 100 * used / hz / s }'
}
echo "waiting program, call up, ${seconds} s: $(share $((after_waiting - before_waiting)))"
echo "calling program, call up, ${seconds} s: $(share $((after_calling - before_calling)))"

# Both game screens are in the 640 x 480 mode: F12's pictures say the call was up and playing.
for window in "$calling_window" "$waiting_window"; do
  xdotool windowfocus "$window"
  xdotool key F12
done
sleep 1
case "$(file "$waiting_dir"/*.png) $(file "$calling_dir"/*.png)" in
  *"640 x 480"*"640 x 480"*) ;;
  *) echo "a game screen was not reached; its figure is of another screen" >&2 ;;
esac

xdotool windowfocus "$waiting_window"
xdotool key F10
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$waiting" 2>/dev/null || break
  sleep 0.5
done
xdotool windowfocus "$calling_window" 2>/dev/null && xdotool key F10 || true
# A program that did not leave (a screen other than the game's took the keys) is ended here, so
# the measurement never waits for ever.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$calling" 2>/dev/null || break
  sleep 0.5
done
kill "$waiting" "$calling" 2>/dev/null || true
if wait "$waiting"; then echo "the waiting program ended by F10"; else echo "the waiting program ended with status $?"; fi
if wait "$calling"; then echo "the calling program ended by F10 after the other hung up"; else echo "the calling program ended with status $?"; fi
