# Shared by the set-up scripts: installs the Debian packages that are missing.
# shellcheck shell=bash

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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

install_packages() {
  local missing=("$@")
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "error: these Debian packages are missing and sudo is not installed; as root, run:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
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
    date -d "$(dpkg-parsechangelog -l "$root_dir/debian/changelog" -S Date)" +%s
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

# What the program needs to build and run.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                libgtest-dev libbenchmark-dev fonts-wqy-microhei qt6-translations-l10n librsvg2-bin icoutils)

# configure_and_build DIR [CMAKE-ARGS...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$root_dir" -B "$root_dir/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root_dir/$dir"
}

# What the browser edition needs to build: clang and lld for wasm32-wasi with
# its C and C++ libraries, binaryen's optimiser, Python for the page, and
# Node.js to run the WebAssembly programs of the tests.
web_packages=(cmake ninja-build python3 clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
              libclang-rt-14-dev-wasm32 binaryen nodejs)

# What the system tests (pytest, tests/harness) stand on: an X server,
# window managers, the X tools that send real input and read the clipboard,
# the session and accessibility buses, a Wayland compositor.
system_test_packages=(python3-pytest python3-xlib python3-pyatspi xvfb xdotool xclip imagemagick openbox x11-utils
                      dbus at-spi2-core weston xwayland)

# run_system_tests TEST-PATH [PYTEST-ARGS...]: runs system tests with
# Debian's Python, which has their libraries.
run_system_tests() {
  PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1 /usr/bin/python3 -m pytest -c "$root_dir/tests/pytest.ini" --rootdir "$root_dir/tests" "$@"
}
