#!/usr/bin/env bash
# Installs what the build, the run and the tests need on a Debian 12 machine.
# Idempotent: only missing Debian packages are installed (one apt-get update at most),
# and the project's Python environment is created once and topped up.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/common.sh"
usage="usage: setup.sh [--help]
Installs the missing Debian packages (as root, or through sudo) and creates or tops up the Python environment .venv/."
vx_no_arguments "$usage" "setup.sh" "$@"

DEB_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache clang-format
  # fuzzing harnesses (libFuzzer)
  clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev valgrind curl python3-pyftpdlib
  # the threads of a test's program that hangs, in the failure message
  gdb
  # process tools of the test script (pgrep)
  procps
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev qt6-charts-dev
  qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools libqscintilla2-qt6-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libxkbcommon-dev libx11-dev
  # libraries
  nlohmann-json3-dev libpugixml-dev libzip-dev zip unzip libmxml-dev libssl-dev openssl zlib1g-dev libjpeg-dev
  # the software update: FTP sources (Qt has no FTP)
  libcurl4-openssl-dev
  # operator media windows and the about view: Lottie animations
  librlottie-dev
  libpcre2-dev libbz2-dev liblzma-dev libhidapi-dev libtinyobjloader-dev libglm-dev
  # mesh files: an outside STL reader to check ours against
  admesh
  # python
  python3 python3-dev python3-venv python3-pip python3-pytest python3-pytest-xdist python3-psutil pybind11-dev pyflakes3
  # translations, windows without a display
  gettext xvfb xauth x11-utils fonts-dejavu-core
  # a window manager with title bars, for the checks of the windows at a real screen size
  openbox
  # the monospaced fonts the program embeds for its G-code editors
  fonts-inconsolata fonts-hack
  # locale sources, so that tests can build a locale with another decimal separator (localedef)
  locales
  # private network namespaces for the board discovery tests (ip link set lo up)
  iproute2 util-linux
)

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else echo "need root for: $*" >&2; exit 1; fi
  else
    "$@"
  fi
}

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  need_root apt-get update -qq
  need_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Python environment from Debian's interpreter (the one embedded by the program).
VENV="$here/.venv"
PY_PACKAGES=(asyncua pytest pytest-benchmark psutil)
if [ ! -x "$VENV/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$VENV"
fi
stamp="$VENV/.packages"
want="${PY_PACKAGES[*]}"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  "$VENV/bin/python" -m pip install -q --disable-pip-version-check "${PY_PACKAGES[@]}"
  echo "$want" > "$stamp"
fi
# The repository's pure-Python packages are imported from the checkout, by the venv's interpreter and by the one
# the program embeds when it runs with this environment, through one path file; nothing is installed.
site="$("$VENV/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')"
printf '%s\n' "$here/machine_link/package" "$here/plant_gateway/server" "$here/plant_gateway/records" \
  "$here/plant_gateway/helpers" "$here/helper_modules" > "$site/velmoracnc-packages.pth"
echo "setup: done"
