#!/usr/bin/env bash
# Checks of what ships with the program.
#   packaging_test.sh install-tree BUILD-DIR   the staged install holds each file in its place,
#                                              its entry names the installed program and icon
#                                              (the Debian package adds its changelog and
#                                              copyright from debian/), and every path its
#                                              manual page names is there
#   packaging_test.sh desktop FILE             desktop-file-validate: no errors, no warnings;
#                                              the entry in the Education menu
#   packaging_test.sh metainfo FILE VERSION DATE
#                                              appstreamcli validate --pedantic --no-net: no
#                                              errors, warnings or pedantic hints; a content
#                                              rating, the Education category, the release
#                                              VERSION of DATE
#   packaging_test.sh windows-record RC VERSION YEAR
#                                              windres compiles the resource script, and the
#                                              record holds VERSION, the language and strings,
#                                              and the notice of YEAR
#   packaging_test.sh sources DIR              no year written by hand in the files of DIR
#                                              (packaging/): each comes from debian/changelog
#   packaging_test.sh installed ROOT           the package as installed under ROOT (/ in an
#                                              autopkgtest testbed): its entry and metadata
#                                              pass the two modes above, it brought a font with
#                                              Chinese characters, its icon is in the hicolor
#                                              theme, every path its manual page names is there
#   packaging_test.sh deb DEB                  lintian: no errors, no warnings; the copyright
#                                              file names MIT; no unstripped program; the
#                                              manual page renders without warnings, and every
#                                              path it names is in the package
# Exits 77 (skipped) when the tool it needs is not installed; scripts/test installs them.
set -u
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }; }
fail() { echo "FAILED: $*"; exit 1; }

# window_title WINDOW: the window's title, as the tests' table of what the
# windows show gives it (tests/expected/windows.json), through its Python
# reader (tests/harness/expected.py).
window_title() {
  PYTHONPATH="$(dirname "$0")/.." python3 -c 'import sys; from harness.expected import title; print(title(sys.argv[1]))' "$1"
}

# named_paths_exist ROOT PAGE [SKIP]: every absolute path the manual page
# PAGE (gzipped) names is under ROOT, a name with * matching one file at
# least; paths under SKIP (what the Debian package adds) are let be.
named_paths_exist() {
  local root="$1" page="$2" skip="${3:-}" path found=0
  while read -r path; do
    [ -n "$skip" ] && [ "${path#"$skip"}" != "$path" ] && continue
    compgen -G "$root$path" >/dev/null || fail "the manual page names $path, which is not installed"
    found=$((found + 1))
  done < <(zcat "$page" | sed 's/\\-/-/g' | grep -oE '/usr/[^ ]+' | sed 's/[.,;)]*$//' | sort -u)
  [ "$found" -gt 0 ] || fail "the manual page names no installed path"
}

case "${1:-}" in
install-tree)
  stage="$(mktemp -d)"; trap 'rm -rf "$stage"' EXIT
  DESTDIR="$stage" cmake --install "$2" --prefix /usr >/dev/null || fail "cmake --install failed"
  cd "$stage" || fail "no staging folder"
  # Everything in its place: the program, the entry, the metadata, the
  # manual page and the icons; nothing anywhere else.
  stray="$(find . \( -type f -o -type l \) ! -path ./usr/bin/quenlith ! -path './usr/share/applications/*.desktop' \
             ! -path './usr/share/metainfo/*.metainfo.xml' ! -path './usr/share/man/man1/*.1.gz' \
             ! -path './usr/share/icons/hicolor/*/apps/*' | LC_ALL=C sort)"
  [ -z "$stray" ] || fail "the staged install holds files outside their places: $stray"
  [ -x usr/bin/quenlith ] || fail "the staged install has no usr/bin/quenlith"
  [ -f usr/share/man/man1/quenlith.1.gz ] || fail "the staged install has no manual page"
  entries=(usr/share/applications/*.desktop)
  [ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "the staged install holds not one desktop entry: ${entries[*]}"
  entry="${entries[0]}" id="$(basename "${entries[0]}" .desktop)"
  [ -f "usr/share/metainfo/$id.metainfo.xml" ] || fail "no AppStream metadata for $id"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metadata does not name the entry $id.desktop"
  # What the entry starts is the installed program, by a name the PATH finds.
  exec_line="$(sed -n 's/^Exec=//p' "$entry")"
  program="${exec_line%% *}"
  [ -n "$program" ] && [ "${program#/}" = "$program" ] && [ -x "usr/bin/$program" ] ||
    fail "the entry's Exec=$exec_line names no program of the install's usr/bin"
  # Its icon: in the hicolor theme as scalable SVG and as PNGs, each of its
  # folder's size.
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  [ -f "usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the entry's Icon=$icon has no scalable SVG"
  sizes=0
  for png in usr/share/icons/hicolor/*/apps/*.png; do
    [ "$(basename "$png")" = "$icon.png" ] || fail "an icon not named for the entry: $png"
    folder="$(basename "$(dirname "$(dirname "$png")")")"
    file -b "$png" | grep -q "^PNG image data, ${folder/x/ x }," || fail "$png is not a PNG of $folder pixels: $(file -b "$png")"
    sizes=$((sizes + 1))
  done
  [ -f "usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the entry's Icon=$icon has no 48x48 PNG"
  named_paths_exist "$stage" usr/share/man/man1/quenlith.1.gz /usr/share/doc/
  echo "ok: the staged install holds the program, the entry (Exec=$exec_line, Icon=$icon, $sizes PNG sizes and SVG), the metadata and the manual page, and every path it names"
  ;;
desktop)
  need desktop-file-validate
  report="$(desktop-file-validate "$2" 2>&1)" || fail "$report"
  ! grep -qE ': (error|warning): ' <<<"$report" || fail "$report"
  # A teaching program: in the desktop's Education menu, named in Chinese as
  # its window is captioned (the tests' table of what the windows show).
  categories="$(sed -n 's/^Categories=//p' "$2")"
  [[ ";$categories" == *";Education;"* ]] || fail "the entry is not in the Education menu: Categories=$categories"
  caption="$(window_title Form1)"
  [ "$(sed -n 's/^Name\[zh_CN\]=//p' "$2")" = "$caption" ] ||
    fail "the entry's Chinese name is not the window's caption \"$caption\": $(grep '^Name\[zh_CN\]' "$2")"
  echo "ok: $2 ${report:+(}${report:+hints only)}"
  ;;
metainfo)
  # Pedantic: every error, warning and pedantic hint counts, but one (infos
  # name tags that an older appstreamcli does not know). The project has no
  # home page, and names none rather than an address that does not reach
  # it: newer appstreamcli warn of that (url-homepage-missing), which is
  # let be.
  need appstreamcli
  report="$(appstreamcli validate --pedantic --no-net "$2" 2>&1)" || true
  problems="$(grep -E '^[EWP]: ' <<<"$report" | grep -v ': url-homepage-missing$' || true)"
  [ -z "$problems" ] || fail "$report"
  grep -qE 'Validation (was successful|failed)' <<<"$report" || fail "appstreamcli said no verdict: $report"
  # What software centres show of it: rated for every age (with no rating
  # they mark it unrated), under Education, and this release.
  grep -qE '<content_rating type="oars-1\.[01]" */>|<content_rating type="oars-1\.[01]">' "$2" ||
    fail "no OARS content rating: software centres mark the program unrated"
  grep -qF '<category>Education</category>' "$2" || fail "not in the Education category"
  caption="$(window_title Form1)"
  grep -qF "<name xml:lang=\"zh-CN\">$caption</name>" "$2" || fail "the Chinese name is not the window's caption \"$caption\""
  grep -qF "<release version=\"$3\" date=\"$4\">" "$2" || fail "no release $3 of $4: $(grep -F '<release ' "$2")"
  verdict="$(tail -1 <<<"$report")"
  grep -q ': url-homepage-missing$' <<<"$report" && verdict="appstreamcli: no problem but the missing home page"
  echo "ok: $verdict; rated, Education, release $3 of $4"
  ;;
windows-record)
  need x86_64-w64-mingw32-windres
  res="$(mktemp --suffix=.res)"; trap 'rm -f "$res"' EXIT
  x86_64-w64-mingw32-windres --preprocessor=cpp "$2" -O res -o "$res" || fail "windres could not compile $2"
  record="$(x86_64-w64-mingw32-windres -i "$res" -O rc)"
  version="$3" numbers="${3//./, }"
  for expected in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" 'BLOCK "080403A8"' \
      'VALUE "Translation", 0x804, 936' 'LANGUAGE 4, 2' 'VALUE "FileDescription", "Quenlith"' \
      'VALUE "ProductName", "Quenlith"' 'VALUE "Comments", L"\x5355\x673a\x7248"' \
      "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
      'VALUE "OriginalFilename", "quenlith.exe"' 'RT_GROUP_ICON' 'FILETYPE 0x1' \
      "$4 The Quenlith developers, MIT licence"; do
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
  echo "ok: the compiled record holds version $version, Chinese (PRC) / 936, the strings and the icon (${sizes% } pixels)"
  ;;
sources)
  # (A number after "=" is a value of its own, as the language LANG=2052.)
  years="$(grep -rnE '(^|[^0-9=x])(19|20)[0-9]{2}([^0-9]|$)' "$2" || true)"
  [ -z "$years" ] || fail "a year written by hand, where debian/changelog's must come in:"$'\n'"$years"
  echo "ok: no year written by hand in $2"
  ;;
installed)
  root="${2%/}"
  entry="$root/usr/share/applications/org.quenlith.quenlith.desktop"
  metainfo="$root/usr/share/metainfo/org.quenlith.quenlith.metainfo.xml"
  [ -f "$entry" ] && [ -f "$metainfo" ] || fail "the package is not installed under ${root:-/}: no entry or metadata"
  "$0" desktop "$entry" || exit 1
  # The release the metadata must name: the installed package's version and
  # its changelog's date.
  version="$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' quenlith)" ||
    fail "dpkg knows no quenlith under ${root:-/}"
  stamp="$(zcat "$root/usr/share/doc/quenlith/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)"
  date="$(date -u -d "$stamp" +%Y-%m-%d)" || fail "the changelog's newest entry has no date: $stamp"
  "$0" metainfo "$metainfo" "$version" "$date" || exit 1
  need fc-list
  if [ -n "$root" ]; then fonts="$(FONTCONFIG_SYSROOT="$root" fc-list ':lang=zh' family)"
  else fonts="$(fc-list ':lang=zh' family)"; fi
  [ -n "$fonts" ] || fail "no font with Chinese characters is installed: the window texts would show as boxes"
  # The entry's icon in one of the hicolor theme's folders, as its
  # index.theme lists them: the scalable one and a 48 x 48 one at least.
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  theme="$root/usr/share/icons/hicolor"
  folders="$(sed -n 's/^Directories=//p' "$theme/index.theme" | tr ',' ' ')"
  found=''
  for folder in $folders; do
    for kind in png svg xpm; do [ -f "$theme/$folder/$icon.$kind" ] && found="$found $folder"; done
  done
  [[ " $found " == *" scalable/apps "* ]] && [[ "$found" == *" 48x48/apps"* ]] ||
    fail "the entry's Icon=$icon is not in the hicolor theme as scalable and 48x48 (found in:$found)"
  named_paths_exist "$root" "$root/usr/share/man/man1/quenlith.1.gz"
  echo "ok: installed under ${root:-/}: entry and metadata valid, release $version of $date, fonts: $(head -1 <<<"$fonts"), icon in$found"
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
  named_paths_exist "$unpacked" "$unpacked/usr/share/man/man1/quenlith.1.gz"
  echo "ok: lintian ${report:+(}$(grep -cE '^[IPX]: ' <<<"$report" || true)${report:+ remarks below warning level)}; copyright MIT; stripped; manual page clean"
  ;;
*) echo "usage: $0 install-tree|desktop|metainfo|windows-record|installed|deb ARG..."; exit 2 ;;
esac
