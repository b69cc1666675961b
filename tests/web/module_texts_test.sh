#!/usr/bin/env bash
# The page's conversion (the WebAssembly module through engine.mjs) gives
# the native engine's text for every 4099th bit pattern, every length of
# text from 1 to 21 characters among them (10 and -1 give the two-character
# ones).
#   module_texts_test.sh MODULE ITERATE-PROBE
set -u
module="$1" probe="$2" stride=4099
here="$(cd "$(dirname "$0")" && pwd)"
[ -f "$module" ] || { echo "FAILED: the module $module is not built: run scripts/web"; exit 1; }
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
extra=(41200000 BF800000)
node "$here/module_texts.mjs" "$module" "$stride" "${extra[@]}" >"$work/page" || { echo "FAILED: the module did not run"; exit 1; }
{ "$probe" texts --stride "$stride"; printf '%s\n' "${extra[@]}" | LC_ALL=C "$probe" text; } >"$work/native"
lines=$(wc -l <"$work/native")
lengths=$(awk '{ print length($NF) }' "$work/page" | sort -un | tr '\n' ' ')
if ! cmp -s "$work/page" "$work/native"; then
  echo "FAILED: $(diff "$work/page" "$work/native" | grep -c '^<') of $lines texts differ, first: $(diff "$work/page" "$work/native" | grep '^[<>]' | head -2 | tr '\n' ' ')"
  exit 1
fi
[ "$lines" -eq $((1047809 + ${#extra[@]})) ] || { echo "FAILED: $lines texts, expected $((1047809 + ${#extra[@]}))"; exit 1; }
[ "$lengths" = "$(seq -s ' ' 1 21) " ] || { echo "FAILED: not every length of text was seen: $lengths"; exit 1; }
echo "ok: $lines texts equal to the native engine's; text lengths seen: $lengths"
