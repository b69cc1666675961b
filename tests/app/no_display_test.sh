#!/usr/bin/env bash
# Without a display the program cannot show even its error box: it must say
# so in one line on standard error and exit with code 1, without a core dump.
set -u
program="$1"
status=0
for display in "" ":97"; do
  err="$(mktemp)"
  if [ -z "$display" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>"$err" >/dev/null
  else
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program" 2>"$err" >/dev/null
  fi
  code=$?
  lines=$(grep -v XDG_RUNTIME_DIR "$err" | wc -l)
  if [ "$code" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "cannot open a window" "$err"; then
    echo "FAILED with DISPLAY='$display': exit code $code, standard error:"; cat "$err"; status=1
  else
    echo "ok with DISPLAY='$display': $(grep -v XDG_RUNTIME_DIR "$err")"
  fi
  rm -f "$err"
done
exit $status
