# Shared by tools/run, tools/test and .ci/run: install what is missing, configure, build.
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

SUITE_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev googletest libasound2-dev fonts-dejavu-core ccache
  clang libclang-rt-14-dev desktop-file-utils appstream python3 lintian devscripts
  xvfb xauth openbox xdotool x11-utils imagemagick
  nlohmann-json3-dev python3-jsonschema pciutils pci.ids clang-format)
# The metrics file's checks: promtool for the alert rules, both servers for the station test.
SUITE_PACKAGES+=(prometheus prometheus-node-exporter)
# The accessibility tier: its own session bus and AT-SPI bus, read from Python.
SUITE_PACKAGES+=(dbus-daemon dbus-bin at-spi2-core python3-pyatspi)
# packaging/icons/render.sh: the icons' PNG sizes from their SVGs.
SUITE_PACKAGES+=(librsvg2-bin)

suite_install_missing() {
  local missing=()
  for p in "${SUITE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# suite_build <build dir> [extra cmake args...]
# SUITE_WERROR=1 in the environment (CI sets it) makes every warning an error.
suite_build() {
  local dir=$1; shift
  local extra=()
  [ "${SUITE_WERROR:-0}" = 1 ] && extra+=(-DSUITE_WERROR=ON)
  if [ ! -f "$dir/build.ninja" ] || [ ${#extra[@]} -gt 0 ]; then
    cmake -S "$TOP" -B "$dir" -G Ninja "$@" "${extra[@]}" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
