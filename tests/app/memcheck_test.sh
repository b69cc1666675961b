#!/usr/bin/env bash
# Runs the program's windows under Memcheck (a few presses, About, Exit) and
# fails on a definite leak, or an invalid read or write, whose stack passes
# through the program's own code. The system's libraries are not judged.
set -u
valgrind="$1"; scenario="$2"
log="$(mktemp)"
"$valgrind" --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --num-callers=40 --log-file="$log" "$scenario" presses-then-exit
code=$?
# Each error record is a block of lines starting with "==pid== " up to a blank one.
own=$(awk '
  /^==[0-9]+== (Invalid (read|write)|[0-9,]+ (\(.*\) )?bytes in [0-9,]+ blocks are definitely lost)/ { rec = $0; inrec = 1; next }
  inrec && /^==[0-9]+== *$/ { if (rec ~ /(TForm|TApplication|TMemo|quenlith|Unit[12]|RunJacobi|IterateTo|app_scenario)/) print rec "\n"; inrec = 0; next }
  inrec { rec = rec "\n" $0 }
' "$log")
grep -E "ERROR SUMMARY|definitely lost|Invalid (read|write)" "$log" | head -5
status=0
if [ "$code" -ne 0 ]; then echo "FAILED: the scenario exited with $code"; cat "$log"; status=1; fi
if [ -n "$own" ]; then echo "FAILED: Memcheck errors in the program's own code:"; echo "$own"; status=1; fi
rm -f "$log"
[ $status -eq 0 ] && echo "ok: no definite leaks and no invalid reads or writes in the program's code"
exit $status
