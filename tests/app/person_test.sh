#!/usr/bin/env bash
# The program as a person meets it: a real window in a real X server (Xvfb)
# under a real window manager (openbox, metacity or xfwm4: they differ in
# how they frame, place and report windows), on a screen of the size given.
#
#   person_test.sh PROGRAM ITERATE-PROBE ARTIFACT-FOLDER WIDTHxHEIGHT [scale-2] [wm=NAME]
#
# The whole visit: Start by keyboard fills the columns with the engine's
# texts; Ctrl+Z in a column takes none of them back; a double-click on a
# value and Ctrl+C copy the whole value; F10 and Enter open the About box,
# whose outer frame is centred on the screen; minimised by the window
# manager, the box comes back where it was when About is chosen; Enter
# closes it; Exit by keyboard ends the program with code 0. Screenshots of
# both windows go to the folder given.
# With "scale-2" the program runs at Qt's scale factor 2 and the test checks
# that the main window, frame included, lies on the screen.
set -u
program="$1"; probe="$2"; out="$3"; screen="$4"; mode="" wm_name=openbox
for extra in "${@:5}"; do
  case "$extra" in
    wm=*) wm_name="${extra#wm=}" ;;
    *) mode="$extra" ;;
  esac
done
if [ -z "${INSIDE_XVFB:-}" ]; then
  # xfwm4 keeps its settings in a D-Bus service (xfconf): it gets a
  # session bus, as in the desktop it comes with.
  if [ "$wm_name" = xfwm4 ]; then
    exec env INSIDE_XVFB=1 dbus-run-session -- xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
  fi
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi
screen_width=${screen%x*} screen_height=${screen#*x}
mkdir -p "$out"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
pid="" wm=""
fail() { echo "FAILED ($wm_name $screen${mode:+ $mode}): $*"; kill $pid $wm 2>/dev/null; exit 1; }
ok() { echo "ok ($wm_name $screen${mode:+ $mode}): $*"; }

# A real window manager, as users have: it frames, places and focuses the
# windows (from Debian; scripts/test installs them).
case "$wm_name" in
  openbox) wm_command=(openbox) ;;
  metacity) wm_command=(metacity --replace) ;;
  xfwm4) wm_command=(xfwm4 --replace --compositor=off) ;;
  *) fail "unknown window manager" ;;
esac
command -v "${wm_command[0]}" >/dev/null || fail "$wm_name is not installed"
"${wm_command[@]}" >/dev/null 2>&1 & wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# The outer frame of a window as "left top width height": the client area
# and the frame extents the window manager reports.
frame_of() {
  local info x y w h fl fr ft fb
  info="$(xwininfo -id "$1")"
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info"); h=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r fl fr ft fb < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  [ -n "${fb:-}" ] || return 1
  echo $((x - fl)) $((y - ft)) $((w + fl + fr)) $((h + ft + fb))
}

if [ "$mode" = scale-2 ]; then
  QT_SCALE_FACTOR=2 "$program" & pid=$!
else
  "$program" & pid=$!
fi
main=$(timeout 20 xdotool search --sync --onlyvisible --name "Quenlith演示程序" | head -1)
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowactivate --sync "$main"; sleep 0.5

if [ "$mode" = scale-2 ]; then
  # The window manager reports the frame a moment after mapping; the window
  # is then placed by its outer size.
  for _ in $(seq 50); do frame_of "$main" >/dev/null && break; sleep 0.1; done
  sleep 0.5
  read -r left top width height < <(frame_of "$main") || fail "the window manager reports no frame for the main window"
  if [ "$left" -lt 0 ] || [ "$top" -lt 0 ] || [ $((left + width)) -gt "$screen_width" ] ||
     [ $((top + height)) -gt "$screen_height" ]; then
    fail "the main window's frame ${width}x$height at $left,$top goes off the ${screen} screen"
  fi
  ok "at scale 2 the main window's frame (${width}x$height at $left,$top) lies on the screen"
  import -window root "$out/main-window-scale-2-$screen-$wm_name.png" || fail "no screenshot"
  xdotool key --window "$main" alt+F4 2>/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  kill "$wm" 2>/dev/null
  exit 0
fi

# Start has the focus: Space presses it.
xdotool key space; sleep 0.5
import -window "$main" "$out/main-window-$screen-$wm_name.png" || fail "no screenshot"

# The columns' x in the window, from the form; the menu bar's height is the
# window's height less the form's client height (286).
column_x=(0 60 200 340 470 600 730)
menu_height=$(( $(xwininfo -id "$main" | sed -n 's/.*Height: *//p') - 286 ))
column_text() { # i: the text of column x<i>, copied out through the clipboard
  xdotool mousemove --window "$main" "${column_x[$1]}" $((menu_height + 120)) click 1; sleep 0.2
  xdotool key ctrl+a ctrl+c; sleep 0.3
  xclip -selection clipboard -o
}
expected_column() { printf 'x%s\n' "$1"; "$probe" table | tail -n 13 | cut -d' ' -f"$1" | "$probe" text; }

copied="$(column_text 1)"
[ "$copied" = "$(expected_column 1)" ] || fail "column x1 reads
$copied
expected
$(expected_column 1)"
ok "column x1 holds the header and the 13 iterates of x1"

# Ctrl+Z in two columns: the values Start appended are not the user's edits.
for i in 1 6; do
  xdotool mousemove --window "$main" "${column_x[$i]}" $((menu_height + 120)) click 1; sleep 0.2
  xdotool key ctrl+End ctrl+z ctrl+z ctrl+z; sleep 0.3
done
for i in 1 2 3 4 5 6; do
  [ "$(column_text "$i")" = "$(expected_column "$i")" ] || fail "after Ctrl+Z column x$i reads
$(column_text "$i")"
done
ok "Ctrl+Z took back none of the values: every column holds its header and 13 values"

# A double-click on a value selects all of it: the first line below the
# header whose double-click selects anything is compared with the values.
values="$("$probe" table | tail -n 13 | cut -d' ' -f1 | "$probe" text)"
selected=""
for y in $(seq $((menu_height + 30)) 3 $((menu_height + 80))); do
  printf 'nothing' | xclip -selection clipboard
  xdotool mousemove --window "$main" 40 "$y" click --repeat 2 --delay 80 1; sleep 0.3
  xdotool key ctrl+c; sleep 0.3
  selected="$(xclip -selection clipboard -o)"
  [ "$selected" != nothing ] && [ "$selected" != x1 ] && [ -n "$selected" ] && break
done
grep -qxF -- "$selected" <<<"$values" || fail "a double-click on a value of column x1 selected '$selected'"
ok "a double-click selected the whole value $selected"

# F10 highlights the menu bar's first item; Enter chooses it: the About box.
xdotool key F10; sleep 0.3
xdotool key Return
about=$(timeout 10 xdotool search --sync --onlyvisible --name "关于本软件" | head -1)
[ -n "$about" ] || fail "F10 and Enter did not open the About box"
ok "F10 and Enter opened the About box"
xdotool windowactivate --sync "$about"; sleep 0.5

# Its outer frame (title bar and borders, as the window manager reports
# them) is centred on the screen, within 2 pixels.
read -r left top width height < <(frame_of "$about") || fail "the window manager reports no frame for the About box"
dx=$(( (screen_width - width) / 2 - left )) dy=$(( (screen_height - height) / 2 - top ))
if [ "${dx#-}" -gt 2 ] || [ "${dy#-}" -gt 2 ]; then
  fail "the About box's frame is at $left,$top (${width}x$height), not centred at $(( (screen_width - width) / 2 )),$(( (screen_height - height) / 2 ))"
fi
ok "the About box's outer frame is centred on the screen (off by $dx,$dy)"
import -window "$about" "$out/about-box-$screen-$wm_name.png" || fail "no screenshot of the About box"

# Minimised by the window manager, the box comes back where it was when
# About is chosen from the menu bar.
xdotool windowminimize --sync "$about"; sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "关于本软件")" ] || fail "the window manager did not minimise the About box"
xdotool windowactivate --sync "$main"; sleep 0.3
xdotool mousemove --window "$main" 20 $((menu_height / 2)) click 1
again=$(timeout 10 xdotool search --sync --onlyvisible --name "关于本软件" | head -1)
[ "$again" = "$about" ] || fail "About did not bring the minimised box back"
read -r left2 top2 _ _ < <(frame_of "$about")
[ "$left2,$top2" = "$left,$top" ] || fail "the box came back at $left2,$top2, not where it was ($left,$top)"
ok "About brought the minimised box back where it was"

xdotool windowactivate --sync "$about"; sleep 0.3
xdotool key Return; sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "关于本软件")" ] || fail "Enter did not hide the About box"
ok "Enter hid the About box"

# Exit by keyboard: from column x1, Shift+Tab reaches Exit.
xdotool windowactivate --sync "$main"; sleep 0.3
xdotool mousemove --window "$main" 60 $((menu_height + 120)) click 1; sleep 0.2
xdotool key shift+Tab space
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid"; code=$?
kill "$wm" 2>/dev/null
[ "$code" -eq 0 ] || fail "the program ended with code $code"
ok "Exit ended the program with code 0; screenshots in $out"
