#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Idempotent and quick when everything is already present. Packages named on
# the command line are installed as well (tools/setup-bench-deps.sh uses this).
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache lld
  libsdl2-dev libx11-dev libxi-dev libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev
  zlib1g-dev libpng-dev libjpeg-dev libturbojpeg0-dev
  liblua5.1-0-dev lua-filesystem-dev lua-filesystem lua5.1
  libbox2d-dev libogg-dev libtheora-dev libvorbis-dev liblzo2-dev
  libboost-dev uuid-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libpugixml-dev
  xvfb xauth x11-apps imagemagick
  # the screen-mode tests click through the X server (XTest) and play under a window manager
  libxtst-dev openbox
  # the start-up and whole-game benchmarks watch a window's first frame (X Damage)
  libxdamage-dev
  # SDL shows its message boxes (a "Lua Error" report) through the zenity program
  zenity
  # a standard Theora/Vorbis encoder for the tests' videos (gst-launch-1.0 with theoraenc, vorbisenc, oggmux)
  gstreamer1.0-tools gstreamer1.0-plugins-base
)
PKGS+=("$@")

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
