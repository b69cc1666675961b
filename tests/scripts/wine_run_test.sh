#!/usr/bin/env bash
# cmake/toolchains/wine-run.sh, which the Windows builds' tests run their
# programs through: a part of Wine's own that the program started and that
# runs on with its output must not hold up a caller that reads the output
# to its end, and the program's output, error output and exit code come
# through as they were. A stand-in for wine (first on PATH) leaves such a
# part behind, which notes when it ends.
set -euo pipefail
fail() { echo "FAILED: $*"; exit 1; }
work="$(mktemp -d)"
lingering=''
trap '[ -z "$lingering" ] || kill "$lingering" 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/wine" <<'WINE'
#!/bin/sh
echo "out: $*"
echo "err: $*" >&2
(sleep 60; echo ended >"$WINE_RUN_TEST_LINGERING.ended") &
echo "$!" >"$WINE_RUN_TEST_LINGERING"
exit 3
WINE
chmod +x "$work/wine"
export WINE_RUN_TEST_LINGERING="$work/lingering"
# Read to the end, as CTest reads a test's output.
out="$(PATH="$work:$PATH" sh "$(dirname "${BASH_SOURCE[0]}")/../../cmake/toolchains/wine-run.sh" a.exe 'b c' \
       2>"$work/err"; echo "code: $?")"
lingering="$(cat "$work/lingering")"
[ ! -e "$work/lingering.ended" ] || fail "the part of Wine's own that runs on had ended: the run waited for it"
[ "$out" = "out: a.exe b c"$'\n'"code: 3" ] || fail "the output and the exit code (3): $out"
[ "$(cat "$work/err")" = "err: a.exe b c" ] || fail "the error output: $(cat "$work/err")"
echo "wine-run: its output and exit code as they were, read to the end while a part of Wine's own ran on"
