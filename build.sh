#!/usr/bin/env bash
# Fluxa build driver. Usage: ./build.sh run|test|build|--help
#   ./build.sh run   [args]  install what is missing, build, start fluxa
#   ./build.sh test  [ctest args]  install what is missing, build, run every test
#   ./build.sh build          install what is missing, build only
# Environment: FLUXA_BUILD_TYPE (Release, Debug, Asan, Tsan), FLUXA_BUILD_DIR (build).
# fluxa sees the rest: FLUXA_QUIT_WHEN_SHOWN=1 makes it quit once its window is shown.
set -euo pipefail
cd "$(dirname "$0")"

# The comment at the head of this file.
usage() { sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "$(basename "$0")"; }

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-svg-dev
  libfftw3-dev libeigen3-dev libtiff-dev libmatio-dev rapidjson-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  libbackward-cpp-dev libdw-dev
  libgtest-dev libgmock-dev libbenchmark-dev openssl
  fonts-noto-color-emoji
  libopencv-core-dev libopencv-imgproc-dev libopencv-calib3d-dev libceres-dev
  # a real X desktop for the window test: server, window manager, X tools
  xvfb openbox xdotool x11-utils
)

install_missing() {
  local missing=()
  local status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "build.sh: installing ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "build.sh: need root or sudo to install packages" >&2; exit 1; }
    sudo=(sudo)
  fi
  # A fresh machine may have empty package lists.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_TYPE=${FLUXA_BUILD_TYPE:-Release}
BUILD_DIR=${FLUXA_BUILD_DIR:-build}

configure_and_build() {
  # Configured on every call, so that a changed FLUXA_BUILD_TYPE reaches an
  # existing build folder; with nothing changed this takes a moment.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
  cmake --build "$BUILD_DIR" -j "${FLUXA_JOBS:-$(nproc)}"
}

cmd=${1:-run}
shift || true
case "$cmd" in
  run)
    install_missing
    configure_and_build
    exec "$BUILD_DIR/app/fluxa" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${FLUXA_JOBS:-$(nproc)}" "$@"
    ;;
  build)
    install_missing
    configure_and_build
    ;;
  -h | --help) usage ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
