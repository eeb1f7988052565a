#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and demo need.
# Quick when everything is already there: apt-get runs only for what is missing.
#   scripts/setup.sh [--bench]     --bench also installs the LV2 plug-ins our plug-ins are
#                                  measured against (about 20 MB, kept out of CI's setup)
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  juce-modules-source patch
  libconcurrentqueue-dev libfftw3-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libgtest-dev libbenchmark-dev libzita-convolver-dev
  xvfb xauth
  lv2-examples
)
if [ "${1:-}" = --bench ]; then
  packages+=(calf-plugins dragonfly-reverb-lv2)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
