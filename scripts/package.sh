#!/usr/bin/env bash
# Installs what is missing, builds Marlisk for /usr in build-package/ and makes its Debian
# package there: build-package/marlisk_<version>-1_<architecture>.deb. Its dependencies are
# read by dpkg-shlibdeps from the libraries the program and BLADEENC.DLL link.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j"$(nproc)" --target marlisk bladeenc
(cd build-package && cpack -G DEB)
ls build-package/marlisk_*.deb
