#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the C++ tests (CTest), the Python tests (pytest), the C++ tests once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzzing harness (the last two from
# one clang build tree).
# Tests that draw with OpenGL (label opengl) run on a virtual X display (Xvfb, Mesa's software renderer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/common.sh

usage="usage: test.sh [--help]
Installs what is missing, builds build/ (the same flags as the run command) and build-asan/ (clang, ASan and UBSan,
the test programs and the fuzzing harnesses), and runs every test: C++ (CTest), Python (pytest), the C++ tests under
ASan and UBSan, and a short run of each fuzzing harness.
VX_JOBS sets the number of parallel jobs (default: every core)."
vx_no_arguments "$usage" "test.sh" "$@"
vx_private_runtime_folder

# Seconds per phase, and the processor seconds its programs used (what the phase would take on one core): a line
# when each phase ends, and the whole table at the end, also when a phase fails.
phase_name=""
phase_start=$SECONDS
phase_cpu_start=0
phase_table=()
# The processor seconds of every program this script has waited for, from the shell's `times` (run in this shell, not
# in a subshell, whose own programs it would count), into the variable children_cpu.
times_file="$(mktemp)"
children_cpu=0
read_children_cpu() {
  times >"$times_file"
  children_cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
phase_end() {
  [ -n "$phase_name" ] || return 0
  read_children_cpu
  local took=$((SECONDS - phase_start)) cpu=$((children_cpu - phase_cpu_start))
  phase_table+=("$(printf '%6d s %7d cpu-s  %s' "$took" "$cpu" "$phase_name")")
  echo "== $phase_name: ${took} s, ${cpu} processor seconds"
  phase_name=""
}
phase() {
  phase_end
  phase_name="$1"
  phase_start=$SECONDS
  read_children_cpu
  phase_cpu_start=$children_cpu
  echo "== $1"
}
# Commands run in the background beside a phase (the tests that draw, the sanitizer build), each under a name: their
# output is kept in a file until end_beside prints it. A phase that fails ends the script, and every one still running
# is stopped with it, its children first.
declare -A beside_pid=() beside_log=()
start_beside() {
  local name=$1
  shift
  beside_log[$name]="$(mktemp)"
  "$@" >"${beside_log[$name]}" 2>&1 &
  beside_pid[$name]=$!
}
# Waits for the command named, prints its output under its name, and fails when it failed or when the second
# argument, a failure of the phase's own run, is 1.
end_beside() {
  local name=$1 failed=${2:-0}
  wait "${beside_pid[$name]}" || failed=1
  unset "beside_pid[$name]"
  echo "-- $name:"
  cat "${beside_log[$name]}"
  rm -f "${beside_log[$name]}"
  return "$failed"
}
stop_process_tree() {
  local child
  for child in $(pgrep -P "$1"); do stop_process_tree "$child"; done
  kill -TERM "$1" 2>/dev/null || true
}
stop_beside() {
  local name
  for name in "${!beside_pid[@]}"; do
    stop_process_tree "${beside_pid[$name]}"
    wait "${beside_pid[$name]}" 2>/dev/null || true
    rm -f "${beside_log[$name]}"
  done
}
phase_summary() {
  local rc=$?
  stop_beside
  phase_end
  echo "== time per phase"
  printf '%s\n' "${phase_table[@]}"
  read_children_cpu
  rm -f "$times_file"
  printf '%6d s %7d cpu-s  %s\n' "$SECONDS" "$children_cpu" "in all"
  exit $rc
}
trap phase_summary EXIT

phase "setup"
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs="${VX_JOBS:-$(nproc)}"

phase "format"
bash scripts/check-format.sh
phase "Python lint"
bash scripts/check-python.sh
phase "build"
bash scripts/build.sh build "${vx_build_flags[@]}"
# One tree for both sanitizer runs: clang with the fuzzer's coverage in every library (VX_FUZZ), so that the fuzzing
# harnesses link against the same libraries as the test programs and nothing is compiled twice. In unity batches as
# the first build (compiled one by one, this build alone took twice the time of the first), and only what CTest runs
# (target vx_test_programs) and the harnesses: the Python tests use the first build. The libraries at -O1: at -O0,
# with the fuzzer's comparison hooks, the C++ tests took half as long again (and a scan test's worker fell behind the
# clock the test moves); the test sources themselves stay at -O0 (VX_TEST_OPT), where they compile fastest. A tree
# left by an older version of this script, with GCC and without the harnesses, is made anew (CMake cannot switch the
# compiler of a tree; a tree with VX_FUZZ on is a clang tree).
# It is built beside the C++ and Python tests of the first build, in the scheduler's idle class: the tests leave
# cores free while they wait on the emulator's motion and on timers, and a compiler of the idle class runs only on a
# core nothing else wants, so the tests keep the machine as if alone. Its output is printed in its own phase, which
# then waits for what is left of it.
if [ -f build-asan/CMakeCache.txt ] && ! grep -qx 'VX_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
start_beside "the sanitizer build" chrt --idle 0 bash scripts/build.sh --target vx_test_programs \
  --target vx_fuzzers build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=ON -DVX_FUZZ=ON \
  -DVX_UNITY=ON -DVX_BUILD_BENCH=OFF -DVX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DVX_TEST_OPT=-O0
# The OpenGL tests need a display server: a virtual one of their own.
gl_label=opengl
on_display() { xvfb-run -a -s "-screen 0 1280x800x24" "$@"; }
# Most test programs wait on the emulator's real-time motion or on timers far more than they compute (on two cores,
# one program per core kept the cores 70 % busy, 60 % under the sanitizers): four at least at a time, here, under the
# sanitizers and for the Python tests below.
test_jobs=$((jobs < 4 ? 4 : jobs))
# The tests that draw run one at a time on their display, beside the others: alone they keep less than half a core
# busy, and run after the others they added a minute to the phase (a minute and a half under the sanitizers). Their
# output follows the others' once both runs have ended; the phase fails if either failed.
phase "C++ tests (those that draw on Xvfb beside the others)"
start_beside "the tests that draw (Xvfb)" on_display ctest --test-dir build --output-on-failure -L "$gl_label"
cpp_failed=0
ctest --test-dir build --output-on-failure -j "$test_jobs" -LE "$gl_label" || cpp_failed=1
end_beside "the tests that draw (Xvfb)" "$cpp_failed"
phase "Python tests"
# A worker per core, four at least: the tests mostly wait on the emulator's real-time motion (the whole suite keeps
# two cores busy for about six minutes), so on a small machine more workers than cores still pay. Each test starts its
# programs on ports and in folders of its own. The tests marked "alone" afterwards, one at a time; pytest's exit code
# 5 says that no test carries the mark.
.venv/bin/python -m pytest -n "$test_jobs" -m "not alone"
.venv/bin/python -m pytest -m alone || [ $? -eq 5 ]
phase "build under ASan and UBSan (clang: the test programs and the fuzzing harnesses; the rest of it)"
end_beside "the sanitizer build"
phase "C++ tests under ASan and UBSan (those that draw on Xvfb beside the others)"
# The display server's and the GL driver's own allocations are not ours to report. The leak check at exit stops the
# GL driver's threads to scan them, and its scanner has once crashed on one of them after every test had passed: a
# drawing test that fails is run once more (its first output stays in the log); a real fault fails both times.
start_beside "the tests that draw (Xvfb)" on_display env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions="$here/scripts/lsan-gl.supp" \
  ctest --test-dir build-asan --output-on-failure --repeat until-pass:2 -L "$gl_label"
cpp_failed=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$here/scripts/lsan-libs.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$test_jobs" -LE "$gl_label" || cpp_failed=1
end_beside "the tests that draw (Xvfb)" "$cpp_failed"
phase "fuzzing harnesses, a short run each (build-asan)"
VX_FUZZ_BUILD=build-asan bash scripts/fuzz.sh smoke
phase_end
echo "== all tests passed"
