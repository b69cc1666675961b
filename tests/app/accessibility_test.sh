#!/usr/bin/env bash
# The program through AT-SPI, as a screen reader gets it, on a display of
# each kind the Linux desktops give it:
#   x11       an X server (Xvfb) with a window manager (openbox)
#   wayland   natively under a Wayland compositor (weston, headless, no X),
#             Qt's wayland platform (Debian package qt6-wayland)
#   xwayland  under the same compositor through its X server (XWayland),
#             Qt's xcb platform
#   session   a Wayland desktop session as GNOME gives it: both the
#             compositor and its XWayland, and no platform named, so that Qt
#             takes whichever it prefers (wayland where qt6-wayland is
#             installed, else xcb)
#   silent    the usual desktop without a screen reader: a session bus that
#             can start the accessibility bus, which is not switched on; the
#             program must start and end by keyboard without a word on stderr
#   wayland-focus, xwayland-focus, session-focus
#             the focus checks of those three, which cannot run under
#             weston's headless backend (it has no keyboard): reported as
#             skipped (exit code 77), with the reason, so that they show as
#             not run rather than passed
# Each run has its own session bus and accessibility bus, and the bus is
# switched on as a screen reader switches it on (org.a11y.Status IsEnabled);
# accessibility_test.py then does the rest.
#
#   accessibility_test.sh MODE PROGRAM ITERATE-PROBE
set -u
mode="$1" program="$2" probe="$3"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAILED ($mode): $*"; exit 1; }

case "$mode" in
  wayland-focus|xwayland-focus|session-focus)
    echo "skipped (${mode%-focus}): 开始 has the focus at start; the address field has the focus when the box first opens:" \
         "weston's headless backend has no keyboard, so no window has the focus there (both are checked under X11)"
    exit 77 ;;
esac

if [ -z "${INSIDE_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (Debian package dbus)"
  [ -x /usr/libexec/at-spi-bus-launcher ] || fail "the accessibility bus is missing (Debian package at-spi2-core)"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi is missing (Debian package python3-pyatspi)"
  if [ "$mode" = x11 ] || [ "$mode" = silent ]; then
    exec env INSIDE_SESSION_BUS=1 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  fi
  exec env INSIDE_SESSION_BUS=1 dbus-run-session -- "$0" "$@"
fi

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; [ -n "${runtime:-}" ] && rm -rf "$runtime"; }
trap cleanup EXIT

# A session's own runtime folder, as a desktop session has one.
runtime="$(mktemp -d)"; chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

case "$mode" in
  x11|silent)
    command -v openbox >/dev/null || fail "openbox is missing"
    openbox >/dev/null 2>&1 & pids+=($!)
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    export QT_QPA_PLATFORM=xcb ;;
  wayland|xwayland|session)
    command -v weston >/dev/null || fail "weston is missing (Debian package weston)"
    unset DISPLAY
    extra=(); [ "$mode" != wayland ] && extra=(--xwayland)
    weston --backend=headless-backend.so --socket=wayland-quenlith --idle-time=0 --width=1280 --height=1024 \
           "${extra[@]}" --log="$runtime/weston.log" >/dev/null 2>&1 & pids+=($!)
    for _ in $(seq 100); do [ -S "$runtime/wayland-quenlith" ] && break; sleep 0.1; done
    [ -S "$runtime/wayland-quenlith" ] || fail "weston did not start: $(tail -3 "$runtime/weston.log" 2>/dev/null)"
    if [ "$mode" != wayland ]; then
      for _ in $(seq 100); do
        display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
        [ -n "$display" ] && break; sleep 0.1
      done
      [ -n "${display:-}" ] || fail "weston started no X server (Debian package xwayland)"
    fi
    case "$mode" in
      wayland) export WAYLAND_DISPLAY=wayland-quenlith QT_QPA_PLATFORM=wayland ;;
      # An X client only: the compositor is reached through XWayland.
      xwayland) export DISPLAY="$display" QT_QPA_PLATFORM=xcb ;;
      session) export WAYLAND_DISPLAY=wayland-quenlith DISPLAY="$display" XDG_SESSION_TYPE=wayland
               unset QT_QPA_PLATFORM ;;
    esac ;;
  *) fail "unknown mode" ;;
esac

if [ "$mode" = silent ]; then
  err="$runtime/stderr"
  LC_ALL=C.UTF-8 "$program" 2>"$err" & pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "Quenlith演示程序" | head -1)
  [ -n "$main" ] || fail "the main window did not appear"
  xdotool windowactivate --sync "$main"; sleep 0.3
  xdotool key Tab space     # 退出, by keyboard
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "Exit did not end the program"; }
  wait "$pid"; code=$?
  [ "$code" -eq 0 ] || fail "exit code $code"
  [ ! -s "$err" ] || fail "the program wrote on stderr: $(head -3 "$err")"
  echo "accessibility (silent): 1 passed, 0 failed (started and ended by keyboard, exit code 0, nothing on stderr)"
  exit 0
fi

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
    >/dev/null 2>&1 && break
  sleep 0.1
done

/usr/bin/python3 "$here/accessibility_test.py" "$program" "$probe" "$mode"
