#!/usr/bin/env bash
# Installs the Debian 12 packages Marlisk needs to build, run and test (and that its scripts and
# benchmarks use); nothing else.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl1-mesa-dev
  libmp3lame-dev libsndfile1-dev libogg-dev libmpg123-dev libtag1-dev libebur128-dev
  # a font for the window tests' text (offscreen), the lame command the benchmarks compare against
  fonts-dejavu-core lame
  # desktop integration and packaging: icons rendered from SVG, the validators
  # of the menu entry and AppStream file, dpkg-shlibdeps for the .deb, lintian
  # for the package test's check of the .deb
  librsvg2-bin desktop-file-utils appstream shared-mime-info dpkg-dev file lintian
  # the README's recipe for several machines runs the shares with GNU parallel;
  # loudgain is what the ReplayGain test compares the run's gains with
  parallel loudgain
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
