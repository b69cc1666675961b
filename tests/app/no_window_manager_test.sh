#!/usr/bin/env bash
# With no window manager at all (an X server alone, as in a kiosk or a bare
# remote display) nothing ever reports a window's frame: the About box is
# then centred by its client area and stays there, and the program works on.
#
#   no_window_manager_test.sh PROGRAM
set -u
program="$1"
if [ -z "${INSIDE_XVFB:-}" ]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
pid=""
fail() { echo "FAILED (no window manager): $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }

"$program" & pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name "Quenlith演示程序" | head -1)
[ -n "$main" ] || fail "the main window did not appear"
# Without a window manager the keyboard goes to the window under the pointer.
xdotool mousemove --window "$main" 400 150; sleep 0.3
xdotool key F10; sleep 0.3; xdotool key Return
about=$(timeout 10 xdotool search --sync --onlyvisible --name "关于本软件" | head -1)
[ -n "$about" ] || fail "F10 and Enter did not open the About box"
place() { xwininfo -id "$about" | sed -n 's/.*Absolute upper-left \([XY]\): *\(-\?[0-9]*\)/\2/p' | tr '\n' ' '; }
size() { xwininfo -id "$about" | sed -n 's/.*\(Width\|Height\): *\([0-9]*\)/\2/p' | tr '\n' ' '; }
sleep 0.5
read -r left top < <(place)
read -r width height < <(size)
[ "$left" -eq $(( (1280 - width) / 2 )) ] && [ "$top" -eq $(( (1024 - height) / 2 )) ] ||
  fail "the box's client area (${width}x$height) is at $left,$top, not centred"
# Well past the wait for a frame: it has not moved.
sleep 3
[ "$(place)" = "$left $top " ] || fail "the box moved to $(place) after its first showing"
echo "ok (no window manager): the About box's client area is centred ($left,$top) and stays there"
kill "$pid"; wait "$pid" 2>/dev/null
exit 0
