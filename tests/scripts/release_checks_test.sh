#!/usr/bin/env bash
# The release's own checks, each given what it must catch:
#   compare  the reproducibility check (scripts/reproducible's compare_builds)
#            passes a file the two builds made the same, and fails one they
#            made differently and one that only one of them made;
#   sums     SHA256SUMS (scripts/release's write_release) verifies with
#            "sha256sum -c" in a folder the downloads were copied into,
#            with the build's own files gone, and fails there for a damaged
#            download;
#   promised scripts/release gathers the downloads the README's table
#            promises (scripts/release --list), and check_promised fails a
#            list with one of them missing, and one with a file more.
set -euo pipefail
# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
fail() { echo "FAILED: $*"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
promised)
  listed="$(bash "$root_dir/scripts/release" --list)" || fail "scripts/release --list: its downloads are not the README's"
  mapfile -t names <<<"$listed"
  [ ${#names[@]} -gt 0 ] || fail "scripts/release names no download"
  check_promised "${names[@]}" 2>/dev/null || fail "the README's downloads are not what scripts/release lists"
  fewer=("${names[@]:1}")
  said="$(check_promised "${fewer[@]}" 2>&1)" && fail "a release without ${names[0]} passed"
  grep -qF "missing: ${names[0]}" <<<"$said" || fail "a release without ${names[0]} did not name it: $said"
  said="$(check_promised "${names[@]}" quenlith-extra.txt 2>&1)" && fail "a release with a file more passed"
  grep -qF "not promised: quenlith-extra.txt" <<<"$said" || fail "the file more was not named: $said"
  echo "ok: scripts/release gathers the ${#names[@]} downloads the README promises; a missing one and one more are named"
  ;;
compare)
  mkdir -p "$work/first" "$work/second" "$work/reports"
  printf 'same bytes\n' >"$work/first/same.deb"
  cp "$work/first/same.deb" "$work/second/same.deb"
  printf 'one build\n' >"$work/first/different.zip"
  printf 'the other\n' >"$work/second/different.zip"
  printf 'only here\n' >"$work/first/one-sided.html"
  compare_builds "$work/first" "$work/second" "$work/reports" same.deb different.zip one-sided.html >"$work/said"
  report="$(cat "$work/said")"
  grep -q '^same   same.deb ' <<<"$report" || fail "a file both builds made the same was not passed: $report"
  grep -q '^FAILED different.zip differs' <<<"$report" || fail "two different files were not failed: $report"
  grep -q '^FAILED one-sided.html: not made by both builds' <<<"$report" || fail "a file one build made was not failed: $report"
  [ "$compared_same" -eq 1 ] && [ "$compared_failed" -eq 2 ] ||
    fail "counted $compared_same same and $compared_failed failed, not 1 and 2"
  echo "ok: the same file passed, a different one and a missing one failed"
  ;;
sums)
  mkdir -p "$work/build/a" "$work/build/b" "$work/out" "$work/downloads"
  printf 'a package\n' >"$work/build/a/quenlith_1_amd64.deb"
  printf 'a page\n' >"$work/build/b/quenlith.html"
  write_release "$work/out" "$work/build/a/quenlith_1_amd64.deb" "$work/build/b/quenlith.html"
  # As a user has them: copied elsewhere, the build's own files gone.
  rm -rf "$work/build"
  cp "$work/out"/* "$work/downloads/"
  checked="$(cd "$work/downloads" && sha256sum -c SHA256SUMS 2>&1)" || fail "sha256sum -c failed: $checked"
  [ "$checked" = $'quenlith.html: OK\nquenlith_1_amd64.deb: OK' ] || fail "sha256sum -c checked: $checked"
  printf 'damaged\n' >"$work/downloads/quenlith.html"
  ! (cd "$work/downloads" && sha256sum -c --quiet SHA256SUMS >/dev/null 2>&1) || fail "a damaged download verified"
  echo "ok: SHA256SUMS verifies the downloads where a user has them, and not a damaged one"
  ;;
*) echo "usage: $0 compare|sums"; exit 2 ;;
esac
