#!/usr/bin/env bash
# Runs plenvar in a real X window under Xvfb and drives it with xdotool:
# the window is titled after the task set; the first frame shows the help
# bar, the mouse hint (gone after the first key) and the chart at (50, 50),
# 550 pixels high; Right moves the chart, Page Up enlarges it, and a single
# brief press of Home puts it back, of A shows it at real size, of End
# shows its end and of Escape ends plenvar with status 0 after writing both
# files; the window's close button (the window manager's WM_DELETE_WINDOW
# request) does the same. The mouse wheel zooms about the pointer, with Ctrl
# (and Ctrl with Page Up) the time axis alone, rows and axis staying where
# they are, and a left drag pans; zoomed in and panned to the end, each row
# keeps its title at the window's left edge and the time shows along the
# bottom. In a decimal-comma locale (made with localedef; skipped when it
# cannot be made) standard output and both files are byte for byte those of
# the C locale. Two task sets on one command line get a window each, one
# after the other. Ctrl+C (SIGINT) and SIGTERM while the window is open end
# it with 130 and 143 and no file. An X server killed while the window is
# open, idle or redrawing, ends plenvar with status 1, a message, and both
# files as Escape writes them.
#
# Usage: window_test.sh PLENVAR_BINARY. Exits 77 (skipped) without xvfb-run.
set -euo pipefail

plenvar=$(realpath "$1")

if [ -z "${PLENVAR_UNDER_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "SKIPPED: xvfb-run is missing (scripts/setup installs it)"
    exit 77
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24" env PLENVAR_UNDER_XVFB=1 "$0" "$@"
fi

for tool in xdotool xwd convert g++ Xvfb; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/setup installs it)"; exit 1; }
done

display=$DISPLAY
scratch=$(mktemp -d /tmp/plenvar-window-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# Three task rows and one budget row on a horizon of 100: a chart of
# 1000 x 250 pixels, shown at zoom 2.2.
cat >view.in <<'EOF'
periodic 5 1 255 0 0
periodic 10 2 0 160 0
pooling_server 8 2 0 0 255
aperiodic 3 1 0 0 255
EOF

fail() {
  echo "FAILED: $*"
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
  exit 1
}

# --- Reading the window -----------------------------------------------------

shoot() { xwd -id "$window" | convert xwd:- shot.png; }

# The window can be found before it is mapped and drawn.
first_frame() {
  for _ in $(seq 100); do
    shoot 2>/dev/null && colour_is 200 200 240 2 2 && return
    sleep 0.05
  done
  fail "the first frame never appeared"
}

# "R G B" of every pixel of a rectangle of the last shot, one per line, row
# by row.
pixels() { convert shot.png -crop "$3x$4+$1+$2" +repage -depth 8 txt:- |
  sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'; }

# Where along a line of pixels (a row or a column, from its start) the
# colour R G B first appears, within 8 per channel; -1 if nowhere.
first() {  # first R G B X Y WIDTH HEIGHT
  pixels "$4" "$5" "$6" "$7" | awk -v r="$1" -v g="$2" -v b="$3" '
    function near(a, c) { return a - c <= 8 && c - a <= 8 }
    !found && near($1, r) && near($2, g) && near($3, b) { print NR - 1; found = 1 }
    END { if (!found) print -1 }'
}

# The x where each run of R G B begins along a row.
runs() {  # runs R G B Y
  pixels 0 "$4" 800 1 | awk -v r="$1" -v g="$2" -v b="$3" '
    function near(a, c) { return a - c <= 8 && c - a <= 8 }
    { on = near($1, r) && near($2, g) && near($3, b); if (on && !was) print NR - 1; was = on }'
}

colour_is() {  # colour_is R G B X Y
  [ "$(first "$1" "$2" "$3" "$4" "$5" 1 1)" = 0 ]
}

# The view as the screen shows it: the x of the chart's black left line on
# row 200, the y where that line starts, the y of the axis in column 300 and
# the distance between the first two darker grid lines (50 chart pixels).
# The black time marks along the bottom of each task row hide the grid
# lines, so the distance is read on the first of a few rows that shows two
# of them: one row alone falls into that band at some zooms (zoom 2.52, from
# seven Page Up passes, puts it there on row 300 after Home).
view() {
  shoot
  left=$(first 0 0 0 40 200 760 1); left=$((left < 0 ? -1 : left + 40))
  top=-1
  [ "$left" -ge 0 ] && { top=$(first 0 0 0 "$left" 40 1 560); top=$((top < 0 ? -1 : top + 40)); }
  axis=$(first 0 0 0 300 500 1 100); axis=$((axis < 0 ? -1 : axis + 500))
  spacing=-1
  local row grid
  for row in 300 270 330 240 360; do
    grid=($(runs 200 200 200 "$row") -1 -1)
    [ "${grid[1]}" -ge 0 ] && { spacing=$((grid[1] - grid[0])); return; }
  done
}

# --- Driving plenvar --------------------------------------------------------

# What the window manager sends when the close button is pressed: a
# WM_PROTOCOLS client message carrying WM_DELETE_WINDOW (xdotool has no
# command for it; its windowkill destroys the window instead).
g++ -x c++ -o close-request - -lX11 <<'EOF'
#include <X11/Xlib.h>
#include <cstdlib>
int main(int, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(argv[1], nullptr, 10);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}
EOF

# A decimal-comma locale of our own, since the machine may have none.
locales=$scratch/locales
mkdir "$locales"
localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" >/dev/null 2>&1 || locales=

# Now and then the X server refuses plenvar a window (it then says "cannot
# open the window" and goes on without one, as it should): that is the
# display's doing, not the viewer's, so a run that meets it is tried once
# more, with a line in the log.
refused_window() { grep -q "cannot open the window" stderr.txt; }

start() {  # start [VARIABLE=VALUE]...: plenvar view in that environment
  for attempt in 1 2; do
    rm -f view.bmp view.out
    env "$@" "$plenvar" view >stdout.txt 2>stderr.txt &
    pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^plenvar - view$' | head -1) && break
    if [ "$attempt" = 1 ] && refused_window; then
      wait "$pid" || true
      echo "retrying: the X server refused the window: $(cat stderr.txt)"
      continue
    fi
    fail "no window titled 'plenvar - view' appeared"
  done
  first_frame
  xdotool mousemove --window "$window" 400 300
  xdotool windowfocus --sync "$window"
}

# Holds the keys for 0.1 s, so that they act over several passes of the
# loop, then waits for the next frames. A busy machine can still let a hold
# pass unseen, so it is repeated, up to five times, until the view differs
# from BEFORE.
hold() {  # hold KEY...
  local before="$left $top $axis $spacing"
  for _ in 1 2 3 4 5; do
    xdotool keydown "$@"
    sleep 0.1
    xdotool keyup "$@"
    sleep 0.1
    view
    [ "$left $top $axis $spacing" != "$before" ] && return
  done
  fail "holding $* changed nothing on screen"
}

# Presses the keys once, as briefly as xdotool can (no delay between press
# and release), then waits for the next frames. Once is enough: every press
# counts.
tap() {  # tap KEY...
  xdotool key --delay 0 "$@"
  sleep 0.3
  view
}

finish() {  # finish EXPECTED_STATUS [EXPECTED_STDERR]
  local status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "plenvar is still running"
  wait "$pid" || status=$?
  pid=
  [ "$status" = "$1" ] || fail "exit status $status, expected $1; stderr: $(cat stderr.txt)"
  [ "$(cat stderr.txt)" = "${2:-}" ] || fail "standard error: $(cat stderr.txt); expected: ${2:-nothing}"
}

# The grey edge of the mouse hint's box along y 46, right of x 300.
hint_edge() { pixels 300 46 500 1 | awk '{ for (i = 1; i <= 3; ++i) if ($i < 152 || $i > 168) next; n++ } END { print n + 0 }'; }

# --- The viewer ---------------------------------------------------------------

start
echo "first frame"
view
colour_is 200 200 240 790 35 || fail "no help bar at the top right"
dark=$(pixels 0 5 800 18 | awk '$1 <= 8 && $2 <= 8 && $3 <= 8' | wc -l)
[ "$dark" -gt 500 ] || fail "the help bar shows no text ($dark dark pixels)"
colour_is 255 255 255 20 300 || fail "the background left of the chart is not white"
colour_is 255 255 255 50 45 || fail "the space between help bar and chart is not white"
# Zoom 2.2: chart row 230 (the axis) covers window rows 556 to 558, and the
# darker grid lines, 50 chart pixels apart, are 110 pixels apart.
[ "$left $top $axis $spacing" = "50 50 556 110" ] ||
  fail "chart not at (50, 50) at zoom 2.2: left $left, top $top, axis $axis, grid spacing $spacing"
[ "$(hint_edge)" -gt 300 ] || fail "no mouse hint at the top right of the first frame"

echo "Right"
hold Right
[ "$top $axis $spacing" = "50 556 110" ] && [ "$left" -gt 50 ] && [ $(((left - 50) % 5)) = 0 ] ||
  fail "Right: left $left, top $top, axis $axis, spacing $spacing"
[ "$(hint_edge)" = 0 ] || fail "the mouse hint stayed after the first key"

echo "Page Up"
hold Page_Up
[ "$spacing" -gt 111 ] || fail "Page Up did not enlarge the chart: grid spacing $spacing"
zoomed=$spacing

# The first two grid lines in view may differ by a pixel in their distance.
echo "Home, tapped"
tap Home
[ "$left $top" = "50 50" ] && [ $((spacing - zoomed)) -ge -1 ] && [ $((spacing - zoomed)) -le 1 ] ||
  fail "Home tapped once: left $left, top $top, spacing $spacing (before: $zoomed)"

# A: one pixel per pixel, so the darker grid lines are 50 apart; the corner
# stays. Forty notches about the corner then bring the zoom back near 2.2.
echo "A, tapped"
tap a
[ "$left $top $spacing" = "50 50 50" ] || fail "A tapped once: left $left, top $top, spacing $spacing"

# The wheel turned by N notches (button 4 in, 5 out) over window pixel
# (X, Y), then the next frames.
wheel() {  # wheel BUTTON N X Y
  xdotool mousemove --window "$window" "$3" "$4"
  sleep 0.1
  xdotool click --repeat "$2" --delay 20 "$1"
  sleep 0.3
  view
}

wheel 4 40 50 50
[ "$left $top" = "50 50" ] && [ "$spacing" -gt 100 ] ||
  fail "forty notches in at the corner: left $left, top $top, spacing $spacing"

# With the pointer on the chart's left line, the line stays where it is
# while the chart grows or shrinks about it.
echo "wheel"
before=("$left" "$spacing")
wheel 4 5 "$left" 300
[ "$spacing" -gt "${before[1]}" ] && [ "$left" = "${before[0]}" ] ||
  fail "five notches in over the left line: left $left, spacing $spacing; before: ${before[*]}"
before=("$left" "$spacing")
wheel 5 5 "$left" 300
[ "$spacing" -lt "${before[1]}" ] && [ "$left" = "${before[0]}" ] ||
  fail "five notches out over the left line: left $left, spacing $spacing; before: ${before[*]}"

echo "drag"
before=("$left" "$spacing")
xdotool mousemove --window "$window" 300 300 mousedown 1
sleep 0.1
for x in 325 350 375 400; do
  xdotool mousemove --window "$window" "$x" 300
  sleep 0.05
done
xdotool mouseup 1
sleep 0.2
view
[ "$left $spacing" = "$((before[0] + 100)) ${before[1]}" ] ||
  fail "dragging 100 pixels right: left $left, spacing $spacing; before: ${before[*]}"

# With Ctrl the wheel, over the chart's left line, and Page Up widen the
# time axis alone: the left line, the chart's top and its axis stay put.
echo "Ctrl with the wheel and Page Up"
before=("$left" "$top" "$axis" "$spacing")
xdotool mousemove --window "$window" "$left" 300
sleep 0.1
xdotool keydown ctrl click --repeat 5 --delay 20 4 keyup ctrl
sleep 0.3
view
[ "$left $top $axis" = "${before[0]} ${before[1]} ${before[2]}" ] && [ "$spacing" -gt "${before[3]}" ] ||
  fail "Ctrl and five notches in: left $left, top $top, axis $axis, spacing $spacing; before: ${before[*]}"
before=("$left" "$top" "$axis" "$spacing")
xdotool keydown ctrl
tap Page_Up
xdotool keyup ctrl
[ "$top $axis" = "${before[1]} ${before[2]}" ] && [ "$spacing" -gt "${before[3]}" ] ||
  fail "Ctrl and Page Up: top $top, axis $axis, spacing $spacing; before: ${before[*]}"
tap Home

# Twenty notches in (a zoom of 1.02^20, near 1.5, to above 3) put the chart's
# axis (chart row 230) below the window, and End shows the end of the chart,
# far right of its titles: only the overlay shows them now. Each title sits in a grey-edged box at the
# window's left edge from the top of its row (the first row at y 50), and
# the time axis is a strip along the bottom under a black line at y 586.
echo "overlay"
wheel 4 20 400 300
tap End
[ "$spacing" -gt 150 ] || fail "twenty notches in and End: grid spacing $spacing, expected a zoom above 3"
colour_is 160 160 160 0 55 || fail "no title box at the left edge of the first row"
title=$(pixels 0 52 80 9 | awk '$1 <= 8 && $2 <= 8 && $3 <= 8' | wc -l)
[ "$title" -gt 20 ] || fail "the first row's title box shows no text ($title dark pixels)"
line=$(pixels 0 586 800 1 | awk '$1 <= 8 && $2 <= 8 && $3 <= 8' | wc -l)
[ "$line" = 800 ] || fail "no axis line across the bottom ($line dark pixels of 800 on y 586)"
numbers=$(pixels 0 591 800 9 | awk '$1 <= 8 && $2 <= 8 && $3 <= 8' | wc -l)
[ "$numbers" -gt 40 ] || fail "the axis strip shows no numbers ($numbers dark pixels)"

escape() {
  xdotool keydown Escape
  sleep 0.1
  xdotool keyup Escape
}

echo "Escape, tapped"
xdotool key --delay 0 Escape
finish 0
[ -s view.bmp ] && [ -s view.out ] || fail "Escape left without writing view.bmp and view.out"
grep -q "^Writting view.bmp...$" stdout.txt && grep -q "^Writting view.out...$" stdout.txt ||
  fail "the Writting lines are missing"
mkdir escaped
cp stdout.txt view.bmp view.out escaped/

same_as_escaped() {  # same_as_escaped WHAT
  for file in stdout.txt view.bmp view.out; do
    cmp -s "$file" "escaped/$file" || fail "$1: $file differs from the one written after Escape"
  done
}

# --- The close button ------------------------------------------------------------

echo "close button"
start
./close-request "$window" || fail "cannot send the close request"
finish 0
same_as_escaped "close button"

# --- A decimal-comma locale --------------------------------------------------------

if [ -n "$locales" ]; then
  echo "de_DE.UTF-8"
  start LOCPATH="$locales" LC_ALL=de_DE.UTF-8
  escape
  finish 0
  same_as_escaped "de_DE.UTF-8"
else
  echo "de_DE.UTF-8 skipped: localedef cannot make it (scripts/setup installs locales)"
fi

# --- Two task sets, a window each ---------------------------------------------------

# Escape in whatever plenvar window is shown until SET's report is written.
# The first window may outlive its report for a moment, and the second may
# get the same window id, so the key is simply sent again until it counts.
escape_until_written() {  # escape_until_written SET
  for _ in $(seq 30); do
    [ -e "$1.out" ] && return
    window=$(xdotool search --onlyvisible --name '^plenvar - ' 2>/dev/null | head -1) || window=
    [ -n "$window" ] && timeout 2 xdotool windowfocus --sync "$window" 2>/dev/null && escape || true
    sleep 0.3
  done
  fail "Escape never ended the window of $1"
}

echo "two task sets"
cp view.in second.in
run_two_sets() {
  rm -f view.bmp view.out second.bmp second.out
  "$plenvar" view second >stdout.txt 2>stderr.txt &
  pid=$!
  escape_until_written view
  escape_until_written second
}
run_two_sets
if refused_window; then
  wait "$pid" || true
  echo "retrying: the X server refused a window: $(cat stderr.txt)"
  run_two_sets
fi
finish 0
for set in view second; do
  cmp -s "$set.bmp" escaped/view.bmp && cmp -s "$set.out" escaped/view.out ||
    fail "two task sets: $set.bmp or $set.out differs from the one written after Escape"
  grep -q "^Writting $set.out...$" stdout.txt || fail "two task sets: no Writting line for $set.out"
done
rm -f second.*

# --- Signals while the window is open ----------------------------------------

for signal in INT:130 TERM:143; do
  echo "SIG${signal%:*}"
  start
  kill -s "${signal%:*}" "$pid"
  finish "${signal#*:}"
  [ -z "$(ls view.bmp view.out view.*.tmp 2>/dev/null)" ] || fail "SIG${signal%:*} left files: $(ls view.*)"
done

# --- The display lost -------------------------------------------------------------

# An X server of its own, killed while plenvar's window is open on it: with
# the loop idle, and while the wheel keeps it drawing new frames (so that the
# loss may meet the viewer's own X calls).
for while in idle drawing; do
  echo "display lost while $while"
  rm -f view.bmp view.out display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>/dev/null &
  server=$!
  for _ in $(seq 100); do [ -s display ] && break; sleep 0.05; done
  [ -s display ] || fail "the second X server did not start"
  export DISPLAY=:$(cat display)
  "$plenvar" view >stdout.txt 2>stderr.txt &
  pid=$!
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^plenvar - view$' | head -1) ||
    fail "no window on the second X server"
  first_frame
  turning=
  if [ "$while" = drawing ]; then
    xdotool mousemove --window "$window" 400 300
    (while xdotool click 4 click 5 2>/dev/null; do :; done) &
    turning=$!
    sleep 0.5
  fi
  kill -KILL "$server"
  wait "$server" 2>/dev/null || true
  [ -n "$turning" ] && { kill "$turning" 2>/dev/null; wait "$turning" 2>/dev/null || true; }
  export DISPLAY=$display
  finish 1 "plenvar: lost the connection to the display :$(cat display); the files are written as on Escape"
  same_as_escaped "display lost while $while"
  [ -z "$(ls view.*.tmp 2>/dev/null)" ] || fail "display lost while $while: left $(ls view.*.tmp)"
done

echo "PASSED"
