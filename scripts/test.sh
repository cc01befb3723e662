#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the C++ tests (CTest), the Python tests (pytest), the C++ tests once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzzing harness.
# Tests that draw with OpenGL (label opengl) run on a virtual X display (Xvfb, Mesa's software renderer).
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
# The OpenGL tests need a display server: a virtual one of their own.
gl_label=opengl
on_display() { xvfb-run -a -s "-screen 0 1280x800x24" "$@"; }
echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$jobs" -LE "$gl_label"
echo "== C++ tests that draw (Xvfb)"
on_display ctest --test-dir build --output-on-failure -L "$gl_label"
echo "== Python tests"
.venv/bin/python -m pytest
echo "== C++ tests under ASan and UBSan"
# Without unity batches, so that every source file also compiles on its own.
bash scripts/build.sh build-asan -DVX_SANITIZE=ON -DVX_UNITY=OFF -DVX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "$gl_label"
# The display server's and the GL driver's own allocations are not ours to report.
on_display env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$here/scripts/lsan-gl.supp" ctest --test-dir build-asan --output-on-failure -L "$gl_label"
echo "== fuzzing harnesses, a short run each"
bash scripts/fuzz.sh smoke
echo "== all tests passed"
