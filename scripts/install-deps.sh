#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any of them is missing.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib clang libclang-rt-dev binutils
  googletest libgtest-dev libgmock-dev
  openjdk-17-jdk-headless openjdk-17-jre
  libmotif-dev libxpm-dev libxmu-dev libxt-dev libxext-dev libx11-dev libxft-dev
  libfontconfig-dev libfreetype-dev libxrender-dev libjpeg-dev libpng-dev
  valgrind hyperfine time jq
  xvfb xauth fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
