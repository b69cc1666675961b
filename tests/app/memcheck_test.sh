#!/usr/bin/env bash
# Runs the program's windows under Memcheck (a few presses, About, Exit) and
# judges each definite leak and each invalid read or write by where it
# happened: the allocation of a leak, the access of an invalid read or
# write, at its innermost frame outside Valgrind's own allocator. Where that
# is the program's code (a source file under SOURCE-ROOT), the test fails.
# Where it is another object (a system library, whoever called it), the
# record is counted and shown, not judged: a library may keep or lose memory
# inside itself, as fontconfig does with its configuration on the first font
# query.
#
#   memcheck_test.sh VALGRIND SCENARIO SOURCE-ROOT [SCENARIO-NAME [EXPECT]]
# EXPECT: "clean" (the default: no record in the program's code),
# "library-leak" (clean, and the leak planted in the test's library seen
# outside it) or "own-leak" (the planted leak in the program's code is
# found, and failed on).
set -u
valgrind="$1" scenario="$2" root="$3" name="${4:-presses-then-exit}" expect="${5:-clean}"
log="$(mktemp)"; trap 'rm -f "$log"' EXIT
# Under Memcheck the program runs some 50 times slower: the scenario's
# watchdog allows for that, from the start of its message loop.
QUENLITH_WATCHDOG_SECONDS=300 "$valgrind" --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --num-callers=40 --fullpath-after= --log-file="$log" "$scenario" "$name"
code=$?

# Each error record is a block of lines starting with "==pid== " up to a
# blank one. Its place: the first frame that is not Valgrind's allocator.
records=$(awk -v root="$root/" '
  function judge() {
    if (!inrec) return
    print (place ~ ("\\(" root) ? "OWN" : "OTHER") "\t" where "\t" head
    inrec = 0
  }
  /^==[0-9]+== (Invalid (read|write)|[0-9,]+ (\(.*\) )?bytes in [0-9,]+ blocks are definitely lost)/ {
    judge(); inrec = 1; head = $0; sub(/^==[0-9]+== /, "", head); place = ""; where = ""; next
  }
  inrec && /^==[0-9]+== *$/ { judge(); next }
  inrec && /^==[0-9]+== +(at|by) 0x/ && place == "" && $0 !~ /vg_replace_malloc\.c|\/vgpreload_[^/]*\.so\)/ {
    place = $0; where = $0; sub(/^==[0-9]+== +(at|by) 0x[0-9A-Fa-f]+: /, "", where)
  }
  END { judge() }
' "$log")
own=$(grep -c '^OWN' <<<"$records")
other=$(grep -c '^OTHER' <<<"$records")
grep -E "ERROR SUMMARY" "$log" | head -1
echo "Memcheck records: $own in the program's code, $other in other objects (not judged)"
grep '^OTHER' <<<"$records" | cut -f2,3 | sed 's/^/  other: /' | head -10

status=0
if [ "$code" -ne 0 ]; then echo "FAILED: the scenario exited with $code"; cat "$log"; status=1; fi
case "$expect" in
  clean|library-leak)
    if [ "$own" -ne 0 ]; then
      echo "FAILED: Memcheck errors in the program's own code:"
      grep '^OWN' <<<"$records" | cut -f2,3 | sed 's/^/  /'
      status=1
    fi
    if [ "$expect" = library-leak ] && ! grep -q $'^OTHER\tPlantedLibraryLeak' <<<"$records"; then
      echo "FAILED: the leak planted in the test's library was not seen"; status=1
    fi
    [ $status -eq 0 ] && echo "ok: no definite leaks and no invalid reads or writes in the program's code" ;;
  own-leak)
    if grep -q $'^OWN\t.*PlantOwnLeak' <<<"$records"; then
      echo "ok: the leak planted in the program's code is judged the program's"
    else
      echo "FAILED: the leak planted in the program's code was not judged the program's"; cat "$log"; status=1
    fi ;;
  *) echo "unknown expectation $expect"; status=2 ;;
esac
exit $status
