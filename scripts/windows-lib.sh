# Shared by the Windows scripts: the targets, the Qt cache, the configure
# options of Qt for Windows, and Wine.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables here are the sourcing scripts'
# shellcheck disable=SC2154 # root_dir and ensure_packages come from lib.sh, sourced first

windows_triplets=(x86_64-w64-mingw32 i686-w64-mingw32)

# What Qt for Windows is built with: only the modules and plugins the program
# and its tests use (Core, Gui, Widgets, Test, the windows platform plugin
# and the windowsvista style), with precompiled headers. Not built: the
# Direct2D platform plugin (a second build of the windows plugin's sources),
# FreeType and the offscreen plugin that needs it (the windows plugin draws
# text with DirectWrite and GDI), and the JPEG, GIF and ICO image plugins
# (the program's pictures are PNG and BMP, which Qt Gui reads itself). Qt
# 6.4 builds the small minimal platform plugin whatever the options. Debian's
# repacked source lacks the wintab folder (no tablet events), and the
# windows plugin does not link with DirectWrite 3.
windows_qt_options=(
  -xplatform win32-g++ -qt-host-path /usr -release -shared -optimize-size
  -nomake tests -nomake examples -pch
  -no-opengl -no-icu -no-dbus -no-glib -no-vulkan
  -qt-zlib -qt-libpng -qt-harfbuzz -qt-pcre -no-libjpeg -no-freetype -no-gif -no-ico
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent
  -no-feature-xml -no-feature-tabletevent -no-feature-directwrite3 -no-feature-direct2d
)

# And for CMake under configure: no time stamp from the linker in Qt's PE
# headers (strip writes SOURCE_DATE_EPOCH there when the program's folder
# is made); the export tables take the source's own time (scripts/windows-qt
# sets SOURCE_DATE_EPOCH from its changelog), so that two builds of Qt give
# the same DLLs.
# shellcheck disable=SC2054 # the commas are the linker's, inside one word
windows_qt_cmake_options=(
  -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp -DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp
  -DCMAKE_MODULE_LINKER_FLAGS=-Wl,--no-insert-timestamp
)

windows_qt_host_cmake_dir() {
  echo "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake"
}

# windows_qt_prefix TRIPLET: the cache folder of Qt for TRIPLET, keyed on the
# source version, the options and the toolchain file.
windows_qt_prefix() {
  local version key
  version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || echo unknown)"
  key="$( { echo "$version $1 SOURCE_DATE_EPOCH=changelog -ffile-prefix-map"; printf '%s\n' "${windows_qt_options[@]}" "${windows_qt_cmake_options[@]}"
           cat "$root_dir/cmake/toolchains/$1.cmake"; } |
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
    echo "Adding the i386 architecture to dpkg (dpkg --add-architecture i386): Wine's 32-bit half needs it"
    "${sudo[@]}" dpkg --add-architecture i386
    apt_get update -qq
  fi
  # The rest of Wine is debian/control's (the profile pkg.quenlith.windows).
  ensure_packages wine32:i386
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

# wine_cannot_run TRIPLET: prints why Wine cannot run programs for TRIPLET
# on this machine, or nothing when it can. Wine 8 runs 32-bit Windows
# programs with its 32-bit loader, a 32-bit x86 Linux program, which a
# kernel without IA-32 emulation (as on some virtual machines) cannot start.
wine_cannot_run() {
  case "$1" in
    i686-w64-mingw32)
      /usr/lib/wine/wine --version >/dev/null 2>&1 ||
        echo "this machine's kernel runs no 32-bit x86 programs, and Wine 8 needs its 32-bit loader for 32-bit Windows programs" ;;
  esac
}

# The folder of the Windows builds, the packages they make, and their names.
windows_out="$root_dir/build-windows"
windows_version="$(changelog_field Version)"
windows_package_name() { # triplet
  echo "quenlith-$windows_version-$(windows_arch "$1")"
}
