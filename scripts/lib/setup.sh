# Shared by the commands in scripts/: installs what is missing and builds the program.
# Sourced, not run.

TARNVIEW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build, the program and its tests need.
TARNVIEW_PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest
  libsqlite3-dev libgtk-3-dev libx11-dev
  libwebkit2gtk-4.1-dev libwebkit2gtk-4.1-0 libwebkit2gtk-4.0-37 libgl1-mesa-dri
  xvfb openbox xdotool x11-utils x11-apps imagemagick dbus-daemon time
)

# Installs the packages that are not installed yet (needs root or sudo when some are missing).
tarnview_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds into build/ (or $1) with any further CMake arguments.
tarnview_build() {
  local dir=${1:-$TARNVIEW_ROOT/build}
  shift || true
  cmake -S "$TARNVIEW_ROOT" -B "$dir" "$@" >/dev/null &&
    cmake --build "$dir" -j"$(nproc)"
}
