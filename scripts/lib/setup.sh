# Shared by the commands in scripts/: installs what is missing and builds the program.
# Sourced, not run.

TARNVIEW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build, the program and its tests need.
TARNVIEW_PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest
  libsqlite3-dev libgtk-3-dev libx11-dev
  libwebkit2gtk-4.1-dev libwebkit2gtk-4.1-0 libwebkit2gtk-4.0-37 libgl1-mesa-dri
  libxrandr-dev
  xvfb openbox xdotool x11-utils x11-apps x11-xserver-utils imagemagick dbus-daemon time zenity
  dpkg-dev file desktop-file-utils man-db groff-base
  # The Debian package's build and its checks (the install tests): hardening-check is devscripts'.
  debhelper lintian devscripts
  # The desktops the end-to-end tests run under besides openbox (dbus for dbus-run-session).
  mutter xwayland xfwm4 metacity fluxbox icewm dbus
  # KDE Plasma's window manager on X11 (with its Breeze frames) and on Wayland; the XSETTINGS
  # daemon that gives a scale as GNOME does on X11.
  kwin-x11 kwin-style-breeze kwin-wayland xsettingsd
  # The keyboard tests: focus-stealing prevention (xfconf) and the accessibility tree.
  xfconf at-spi2-core python3-pyatspi
  # The spare viewer's tests: its listening socket (ss) and its processes (pgrep).
  iproute2 procps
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

# The sanitizer pass: builds into build-asan/ (or $1) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit tests and the fuzz corpus replays there (the
# end-to-end tests run in the normal build only). Leaks that the GUI libraries keep for the life
# of a process are suppressed by tests/support/lsan.supp; every other leak, overflow or undefined
# behaviour fails the run.
tarnview_sanitizer_tests() (
  local dir=${1:-$TARNVIEW_ROOT/build-asan}
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1
  export LSAN_OPTIONS=suppressions=$TARNVIEW_ROOT/tests/support/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  tarnview_build "$dir" -DTARNVIEW_SANITIZE=ON || return 1
  # Tests whose working folder is a unit-test or fuzz folder of the build.
  local numbers
  numbers=$(cd "$dir" && ctest -N -V 2>/dev/null |
    sed -n -E 's#^([0-9]+): Working Directory: .*/tests/(unit|fuzz)(/.*)?$#\1#p' | paste -sd, -)
  if [ -z "$numbers" ]; then
    echo "sanitizer build: no unit tests or corpus replays found" >&2
    return 1
  fi
  (cd "$dir" && ctest --output-on-failure -j"$(( $(nproc) > 8 ? 8 : $(nproc) ))" --timeout 900 \
    -I "0,0,0,$numbers")
)
