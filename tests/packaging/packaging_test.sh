#!/usr/bin/env bash
# Checks of what ships with the program.
#   packaging_test.sh install-tree BUILD-DIR   the staged install holds exactly the expected files
#                                              (the Debian package adds its changelog and
#                                              copyright from debian/)
#   packaging_test.sh desktop FILE             desktop-file-validate: no errors, no warnings
#   packaging_test.sh metainfo FILE            appstreamcli validate --no-net: no errors, no warnings
#   packaging_test.sh windows-record RC        windres compiles the resource script, and the
#                                              record holds the versions, language and strings
#   packaging_test.sh deb DEB                  lintian: no errors, no warnings; the copyright
#                                              file names MIT; no unstripped program; the
#                                              manual page renders without warnings
# Exits 77 (skipped) when the tool it needs is not installed; scripts/test installs them.
set -u
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }; }
fail() { echo "FAILED: $*"; exit 1; }

case "${1:-}" in
install-tree)
  stage="$(mktemp -d)"; trap 'rm -rf "$stage"' EXIT
  DESTDIR="$stage" cmake --install "$2" --prefix /usr >/dev/null || fail "cmake --install failed"
  actual="$(cd "$stage" && find . -type f -o -type l | LC_ALL=C sort)"
  expected="./usr/bin/quenlith
./usr/share/applications/org.quenlith.Quenlith.desktop
./usr/share/icons/hicolor/128x128/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/16x16/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/22x22/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/24x24/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/256x256/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/32x32/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/48x48/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/64x64/apps/org.quenlith.Quenlith.png
./usr/share/icons/hicolor/scalable/apps/org.quenlith.Quenlith.svg
./usr/share/man/man1/quenlith.1.gz
./usr/share/metainfo/org.quenlith.Quenlith.metainfo.xml"
  [ "$actual" = "$expected" ] || fail "the staged install holds
$actual
expected
$expected"
  echo "ok: the staged install holds exactly the expected files"
  ;;
desktop)
  need desktop-file-validate
  report="$(desktop-file-validate "$2" 2>&1)" || fail "$report"
  ! grep -qE ': (error|warning): ' <<<"$report" || fail "$report"
  echo "ok: $2 ${report:+(}${report:+hints only)}"
  ;;
metainfo)
  need appstreamcli
  report="$(appstreamcli validate --pedantic --no-net "$2" 2>&1)" || fail "$report"
  ! grep -qE '^(E|W): ' <<<"$report" || fail "$report"
  echo "ok: $(tail -1 <<<"$report")"
  ;;
windows-record)
  need x86_64-w64-mingw32-windres
  res="$(mktemp --suffix=.res)"; trap 'rm -f "$res"' EXIT
  x86_64-w64-mingw32-windres --preprocessor=cpp "$2" -O res -o "$res" || fail "windres could not compile $2"
  record="$(x86_64-w64-mingw32-windres -i "$res" -O rc)"
  for expected in 'FILEVERSION 1, 0, 0, 0' 'PRODUCTVERSION 1, 0, 0, 0' 'BLOCK "080403A8"' \
      'VALUE "Translation", 0x804, 936' 'LANGUAGE 4, 2' 'VALUE "FileDescription", "Quenlith"' \
      'VALUE "ProductName", "Quenlith"' 'VALUE "Comments", L"\x5355\x673a\x7248"' \
      'VALUE "FileVersion", "1.0.0.0"' 'VALUE "ProductVersion", "1.0.0.0"' \
      'VALUE "OriginalFilename", "quenlith.exe"' 'RT_GROUP_ICON' 'FILETYPE 0x1'; do
    grep -qF "$expected" <<<"$record" || fail "the compiled record lacks: $expected"
  done
  # The icon: the 32 x 32 picture in 16 colours, and every size Windows asks
  # for in 32-bit colour.
  need icotool
  ico="$(sed -n 's/^1 ICON "\(.*\)"/\1/p' "$2")"
  sizes="$(icotool -l "$ico" | sed -nE 's/.*--width=([0-9]+) --height=[0-9]+ --bit-depth=32.*/\1/p' | sort -n | tr '\n' ' ')"
  [ "$sizes" = "16 20 24 32 40 48 64 256 " ] || fail "the icon $ico holds the 32-bit sizes '$sizes'"
  icotool -l "$ico" | grep -q -- '--width=32 --height=32 --bit-depth=4 --palette-size=16' ||
    fail "the icon $ico lacks the 32 x 32 picture in 16 colours"
  echo "ok: the compiled record holds version 1.0.0.0, Chinese (PRC) / 936, the strings and the icon (${sizes% } pixels)"
  ;;
deb)
  need lintian; need man
  report="$(lintian --fail-on none "$2" 2>&1)"
  ! grep -qE '^(E|W): ' <<<"$report" || fail "lintian reports:
$report"
  unpacked="$(mktemp -d)"; trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$2" "$unpacked" || fail "dpkg-deb cannot unpack $2"
  grep -qx 'License: MIT' "$unpacked/usr/share/doc/quenlith/copyright" || fail "the copyright file names no MIT licence"
  gzip -t "$unpacked/usr/share/doc/quenlith/changelog.gz" || fail "no compressed changelog"
  unstripped="$(find "$unpacked" -type f -exec file {} + | grep -E 'ELF.*not stripped' || true)"
  [ -z "$unstripped" ] || fail "unstripped in the package: $unstripped"
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man1/quenlith.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
  echo "ok: lintian ${report:+(}$(grep -cE '^[IPX]: ' <<<"$report" || true)${report:+ remarks below warning level)}; copyright MIT; stripped; manual page clean"
  ;;
*) echo "usage: $0 install-tree|desktop|metainfo|windows-record|deb ARG"; exit 2 ;;
esac
