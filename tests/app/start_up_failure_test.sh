#!/usr/bin/env bash
# When no window can be opened, not even the error box, the program names
# the cause in one line on standard error, after Qt's messages that explain
# it, and exits with code 1, without a core dump. Three causes:
# - no display at all (and one that cannot be reached);
# - a platform plugin name that does not exist;
# - the platform plugins missing (a qt.conf points Qt at an empty folder),
#   while a display works.
#   start_up_failure_test.sh PROGRAM
set -u
program="$(readlink -f "$1")"
status=0
work="$(mktemp -d)"
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT

# expect LABEL PATTERN COMMAND...: exit code 1, the last line of standard
# error the program's own, naming the cause.
expect() {
  local label="$1" pattern="$2"; shift 2
  "$@" 2>"$work/err" >/dev/null
  local code=$? last; last="$(tail -n 1 "$work/err")"
  if [ "$code" -ne 1 ] || ! [[ "$last" =~ ^[A-Za-z-]+:\ cannot\ open\ a\ window:\ $pattern ]]; then
    echo "FAILED ($label): exit code $code, standard error:"; cat "$work/err"; status=1
  else
    echo "ok ($label): $last"
  fi
}

expect "no display" "no display could be reached" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
expect "a display that cannot be reached" "no display could be reached" \
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 "$program"
expect "unknown plugin" 'the Qt platform plugin "nosuchplatform" was not found; Qt has no platform plugin of that name' \
  env QT_QPA_PLATFORM=nosuchplatform "$program"
# Qt's own explanation comes first.
grep -q 'Could not find the Qt platform plugin "nosuchplatform"' "$work/err" ||
  { echo "FAILED: Qt's own message is missing"; status=1; }

# A working display, but no platform plugins where Qt looks for them.
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$work/app/plugins"
cp "$program" "$work/app/quenlith"
printf '[Paths]\nPlugins = %s\n' "$work/app/plugins" >"$work/app/qt.conf"
expect "plugins missing" 'the Qt platform plugin "xcb" was not found; it comes with the Debian package libqt6gui6' \
  env -u WAYLAND_DISPLAY -u QT_PLUGIN_PATH DISPLAY="$display" QT_QPA_PLATFORM=xcb "$work/app/quenlith"
exit $status
