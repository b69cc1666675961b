#!/usr/bin/env bash
# Where no font has Chinese characters, start-up says so once on standard
# error and names the packages that supply one; where one is installed it
# says nothing. The fonts are chosen by a fontconfig file of the test's own.
#   chinese_font_test.sh APP-SCENARIO
set -u
scenario="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# Only DejaVu, which has no Chinese characters.
dejavu="$(fc-list -f '%{file}\n' | grep -m1 '/DejaVuSans.ttf$')"
[ -n "$dejavu" ] || { echo "FAILED: DejaVu Sans is not installed"; exit 1; }
mkdir "$work/fonts" "$work/cache"
ln -s "$dejavu" "$work/fonts/"
cat > "$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF

message='no font with Chinese characters is installed.*fonts-wqy-microhei or fonts-noto-cjk'
FONTCONFIG_FILE="$work/fonts.conf" "$scenario" exit-button >/dev/null 2>"$work/without"
count=$(grep -c -E "$message" "$work/without")
if [ "$count" -eq 1 ]; then echo "ok: without a Chinese font, one line says so"
else echo "FAILED: without a Chinese font the message came $count times; standard error:"; cat "$work/without"; status=1; fi

"$scenario" exit-button >/dev/null 2>"$work/with"
if grep -q -E "$message" "$work/with"; then echo "FAILED: the message came though a Chinese font is installed"; status=1
else echo "ok: with a Chinese font installed, nothing is said"; fi
exit $status
