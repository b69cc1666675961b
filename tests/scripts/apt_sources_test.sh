#!/usr/bin/env bash
# scripts/lib.sh's readers of the machine's apt sources, on both forms a
# machine may have them in: the one-line lists (sources.list and *.list,
# with options in brackets) and deb822 (*.sources, several URIs and suites
# to an entry, entries of deb-src alone and switched off). Each reader runs
# in a mount namespace of the test's own, where /etc/apt and /etc/os-release
# are the test's (a Debian 12 machine's): the machine's own are never
# touched, and what the machine has does not count, but for the archives
# its apt sources name, which the test's entries are made of (no archive is
# reached).
#   debian_sources     each deb entry of the machine's release, as the
#                      release asked for, every other entry left out
#   source_twin_lists  deb-src twins of each deb entry, for apt-get source
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "skipped: a mount namespace of the test's own needs root"; exit 77; }
if [ "${1:-}" != --inside ]; then
  exec unshare --mount --propagation private bash "${BASH_SOURCE[0]}" --inside
fi
# shellcheck source=../../scripts/lib.sh
source "$here/../../scripts/lib.sh"
fail() { echo "FAILED: $*"; exit 1; }
# The machine's own archives, as its apt sources name them (read before the
# test's own take their place): the first two (or the one twice), of which
# the test's entries are made, each told apart by its suites and components.
mapfile -t archives < <(apt-get indextargets --format '$(REPO_URI)' 2>/dev/null | sed 's#/$##' | LC_ALL=C sort -u)
[ ${#archives[@]} -gt 0 ] || { echo "skipped: the machine's apt sources name no archive"; exit 77; }
first="${archives[0]}" second="${archives[1]:-${archives[0]}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/apt/sources.list.d" "$work/apt/trusted.gpg.d"
cat >"$work/os-release" <<'OS'
ID=debian
VERSION_ID="12"
VERSION_CODENAME=bookworm
OS
cat >"$work/apt/sources.list" <<LIST
# a comment
deb $first bookworm main contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $first bookworm-updates main
deb-src $first bookworm main
deb $second jammy main
LIST
# entry TYPES URIS SUITES COMPONENTS [LINE...]: one deb822 entry, its
# further lines after its four fields.
entry() {
  printf '%s: %s\n' Types "$1" URIs "$2" Suites "$3" Components "$4"
  shift 4
  [ $# -eq 0 ] || printf '%s\n' "$@"
  echo
}
{
  entry deb "$first $second" 'bookworm bookworm-backports' 'main non-free-firmware' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
  echo '# Sources alone: no binary entry.'
  entry deb-src "$first" bookworm 'contrib non-free'
  entry deb "$first" bookworm non-free 'Enabled: no'
} >"$work/apt/sources.list.d/debian.sources"
entry 'deb deb-src' "$second" bookworm-security main >"$work/apt/sources.list.d/security.sources"
mount --bind "$work/apt" /etc/apt
mount --bind "$work/os-release" /etc/os-release

got="$(debian_sources trixie | LC_ALL=C sort)"
wanted="$(LC_ALL=C sort <<WANTED
deb $first trixie main non-free-firmware
deb $first trixie-backports main non-free-firmware
deb $second trixie main non-free-firmware
deb $second trixie-backports main non-free-firmware
deb $first trixie main contrib
deb $first trixie-updates main
deb $second trixie-security main
WANTED
)"
[ "$got" = "$wanted" ] || fail "debian_sources trixie gave:"$'\n'"$got"$'\n'"not:"$'\n'"$wanted"
echo "ok: debian_sources reads both forms, each deb entry of the machine's release as trixie's"

source_twin_lists "$work/twins"
grep -qxF "deb-src $first bookworm main contrib" "$work/twins/sources.list" ||
  fail "no deb-src twin of the one-line deb entry: $(cat "$work/twins/sources.list")"
grep -qF "deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $first bookworm-updates main" \
  "$work/twins/sources.list" || fail "the one-line entry's options were lost: $(cat "$work/twins/sources.list")"
[ "$(wc -l <"$work/twins/sources.list")" -eq 3 ] || fail "not one twin for each one-line deb entry: $(cat "$work/twins/sources.list")"
[ "$(grep -c '^Types: deb-src$' "$work/twins/sources.list.d/debian.sources")" -eq 2 ] ||
  fail "not one deb-src entry for each deb822 entry of deb packages: $(cat "$work/twins/sources.list.d/debian.sources")"
grep -qx "URIs: $first $second" "$work/twins/sources.list.d/debian.sources" ||
  fail "the deb822 entry's URIs were not kept: $(cat "$work/twins/sources.list.d/debian.sources")"
grep -q '^Enabled: no' "$work/twins/sources.list.d/debian.sources" || fail "an entry switched off was switched on"
grep -qx 'Types: deb-src' "$work/twins/sources.list.d/security.sources" || fail "the security entry has no deb-src twin"
mkdir -p "$work/lists/partial"
apt-get -o Dir::Etc::SourceList="$work/twins/sources.list" -o Dir::Etc::SourceParts="$work/twins/sources.list.d" \
  -o Dir::State::Lists="$work/lists" -o Debug::NoLocking=1 indextargets >/dev/null 2>"$work/apt.err" ||
  fail "apt does not read the twins: $(cat "$work/apt.err")"
echo "ok: source_twin_lists writes a deb-src twin of each entry, in each form, as apt reads them"
