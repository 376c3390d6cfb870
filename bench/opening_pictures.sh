# Sourced by the measuring scripts that start the real program and drive it with xdotool.
# shellcheck shell=bash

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
# pictures and the title to the main menu; false when no window shows within a minute. The
# search runs as XDOTOOL_SEARCH says (by default plain xdotool), for a window in another network.
window_to_menu() {
  local search=("${XDOTOOL_SEARCH[@]:-xdotool}")
  WINDOW=$(timeout 60 "${search[@]}" search --sync --name '^Riverlink$' | head -n 1)
  [ -n "$WINDOW" ] || return 1
  xdotool windowmove "$WINDOW" 0 0
  sleep 1
  xdotool windowfocus "$WINDOW"
  pass_opening_pictures
  xdotool key t
  sleep 1
}
