#!/usr/bin/env bash
# Compiles the locales that the tests switch between into the folder given,
# for use through LOCPATH: de_DE (separator ","), en_US ("."), and ps_AF
# (a separator of two bytes in UTF-8).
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
exit 0
