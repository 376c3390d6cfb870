# Sourced by the measuring scripts that start the real program and drive it with xdotool.
# shellcheck shell=sh

# Past the opening pictures: a key at the first, one before the second fades in, one after.
pass_opening_pictures() {
  xdotool key space
  sleep 0.5
  xdotool key space
  sleep 1.5
  xdotool key space
  sleep 1
}
