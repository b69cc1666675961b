#!/bin/sh
# wine-run PROGRAM [ARG...]: PROGRAM run by Wine, as the Windows builds'
# tests run their programs (and CTest asks a test program for its cases),
# its standard output and error passed on once Wine has ended.
#
# Wine starts parts of its own (the desktop's explorer, services) from the
# program that first needs them, and they inherit its standard output and
# error, Unix descriptors and all, and may run on after it, up to the end of
# the prefix's server. A caller that reads the output to its end, as CTest
# does, would wait for them as well, up to its timeout: here they inherit
# files of this script's instead, which it reads once Wine has ended.
set -u
dir="$(mktemp -d "${TMPDIR:-/tmp}/wine-run-XXXXXX")" || exit 125
trap 'rm -rf "$dir"' EXIT
code=0
wine "$@" >"$dir/out" 2>"$dir/err" || code=$?
cat "$dir/out"
cat "$dir/err" >&2
exit "$code"
