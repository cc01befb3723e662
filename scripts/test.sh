#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the C++ tests (CTest), the Python tests (pytest), the C++ tests once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzzing harness.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs="${VX_JOBS:-$(nproc)}"

echo "== format"
bash scripts/check-format.sh
echo "== build"
# Optimised lightly and without debug information: this build is about behaviour, not speed.
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DVX_TEST_OPT=-O0
echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== Python tests"
.venv/bin/python -m pytest
echo "== C++ tests under ASan and UBSan"
# Without unity batches, so that every source file also compiles on its own.
bash scripts/build.sh build-asan -DVX_SANITIZE=ON -DVX_UNITY=OFF -DVX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== fuzzing harnesses, a short run each"
bash scripts/fuzz.sh smoke
echo "== all tests passed"
