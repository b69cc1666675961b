# Shared by the project's scripts: the Debian packages they need, how they
# fail, how they build. Each script begins with the same strict prelude:
#   set -euo pipefail
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck shell=bash

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# die CAUSE [FIX]: names the cause, and the command that mends it where
# there is one, on one line of standard error, and ends the script.
die() {
  echo "${0##*/}: $1${2:+; to fix: $2}" >&2
  exit 1
}

# ensure_packages PKG...: installs with apt-get whatever is not installed yet,
# through sudo when not root. The project's scripts may run side by side
# (.ci/run builds Qt for Windows beside the tests), so they take turns at
# apt, and apt waits for any other holder of dpkg's lock.
ensure_packages() {
  [ -z "$(missing_packages "$@")" ] && return 0
  (
    flock 9 || exit 1
    local missing
    mapfile -t missing < <(missing_packages "$@") # again: another script may have installed them
    [ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
  ) 9>"${TMPDIR:-/tmp}/quenlith-apt.lock"
}

# missing_packages PKG...: those not installed, one a line.
missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || echo "$pkg"
  done
}

# install_packages PKG...: installs them, saying so on standard error (a
# caller's standard output may be a value it returns).
install_packages() {
  echo "Installing: $*" >&2
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}

# apt_get ARG...: apt-get as root (through sudo when not root), waiting for
# dpkg's lock where another holds it.
apt_get() {
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "Debian packages are missing and sudo is not installed" "as root: apt-get $*"
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# ensure_build_deps [PROFILE...]: the packages debian/control's
# Build-Depends names, for these build profiles, installed with apt-get
# build-dep where any is missing: "nocheck" for the program alone (what
# scripts/run needs), none for the package build with its own tests,
# "nocheck pkg.quenlith.web" for the program and the browser edition's
# toolchain; pkg.quenlith.release, pkg.quenlith.cross and
# pkg.quenlith.windows for the scripts that build and check the downloads,
# the other targets and the Windows program. debian/control is the one list
# of the packages the scripts need. ensure_test_deps: everything the source
# tree's tests need.
ensure_build_deps() {
  local profiles
  profiles="$(IFS=,; echo "$*")"
  ensure_packages dpkg-dev
  dpkg-checkbuilddeps ${profiles:+"-P$profiles"} "$root_dir/debian/control" 2>/dev/null && return 0
  (
    flock 9 || exit 1
    dpkg-checkbuilddeps ${profiles:+"-P$profiles"} "$root_dir/debian/control" 2>/dev/null && exit 0
    echo "Installing the build dependencies of debian/control${profiles:+ (build profiles $profiles)}" >&2
    apt_get update -qq
    apt_get build-dep -y -qq --no-install-recommends ${profiles:+"-P$profiles"} "$root_dir" >/dev/null
  ) 9>"${TMPDIR:-/tmp}/quenlith-apt.lock"
}

ensure_test_deps() { ensure_build_deps pkg.quenlith.systemtests pkg.quenlith.web; }

# The packages the program needs to run: the Depends of debian/control that
# it names itself (the first of each choice), less what dpkg works out.
runtime_packages() {
  sed -n '/^Package: quenlith$/,/^$/p' "$root_dir/debian/control" |
    sed -n '/^Depends:/,/^[A-Z]/p' | sed -e 's/^Depends://' -e '/^[A-Z]/d' | tr ',' '\n' |
    sed -e 's/|.*//' -e 's/[[:space:]]//g' -e '/^\${/d' -e '/^$/d'
}

# changelog_field FIELD [CHANGELOG]: a field of the newest entry of
# debian/changelog (Version, Date, Timestamp...), or of another Debian
# changelog: the one place the scripts read the version and its date.
changelog_field() {
  dpkg-parsechangelog -l "${2:-$root_dir/debian/changelog}" -S "$1"
}

# source_date_epoch: the time the builds write wherever they write one
# (reproducible-builds.org's SOURCE_DATE_EPOCH): as set, or the last commit's
# time, or, outside a git checkout, debian/changelog's date.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif is_git_checkout; then
    git -C "$root_dir" log -1 --format=%ct
  else
    changelog_field Timestamp
  fi
}

# copy_source DEST: the source into the folder DEST: in a git checkout the
# tracked files as they are in the work tree; elsewhere (an unpacked source
# package) the tree less its build folders.
copy_source() {
  mkdir -p "$1"
  if is_git_checkout; then
    (cd "$root_dir" && git ls-files -z --cached | xargs -0 cp --parents -t "$1")
  else
    tar -C "$root_dir" --exclude='./build*' --exclude=./node_modules --exclude=./obj-\* -cf - . | tar -C "$1" -xf -
  fi
}

# is_git_checkout: whether this tree is a git checkout of its own (not a
# copy inside another one's folder).
is_git_checkout() {
  [ "$(git -C "$root_dir" rev-parse --show-toplevel 2>/dev/null)" = "$root_dir" ]
}

# debian_sources RELEASE: the machine's own Debian apt sources, as
# "deb URI SUITE COMPONENTS" lines, for the release of that codename: each
# suite of the machine's release (bookworm, bookworm-updates,
# bookworm-security) becomes that release's.
debian_sources() {
  local release="$1" own f
  own="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$own" ] || { echo "debian_sources: /etc/os-release names no codename" >&2; return 1; }
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # deb822: one paragraph an entry; Types, URIs, Suites, Components.
      awk 'BEGIN { RS = ""; FS = "\n" }
           { types = uris = suites = comps = ""; enabled = 1
             for (i = 1; i <= NF; i++) {
               line = $i; if (line ~ /^#/) continue
               field = tolower(substr(line, 1, index(line, ":") - 1)); value = substr(line, index(line, ":") + 1)
               if (field == "types") types = value; else if (field == "uris") uris = value
               else if (field == "suites") suites = value; else if (field == "components") comps = value
               else if (field == "enabled" && value ~ /no/) enabled = 0
             }
             if (!enabled || types !~ /(^|[ \t])deb([ \t]|$)/) next
             n = split(uris, u, /[ \t]+/); m = split(suites, s, /[ \t]+/)
             for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) if (u[a] != "" && s[b] != "") print u[a], s[b], comps }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -nE 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//p' "$f"
    done
  } | awk -v own="$own" -v release="$release" '
      { suite = $2
        if (suite != own && index(suite, own "-") != 1) next
        line = "deb " $1 " " release substr(suite, length(own) + 1)
        for (i = 3; i <= NF; i++) line = line " " $i
        print line }'
}

# source_twin_lists APTDIR: the machine's own apt sources as source
# entries (deb-src twins of its deb entries), in APTDIR/sources.list (from
# the one-line lists) and APTDIR/sources.list.d/ (from the deb822 ones),
# for an apt of its own folders; the system's sources are left as they are.
source_twin_lists() {
  local aptdir="$1" f
  mkdir -p "$aptdir/sources.list.d"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Each entry of deb packages, as an entry of their sources; an entry of
    # sources alone is its own twin's double, and goes (two entries of one
    # archive that name their keys differently are refused by apt).
    awk 'BEGIN { RS = ""; ORS = "\n\n"; FS = "\n" }
         { binary = 0
           for (i = 1; i <= NF; i++) if ($i ~ /^[Tt]ypes:/ && $i ~ /[: \t]deb([ \t]|$)/) binary = 1
           if (!binary) next
           out = ""
           for (i = 1; i <= NF; i++) out = out (out == "" ? "" : "\n") ($i ~ /^[Tt]ypes:/ ? "Types: deb-src" : $i)
           print out }' "$f" >"$aptdir/sources.list.d/$(basename "$f")"
  done
  : >"$aptdir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$aptdir/sources.list"
  done
}

# debian_root [--build-deps=PROFILES] [--host-arch=ARCH] RELEASE ARCHES [PACKAGE...]:
# the path of a tarball of a fresh Debian root of that release (apt and
# its essentials, and the packages named), for the architectures named
# ("amd64", or "amd64,arm64": the first the root's own, the others added to
# its dpkg), made with mmdebstrap from the machine's own apt sources and
# kept in a cache outside the tree, so that later runs reuse it. With
# --build-deps it holds what debian/control's Build-Depends names for those
# build profiles too ("" for all of them), for the host architecture given
# (a cross build) or its own. Its apt lists are left out: a user runs
# apt-get update first. A root of another processor than the machine's
# runs through qemu-user (ensure_foreign_arch). Roots not asked for in two
# weeks are removed from the cache when a new one is made.
debian_root() {
  local build_deps='' with_build_deps='' host_arch=''
  while [ $# -gt 0 ]; do
    case "$1" in
      --build-deps=*) with_build_deps=1 build_deps="${1#--build-deps=}"; shift ;;
      --host-arch=*) host_arch="${1#--host-arch=}"; shift ;;
      *) break ;;
    esac
  done
  local release="$1" arches="$2"; shift 2
  local sources=() line
  while IFS= read -r line; do sources+=("$line"); done < <(debian_sources "$release")
  [ ${#sources[@]} -gt 0 ] || { echo "debian_root: the machine's apt sources name no Debian archive" >&2; return 1; }
  local arch
  for arch in ${arches//,/ }; do ensure_foreign_arch "$arch" >&2; done # its standard output is the path
  local key cache tarball includes hooks=() lock
  key="$( { printf '%s\n' "$release" "$arches" "$@" "${sources[@]}" "$with_build_deps:$build_deps:$host_arch"
            [ -z "$with_build_deps" ] || cat "$root_dir/debian/control"; } | sha256sum | cut -c1-12)"
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/quenlith/roots"
  tarball="$cache/debian-$release-${arches//,/-}-$key.tar"
  mkdir -p "$cache"
  # One maker of a root at a time: scripts side by side may ask for the same.
  exec {lock}>"$cache/$key.lock"
  flock "$lock"
  if [ ! -f "$tarball" ]; then
    includes="$(IFS=,; echo "$*")"
    if [ -n "$with_build_deps" ]; then
      hooks=(--customize-hook="mkdir -p \"\$1/tmp/quenlith-control/debian\""
             --customize-hook="copy-in $root_dir/debian/control /tmp/quenlith-control/debian"
             --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q \
                --no-install-recommends ${host_arch:+-a $host_arch} ${build_deps:+-P $build_deps} /tmp/quenlith-control"
             --customize-hook="rm -rf \"\$1/tmp/quenlith-control\"")
    fi
    echo "Making a Debian $release root for $arches (mmdebstrap; kept in $cache)" >&2
    mmdebstrap --quiet --variant=apt --architectures="$arches" ${includes:+--include="$includes"} "${hooks[@]}" \
      "$release" "$cache/partial-$key.tar" "${sources[@]}" >&2 ||
      { rm -f "$cache/partial-$key.tar"; exec {lock}>&-; echo "debian_root: mmdebstrap could not make the root" >&2
        return 1; }
    mv "$cache/partial-$key.tar" "$tarball"
    # Roots no script asked for in two weeks (of an older debian/control,
    # say) make way.
    find "$cache" -maxdepth 1 -name 'debian-*.tar' -mtime +14 -delete
  fi
  touch "$tarball"
  exec {lock}>&-
  echo "$tarball"
}

# unpack_root TARBALL DIR: a root of debian_root's unpacked into DIR, ready
# for in_root: the machine's name servers, and the certificate authorities
# its administrator added (a company's proxy, say), which the root trusts as
# the machine does.
unpack_root() {
  local tarball="$1" dir="$2"
  mkdir -p "$dir"
  tar -C "$dir" -xf "$tarball"
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    mkdir -p "$dir/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$dir/usr/local/share/ca-certificates/"
    chroot "$dir" update-ca-certificates >/dev/null 2>&1
  fi
}

# in_root DIR [NAME=VALUE...] COMMAND...: COMMAND run as root in the root
# unpacked at DIR (chroot), in a mount namespace of its own that ends with
# it (DIR bound onto itself, so that its / is a mount point as a machine's
# is, which unshare --propagation and the like need; /proc, /dev with
# /dev/shm, /sys read-only; its /tmp is the unpacked root's own, which may
# hold a copy of the source at its path here), with no standard input and
# an environment of its own: PATH, HOME, LANG=C.UTF-8 and the NAME=VALUE
# words given. (The system tests inside put each of their sessions in
# namespaces of its own, tests/harness/isolation.py, so their X servers
# never meet the machine's.)
in_root() {
  local dir="$1"; shift
  unshare --mount --propagation private sh -c '
    set -e
    root="$1"; shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind -o ro /sys "$root/sys"
    exec chroot "$root" "$@"' sh "$dir" \
    env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "$@" </dev/null
}

# package_builds: the Debian packages of a release, one a line:
#   ARCH RELEASE TAG INSTALLS-ON
# each built for ARCH against RELEASE's libraries, named
# quenlith_<version>_<arch>.deb, or quenlith_<version>_<TAG>_<arch>.deb
# where it has a TAG, and meant for the releases INSTALLS-ON lists (comma
# between). A package built against Debian 12 installs on Debian 13 as well,
# but on armhf: there Debian 13's libraries moved to a 64-bit time
# (libqt6core6t64 and the rest) under names that do not stand for Debian
# 12's, so armhf has a package for each release.
package_builds() {
  cat <<'LIST'
amd64 bookworm - bookworm,trixie
arm64 bookworm - bookworm,trixie
armhf bookworm debian12 bookworm
armhf trixie debian13 trixie
LIST
}

# package_file ARCH TAG: a package's file name (package_builds).
package_file() {
  local version
  version="$(changelog_field Version)"
  if [ "$2" = - ]; then echo "quenlith_${version}_$1.deb"; else echo "quenlith_${version}_$2_$1.deb"; fi
}

# built_packages: the binary packages scripts/package left in
# build-package/, one a line: FILE ARCH INSTALLS-ON (package_builds).
built_packages() {
  local arch release tag installs file
  while read -r arch release tag installs; do
    file="$root_dir/build-package/$(package_file "$arch" "$tag")"
    [ ! -f "$file" ] || echo "$file $arch $installs"
  done < <(package_builds)
}

# ensure_foreign_arch ARCH: where ARCH is not the machine's, qemu-user
# registered with the kernel (binfmt_misc, with its F flag: the emulator
# is opened once, so it also runs inside a root), so that the programs of a
# root of that architecture run as its own do.
ensure_foreign_arch() {
  local arch="$1" native qemu
  native="$(dpkg --print-architecture)"
  [ "$arch" = "$native" ] && return 0
  case "$arch" in
    arm64) qemu="qemu-aarch64" ;;
    armhf|armel) qemu="qemu-arm" ;;
    i386) [ "$native" = amd64 ] && return 0; qemu="qemu-i386" ;;
    *) die "no emulator is known for the architecture $arch" ;;
  esac
  # mmdebstrap asks arch-test whether a root of a foreign processor runs.
  ensure_build_deps nocheck pkg.quenlith.release
  [ -e "/proc/sys/fs/binfmt_misc/$qemu" ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    "${sudo[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
    die "the kernel's binfmt_misc cannot be mounted, so $arch programs cannot run here"
  "${sudo[@]}" update-binfmts --enable "$qemu" >/dev/null 2>&1 || true
  [ -e "/proc/sys/fs/binfmt_misc/$qemu" ] || die "qemu-user for $arch could not be registered (update-binfmts)"
}

# toolchain: the release and the tools of it that the builds take, on one
# line ("Debian GNU/Linux 13 (trixie): g++ 14.2.0, Qt 6.8.2, CMake 3.31.6").
toolchain() {
  local release gxx qt cmake_version
  release="$(. /etc/os-release && echo "${PRETTY_NAME:-$ID}")"
  gxx="$(g++ -dumpfullversion 2>/dev/null || echo none)"
  qt="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed -e 's/^[0-9]*://' -e 's/[+~-].*//')"
  cmake_version="$(cmake --version 2>/dev/null | awk 'NR == 1 { print $3 }')"
  echo "$release: g++ ${gxx}, Qt ${qt:-none}, CMake ${cmake_version:-none}"
}

# configure_and_build DIR [CMAKE-ARGS...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$root_dir" -B "$root_dir/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root_dir/$dir"
}

# wasm_packages VERSION: the packages of one LLVM release that build the
# browser edition: its clang and lld, and its wasm32 libc++, libc++abi and
# compiler runtime. They work only as a set of one version.
wasm_packages() {
  echo "clang-$1" "lld-$1" "libc++-$1-dev-wasm32" "libc++abi-$1-dev-wasm32" "libclang-rt-$1-dev-wasm32"
}

# wasm_versions: the LLVM releases debian/control names for the browser
# edition, in its order of preference ("clang-19 | clang-14": 19 14).
wasm_versions() {
  grep -o 'clang-[0-9]* <pkg.quenlith.systemtests> <pkg.quenlith.web>' "$root_dir/debian/control" | sed 's/clang-\([0-9]*\).*/\1/'
}

# wasm_clang: the first of those whose whole set (wasm_packages) is
# installed, as its version: 19 on Debian 13 and on a Debian 12 whose point
# releases brought LLVM 19, 14 on an older Debian 12.
wasm_clang() {
  local v
  for v in $(wasm_versions); do
    # shellcheck disable=SC2046 # one word per package
    [ -z "$(missing_packages $(wasm_packages "$v"))" ] && { echo "$v"; return 0; }
  done
  return 1
}

# ensure_wasm_toolchain: the browser edition's build dependencies
# (debian/control's profile pkg.quenlith.web), then, where they left no
# whole set of one version, the first whole set the release has. (An older
# clang already installed satisfies "clang-19 | clang-14", and apt then
# takes the first of "libc++-19-dev-wasm32 | libc++-14-dev-wasm32".)
ensure_wasm_toolchain() {
  ensure_build_deps nocheck pkg.quenlith.web
  wasm_clang >/dev/null && return 0
  local v
  for v in $(wasm_versions); do
    # shellcheck disable=SC2046 # one word per package
    if [ "$(apt-cache policy $(wasm_packages "$v") 2>/dev/null | grep 'Candidate:' | grep -vc '(none)')" -eq 5 ]; then
      # shellcheck disable=SC2046
      ensure_packages $(wasm_packages "$v")
      return 0
    fi
  done
  die "this release has no whole LLVM set for wasm32-wasi" "apt-get build-dep -Pnocheck,pkg.quenlith.web ."
}

# run_system_tests TEST-PATH [PYTEST-ARGS...]: runs system tests with
# Debian's Python, which has their libraries.
run_system_tests() {
  PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1 /usr/bin/python3 -m pytest -c "$root_dir/tests/pytest.ini" --rootdir "$root_dir/tests" "$@"
}

# compare_builds FIRST SECOND REPORTS RELATIVE...: each file RELATIVE as the
# builds in the folders FIRST and SECOND made it, byte for byte: "same" with
# its digest, or "FAILED" (made by one build only, or different, with
# diffoscope's report in REPORTS and its start shown). Counts into
# compared_same and compared_failed.
compared_same=0
compared_failed=0
compare_builds() {
  local first="$1" second="$2" reports="$3" f a b report
  shift 3
  for f in "$@"; do
    a="$first/$f" b="$second/$f"
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
      echo "FAILED $f: not made by both builds"
      compared_failed=$((compared_failed + 1))
    elif cmp -s "$a" "$b"; then
      echo "same   $f  $(sha256sum "$a" | cut -c1-64)"
      compared_same=$((compared_same + 1))
    else
      report="$reports/$(basename "$f").txt"
      diffoscope --text "$report" "$a" "$b" >/dev/null 2>&1 || true # it exits 1 where they differ
      echo "FAILED $f differs: diffoscope's report in $report; its start:"
      [ -f "$report" ] && head -40 "$report" | sed 's/^/    /'
      compared_failed=$((compared_failed + 1))
    fi
  done
}

# write_release OUT FILE...: the downloads in the folder OUT, and
# SHA256SUMS beside them naming each by its bare name, sorted, so that
# "sha256sum -c SHA256SUMS" in the folder a user downloads them into checks
# each.
# promised_downloads: the files the README's table of downloads promises,
# for this version, one a line, sorted.
promised_downloads() {
  local version
  version="$(changelog_field Version)"
  sed -n '/^## Which download for which device/,/^## /p' "$root_dir/README.md" | grep '^|' |
    grep -o '`quenlith[^`]*`' | tr -d '`' | sed "s/<version>/$version/g" | LC_ALL=C sort -u
}

# check_promised FILE...: the files, by name, are the downloads the README
# promises, no more and no fewer; else it names what differs and fails.
check_promised() {
  local given promised
  given="$(for f in "$@"; do basename "$f"; done | LC_ALL=C sort -u)"
  promised="$(promised_downloads)"
  [ "$given" = "$promised" ] && return 0
  echo "the downloads are not those the README promises:" >&2
  comm -3 <(echo "$promised") <(echo "$given") | sed -e 's/^\t/  not promised: /' -e 's/^\([^ ]\)/  missing: \1/' >&2
  return 1
}

write_release() {
  local out="$1" names
  shift
  cp -- "$@" "$out/"
  mapfile -t names < <(for f in "$@"; do basename "$f"; done | LC_ALL=C sort)
  (cd "$out" && sha256sum -- "${names[@]}" >SHA256SUMS.tmp && mv SHA256SUMS.tmp SHA256SUMS)
}
