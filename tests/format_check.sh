#!/usr/bin/env bash
# Every C++ source of the tree laid out as .clang-format declares: a file
# that clang-format would change fails, with the places it would change.
#   format_check.sh CLANG-FORMAT SOURCE-DIR
set -u
format="$1" source="$2"
command -v "$format" >/dev/null || { echo "FAILED: $format is not installed (Debian package clang-format-19)"; exit 1; }
cd "$source" || exit 1
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find engine platform ui app tests bench tools web -name '*.cpp' -o -name '*.h' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "FAILED: no C++ source found in $source"; exit 1; }
report="$("$format" --dry-run --Werror "${files[@]}" 2>&1)" || {
  echo "FAILED: clang-format would change these places (run $format -i on the files):"
  grep -E 'error:' <<<"$report" | head -40
  exit 1
}
echo "ok: ${#files[@]} C++ files as .clang-format lays them out ($("$format" --version | head -1))"
