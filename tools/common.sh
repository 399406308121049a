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
# The package: dpkg-buildflags and dpkg-shlibdeps (dpkg-dev); CPack finds the binaries with file.
SUITE_PACKAGES+=(dpkg-dev file)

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

# The cmake options of a build with Debian's recommended flags: dpkg-buildflags with every
# hardening feature (fortify, stack protector, relro, bind-now; PIE is the compiler's
# default), in build type None as Debian's own CMake builds use, so those flags alone
# decide the optimisation.  Computed in the source folder: -ffile-prefix-map then writes
# its paths as "." into the programs' debugging information.  Sets SUITE_DEBIAN_OPTIONS.
suite_debian_options() {
  buildflag() { (cd "$TOP" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
  local cppflags ldflags
  cppflags=$(buildflag CPPFLAGS)
  ldflags=$(buildflag LDFLAGS)
  SUITE_DEBIAN_OPTIONS=(-DCMAKE_BUILD_TYPE=None
    "-DCMAKE_C_FLAGS=$cppflags $(buildflag CFLAGS)"
    "-DCMAKE_CXX_FLAGS=$cppflags $(buildflag CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
    "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags")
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
