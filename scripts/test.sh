#!/usr/bin/env bash
# Installs what is missing, builds Marlisk with warnings as errors and runs every test.
# With MARLISK_SANITIZERS=1 (the default in CI) the tests run once more under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLISK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600)

if [ "${MARLISK_SANITIZERS:-0}" = "1" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMARLISK_SANITIZE=ON -DMARLISK_WERROR=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  (cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
     UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" --timeout 1200)
fi
