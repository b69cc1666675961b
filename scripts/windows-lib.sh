# Shared by the Windows scripts: the targets, the Qt cache, the configure
# options of Qt for Windows, and the one-line failure report.
# shellcheck shell=bash

windows_triplets=(x86_64-w64-mingw32 i686-w64-mingw32)

# What Qt for Windows is built with: only the modules and plugins the program
# and its tests use. Debian's repacked source lacks the wintab folder (no
# tablet events), and the windows plugin does not link with DirectWrite 3.
windows_qt_options=(
  -xplatform win32-g++ -qt-host-path /usr -release -shared -optimize-size
  -nomake tests -nomake examples
  -no-opengl -no-icu -no-dbus -no-glib -no-vulkan -no-pch
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent
  -no-feature-xml -no-feature-tabletevent -no-feature-directwrite3
)

# die CAUSE FIX: one line naming the cause and the command that mends it.
die() {
  echo "error: $1; to fix: $2" >&2
  exit 1
}

windows_compiler_package() { # triplet
  case "$1" in
    x86_64-w64-mingw32) echo g++-mingw-w64-x86-64-posix ;;
    i686-w64-mingw32) echo g++-mingw-w64-i686-posix ;;
  esac
}

windows_qt_host_cmake_dir() {
  echo "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake"
}

# windows_qt_prefix TRIPLET: the cache folder of Qt for TRIPLET, keyed on the
# source version, the options and the toolchain file.
windows_qt_prefix() {
  local version key
  version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || echo unknown)"
  key="$( { echo "$version $1"; printf '%s\n' "${windows_qt_options[@]}"; cat "$root_dir/cmake/toolchains/$1.cmake"; } |
          sha256sum | cut -c1-12)"
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/quenlith/qt-${version%%+*}-$1-$key"
}

windows_arch() { # triplet: the name Windows gives the architecture
  case "$1" in
    x86_64-w64-mingw32) echo x64 ;;
    i686-w64-mingw32) echo x86 ;;
  esac
}

# ensure_wine: Wine for both architectures; the 32-bit one comes from the
# i386 architecture, added to dpkg when missing. Then `wine` on the PATH is
# the loader of the prefix's architecture (WINEARCH win32 or win64): the
# 64-bit loader runs 64-bit programs itself, without the 32-bit one.
ensure_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture i386 &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
  fi
  ensure_packages wine wine64 wine32:i386 qemu-user-static "$@" || return 1
  mkdir -p "$windows_out/bin"
  cat >"$windows_out/bin/wine" <<'WINE'
#!/bin/sh
# The Wine loader of the prefix's architecture.
if [ "${WINEARCH:-win64}" = win32 ]; then exec /usr/lib/wine/wine "$@"; fi
export WINELOADER=/usr/lib/wine/wine64
exec /usr/lib/wine/wine64 "$@"
WINE
  chmod +x "$windows_out/bin/wine"
  case ":$PATH:" in *":$windows_out/bin:"*) ;; *) export PATH="$windows_out/bin:$PATH" ;; esac
}

# i386_emulation on|off: 32-bit Wine needs a kernel that runs 32-bit x86
# programs. Where it does not (virtual machines without IA-32 emulation),
# QEMU's user-mode emulator runs them, registered with binfmt_misc while the
# 32-bit programs run; off again, a 64-bit prefix is made without spending
# minutes on its emulated 32-bit half. Needs root where the emulation is
# needed at all.
i386_emulation() {
  local entry=/proc/sys/fs/binfmt_misc/quenlith-i386
  if [ ! -e "$entry" ]; then
    [ "$1" = on ] || return 0
    /usr/lib/wine/wine --version >/dev/null 2>&1 && return 0 # the kernel runs them itself
    [ -e /proc/sys/fs/binfmt_misc/register ] ||
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || return 1
    # The ELF header of a 32-bit x86 executable, as QEMU's own scripts match it.
    printf '%s' ':quenlith-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register 2>/dev/null || return 1
  fi
  if [ "$1" = on ]; then echo 1 >"$entry"; else echo 0 >"$entry"; fi
}

# The folder of the Windows builds, the packages they make, and their names.
windows_out="$root_dir/build-windows"
windows_version="$(sed -nE 's/^project\(Quenlith VERSION ([0-9.]+).*/\1/p' "$root_dir/CMakeLists.txt")"
windows_package_name() { # triplet
  echo "quenlith-$windows_version-$(windows_arch "$1")"
}
