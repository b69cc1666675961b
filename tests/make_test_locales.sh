#!/usr/bin/env bash
# Compiles the locales that the tests switch between into the folder given,
# for use through LOCPATH: de_DE (separator ","), en_US ("."), and ps_AF
# (a separator of two bytes in UTF-8).
set -euo pipefail
dir="$1"
mkdir -p "$dir"
for name in de_DE en_US ps_AF; do
  [ -d "$dir/$name.UTF-8" ] || localedef -i "$name" -f UTF-8 "$dir/$name.UTF-8"
done
