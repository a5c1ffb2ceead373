#!/usr/bin/env bash
# Installs what is missing, builds Marlisk with warnings as errors and runs every test.
# With MARLISK_SANITIZERS=1 (what CI runs) the tests run once more under ASan + UBSan, and the
# tests that drive the encoder's worker thread once more under ThreadSanitizer.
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
     UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" --timeout 1200 -LE package)

  # The tests that drive worker threads carry the ctest label "threaded".
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DMARLISK_TSAN=ON -DMARLISK_WERROR=ON >/dev/null
  mapfile -t threaded < <(cd build-tsan && ctest -N -L threaded | sed -n 's/^ *Test *#[0-9]*: *//p')
  [ ${#threaded[@]} -gt 0 ] || { echo "no tests labelled threaded" >&2; exit 1; }
  cmake --build build-tsan -j"$jobs" --target bladeenc "${threaded[@]}"
  (cd build-tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 1200 -L threaded)
fi
