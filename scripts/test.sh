#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the C++ tests (CTest), the Python tests (pytest), then the C++ tests once more
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs="${VX_JOBS:-$(nproc)}"

echo "== build"
bash scripts/build.sh build
echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== Python tests"
.venv/bin/python -m pytest
echo "== C++ tests under ASan and UBSan"
bash scripts/build.sh build-asan -DVX_SANITIZE=ON -DVX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== all tests passed"
