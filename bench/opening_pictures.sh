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

# The program's window found, put at the top left and given the focus, then past the opening
# pictures and the title to the main menu.
window_to_menu() {
  WINDOW=$(timeout 20 xdotool search --sync --name '^Riverlink$' | head -n 1)
  xdotool windowmove "$WINDOW" 0 0
  sleep 1
  xdotool windowfocus "$WINDOW"
  pass_opening_pictures
  xdotool key t
  sleep 1
}
