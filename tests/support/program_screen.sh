# Sourced by the scripts that drive the real program in a window with xdotool: its screen read
# from its own pictures (F12), which it names on standard error, so that a script waits for
# what the screen shows instead of for a time. SCREEN_LOG names the file that holds the
# program's standard error, SCREEN_SHOT the file for the pictures looked at; xdotool is whatever
# the script calls by that name.
# shellcheck shell=bash

SCREEN_GOLDEN=$(cd "$(dirname "${BASH_SOURCE[0]}")/../golden" && pwd)
# Parts of the screen by which a script knows where the program is, as WIDTHxHEIGHT+X+Y of the
# pictures in tests/golden: the main menu's box (shown also while DIAL or WAIT run) and the
# panel of the choice of pieces.
SCREEN_MENU_BOX=96x120+4+52
SCREEN_PIECE_PANEL=400x136+60+148

# screen_shot FILE: F12, and the picture the program names next copied to FILE; within 10 s.
screen_shot() {
  local before taken i
  before=$(grep -c '^riverlink: screenshot ' "$SCREEN_LOG")
  xdotool key F12
  for i in $(seq 100); do
    taken=$(sed -n 's/^riverlink: screenshot //p' "$SCREEN_LOG" | sed -n "$((before + 1))p")
    if [ -n "$taken" ]; then
      cp "$taken" "$1" && rm -f "$taken"
      return
    fi
    sleep 0.1
  done
  echo "no screenshot within 10 s of F12; the program printed:" >&2
  sed 's/^/    /' "$SCREEN_LOG" >&2
  return 1
}
# screen_shows FILE PART GOLDEN: PART of the picture FILE is, pixel for pixel, that part of
# tests/golden/GOLDEN.png.
screen_shows() {
  [ "$(compare -metric AE -extract "$2" "$1" "$SCREEN_GOLDEN/$3.png" null: 2>&1)" = 0 ]
}
# screen_height FILE: the picture's height (480 in the game's graphics, 400 in text).
screen_height() { od -An -tu1 -j20 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
# screen_until SECONDS COMMAND...: shots (into $SCREEN_SHOT) until COMMAND, given the picture,
# holds; with the last picture kept and false once SECONDS have passed.
screen_until() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    screen_shot "$SCREEN_SHOT" || return 1
    "$@" "$SCREEN_SHOT" && return 0
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
  done
  echo "the screen did not show what was waited for ($*) within the time" >&2
  return 1
}
shows_menu() { screen_shows "$1" "$SCREEN_MENU_BOX" main_menu; }
shows_piece_choice() { screen_shows "$1" "$SCREEN_PIECE_PANEL" piece_set_panel; }
shows_game() { [ "$(screen_height "$1")" = 480 ]; }
# screen_settled FILE: shots a second apart until two in a row are alike (the program writes
# its rows a letter at a time), the last copied to FILE; within 20 s.
screen_settled() {
  local earlier=$1.earlier.png i
  screen_shot "$earlier" || return 1
  for _ in $(seq 20); do
    sleep 1
    screen_shot "$1" || return 1
    cmp -s "$earlier" "$1" && { rm -f "$earlier"; return 0; }
    cp "$1" "$earlier"
  done
  rm -f "$earlier"
  echo "the screen did not settle within 20 s" >&2
  return 1
}
# keys_to_menu: a space at a time, each once the screen has been looked at, until the main
# menu shows (past the opening pictures and the title); within 60 s.
keys_to_menu() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    screen_shot "$SCREEN_SHOT" || return 1
    shows_menu "$SCREEN_SHOT" && return 0
    xdotool key space
    sleep 0.2
  done
  echo "no main menu within 60 s" >&2
  return 1
}
# window_to_menu: the program's window found (by XDOTOOL_SEARCH, by default plain xdotool, for a
# window in another network), put at the top left and given the focus, then on to the main
# menu; false when no window shows within a minute.
window_to_menu() {
  local search=("${XDOTOOL_SEARCH[@]:-xdotool}")
  WINDOW=$(timeout 60 "${search[@]}" search --sync --name '^Riverlink$' | head -n 1)
  [ -n "$WINDOW" ] || return 1
  xdotool windowmove "$WINDOW" 0 0
  xdotool windowfocus "$WINDOW"
  keys_to_menu
}
