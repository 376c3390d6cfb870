#!/bin/sh
# The real program's CPU use while it waits at the first opening picture, on the main menu and on
# the game screen, as a share of one core, from the utime and stime of /proc/PID/stat. Each should
# stay at or under 1 %.
#
# Run: bench/measure_idle_screens.sh build-test/bin/riverlink [seconds per screen, 10]
# It starts its own virtual X server (tests/support/own_display.sh) and drives the program with xdotool.
set -eu

program=${1:?usage: measure_idle_screens.sh PATH/TO/riverlink [seconds]}
seconds=${2:-10}
if [ -z "${RIVERLINK_MEASURE_UNDER_XVFB:-}" ]; then
  RIVERLINK_MEASURE_UNDER_XVFB=1 exec "$(dirname "$0")/../tests/support/own_display.sh" -s "-screen 0 1280x1024x24" "$0" "$@"
fi

dir=$(mktemp -d)
"$program" --dir "$dir" --scale 1 --mute --no-port-mapping &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT

# Past the command name, which could hold spaces: utime and stime are then fields 12 and 13.
ticks() {
  sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}

measure() {
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  awk -v used=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of a core", 100 * used / hz / s }'
}

. "$(dirname "$0")/opening_pictures.sh"

window=$(xdotool search --sync --name '^Riverlink$' | head -n 1)
sleep 1
xdotool windowfocus "$window"
echo "first opening picture, ${seconds} s: $(measure)"
pass_opening_pictures
xdotool key t
sleep 2
echo "main menu, ${seconds} s:   $(measure)"

xdotool key 3
sleep 1
xdotool key 1
sleep 2
echo "game screen, ${seconds} s: $(measure)"
# The game screen is the only one in the 640 x 480 mode: F12's picture says it was reached.
xdotool key F12
sleep 1
case $(file "$dir"/*.png) in
  *"640 x 480"*) ;;
  *) echo "the game screen was not reached; the second figure is of another screen" >&2 ;;
esac

xdotool key F10
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if wait "$pid"; then echo "the program ended by F10"; else echo "the program ended with status $?"; fi
