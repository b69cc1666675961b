#!/usr/bin/env bash
# The program as a person meets it: a real window in a real X server (Xvfb)
# under a real window manager (openbox).
# Start by keyboard fills the columns; the text copied out of column x1 is
# the engine's; About opens the box and Enter closes it; Exit by keyboard ends
# the program with code 0. Screenshots of both windows go to the folder given.
#   person_test.sh PROGRAM ITERATE-PROBE ARTIFACT-FOLDER
set -u
if [ -z "${INSIDE_XVFB:-}" ]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
program="$1"; probe="$2"; out="$3"
mkdir -p "$out"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
fail() { echo "FAILED: $*"; kill "$pid" "$wm" 2>/dev/null; exit 1; }

# A real window manager, as users have: it frames, places and focuses the
# windows (openbox, small, from Debian; scripts/test installs it).
command -v openbox >/dev/null || { echo "FAILED: openbox is not installed"; exit 1; }
openbox >/dev/null 2>&1 & wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

"$program" & pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name "Quenlith演示程序" | head -1)
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowactivate --sync "$main"; sleep 0.5

# Start has the focus: Space presses it.
xdotool key space; sleep 0.5
import -window "$main" "$out/main-window.png" || fail "no screenshot"

# Select all of column x1 and copy it.
xdotool mousemove --window "$main" 60 120 click 1; sleep 0.2
xdotool key ctrl+a ctrl+c; sleep 0.3
copied="$(xclip -selection clipboard -o)"
expected="$(printf 'x1\n'; "$probe" table | tail -n 13 | cut -d' ' -f1 | "$probe" text)"
[ "$copied" = "$expected" ] || fail "column x1 reads
$copied
expected
$expected"
echo "ok: column x1 holds the header and the 13 iterates of x1"

# About from the menu bar.
xdotool mousemove --window "$main" 20 8 click 1
about=$(timeout 10 xdotool search --sync --onlyvisible --name "关于本软件" | head -1)
[ -n "$about" ] || fail "the About box did not appear"
xdotool windowactivate --sync "$about"; sleep 0.5
# Its outer frame (title bar and borders, as the window manager reports
# them) is centred on the 1280x800 screen.
info="$(xwininfo -id "$about")"
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
w=$(sed -n 's/.*Width: *//p' <<<"$info"); h=$(sed -n 's/.*Height: *//p' <<<"$info")
read -r fl fr ft fb < <(xprop -id "$about" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
[ -n "${fb:-}" ] || fail "the window manager reports no frame for the About box"
left=$((x - fl)) top=$((y - ft)) width=$((w + fl + fr)) height=$((h + ft + fb))
if [ $(( (1280 - width) / 2 - left )) -ne 0 ] || [ $(( (800 - height) / 2 - top )) -ne 0 ]; then
  fail "the About box's frame is at $left,$top (${width}x$height), not centred at $(( (1280 - width) / 2 )),$(( (800 - height) / 2 ))"
fi
echo "ok: the About box's outer frame is centred on the screen"
import -window "$about" "$out/about-box.png" || fail "no screenshot of the About box"
xdotool key Return; sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "关于本软件")" ] || fail "Enter did not hide the About box"
echo "ok: About opened the box and Enter hid it"

# Exit by keyboard: from column x1, Shift+Tab reaches Exit.
xdotool windowactivate --sync "$main"; sleep 0.3
xdotool mousemove --window "$main" 60 120 click 1; sleep 0.2
xdotool key shift+Tab space
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid"; code=$?
kill "$wm" 2>/dev/null
[ "$code" -eq 0 ] || fail "the program ended with code $code"
echo "ok: Exit ended the program with code 0; screenshots in $out"
