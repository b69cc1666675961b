# Shared by the set-up scripts: installs the Debian packages that are missing.
# shellcheck shell=bash

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# ensure_packages PKG...: installs with apt-get whatever is not installed yet,
# through sudo when not root.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the program needs to build and run.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                libgtest-dev libbenchmark-dev fonts-wqy-microhei qt6-translations-l10n)

# configure_and_build DIR [CMAKE-ARGS...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$root_dir" -B "$root_dir/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root_dir/$dir"
}
