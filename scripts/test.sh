#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer configurations, and runs
# every test. Build folders: build/ and build-asan/ (incremental on a second run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== include cycles"
python3 scripts/check-include-cycles.py

JOBS=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_GUI=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"

echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L 'unit|functional'

# The fuzz targets are built (not run) so they keep compiling; libFuzzer comes with clang.
if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets (clang, libFuzzer; built only)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZ=ON \
    -DBUILD_GUI=OFF -DBUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target $(cd src/test/fuzz && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$//')
fi

echo "== release tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$JOBS"
