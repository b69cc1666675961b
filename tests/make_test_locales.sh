#!/usr/bin/env bash
# Compiles the locales that the tests switch between into the folder given,
# for use through LOCPATH: de_DE (separator ","), en_US ("."), ps_AF (a
# separator of two bytes in UTF-8), and two made from en_US for the
# separator's edge cases: en_XA, whose decimal point is empty (bad data,
# which localedef compiles only when forced), and en_XB in ISO-8859-1, whose
# decimal point is the middle dot, one byte beyond ASCII there.
set -euo pipefail
dir="$1"
mkdir -p "$dir"
# Where they cannot be made (no localedef, no locale sources), the tests that
# need them report themselves skipped; the others do not need them.
if ! command -v localedef >/dev/null; then
  echo "localedef is missing (Debian package locales): the tests that switch locales will be skipped"
  exit 0
fi
for name in de_DE en_US ps_AF; do
  [ -d "$dir/$name.UTF-8" ] || localedef -i "$name" -f UTF-8 "$dir/$name.UTF-8" ||
    echo "the locale $name.UTF-8 could not be made: the tests that use it will be skipped"
done
# made NAME CHARMAP POINT: en_US with the decimal point POINT, compiled in
# CHARMAP with -c, which writes the locale despite what localedef finds
# wrong with it (the empty point, characters en_US names that ISO-8859-1
# lacks); it then exits with 1, so the locale's folder is what tells.
made() {
  local name="$1" charmap="$2" point="$3" source
  [ -d "$dir/$name.$charmap" ] && return 0
  source="$(mktemp -d)"
  sed "s/^decimal_point[[:space:]].*/decimal_point \"$point\"/" /usr/share/i18n/locales/en_US >"$source/$name"
  localedef -c -i "$source/$name" -f "$charmap" "$dir/$name.$charmap" >/dev/null 2>&1 || true
  rm -rf "$source"
  [ -d "$dir/$name.$charmap" ] || echo "the locale $name.$charmap could not be made: the tests that use it will be skipped"
}
made en_XA UTF-8 ''
made en_XB ISO-8859-1 '<U00B7>'
exit 0
