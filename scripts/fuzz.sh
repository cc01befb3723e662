#!/usr/bin/env bash
# The libFuzzer harnesses of fuzz/, built in build-fuzz (or VX_FUZZ_BUILD, below) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (a compiler warning fails the build, as in every build of the test script).
#   fuzz.sh build               only builds them
#   fuzz.sh smoke               each harness for a few seconds with a fixed seed (the test script runs this)
#   fuzz.sh run [SECONDS] [NAME...]
#                               each harness (or the ones named) SECONDS long (default 600), one after the other;
#                               new inputs are kept in build-fuzz/corpus/<name>, crashes in build-fuzz/artifacts
# A crash, a leak, a sanitizer report or a time-out fails the run; the input that caused it is in build-fuzz/artifacts.
# VX_FUZZ_BUILD names another tree already configured with VX_FUZZ on (the test script's build-asan): it is used as it
# is, not configured anew, and its harnesses are brought up to date before they run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/common.sh

usage="usage: fuzz.sh build | smoke | run [SECONDS] [NAME...] | --help
  build   builds the harnesses of fuzz/ into build-fuzz/ (clang, ASan and UBSan)
  smoke   builds them, then runs each for a few seconds with a fixed seed
  run     builds them, then runs each harness (or each NAME) SECONDS long (default 600); new inputs are kept in
          build-fuzz/corpus/NAME, crashes in build-fuzz/artifacts
VX_FUZZ_BUILD=DIR uses the tree DIR, configured beforehand with -DVX_FUZZ=ON, instead of build-fuzz/ (not configured
anew). VX_JOBS sets the number of parallel jobs (default: every core)."
mapfile -t all < <(sed -n 's/^vx_add_fuzzer(\(fuzz_[a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
mode="${1:-}"
case "$mode" in
  build | smoke) [ $# -eq 1 ] || vx_usage_error "$usage" "fuzz.sh: $mode takes no further argument" ;;
  run)
    [ -z "${2:-}" ] || [[ "$2" =~ ^[1-9][0-9]*$ ]] ||
      vx_usage_error "$usage" "fuzz.sh: SECONDS must be a whole number above 0, not $2"
    for name in "${@:3}"; do
      printf '%s\n' "${all[@]}" | grep -qx "$name" || vx_usage_error "$usage" "fuzz.sh: no harness $name (${all[*]})"
    done
    ;;
  --help | -h)
    printf '%s\n' "$usage"
    exit 0
    ;;
  "") vx_usage_error "$usage" "fuzz.sh: say what to do" ;;
  *) vx_usage_error "$usage" "fuzz.sh: unknown argument $mode" ;;
esac
vx_private_runtime_folder
jobs="${VX_JOBS:-$(nproc)}"
build="${VX_FUZZ_BUILD:-build-fuzz}"

if [ -n "${VX_FUZZ_BUILD:-}" ]; then
  # A tree of someone else's making: its options stay as they are (reconfiguring it with the options below would
  # rebuild it, and turn its windowed parts off).
  if ! grep -qsx 'VX_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "fuzz.sh: VX_FUZZ_BUILD=$build is not a build tree configured with -DVX_FUZZ=ON" >&2
    exit 2
  fi
else
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVX_FUZZ=ON -DVX_SANITIZE=ON -DVX_WERROR=ON -DVX_BUILD_GUI=OFF -DVX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target vx_fuzzers

mkdir -p "$build/artifacts"
# Allocation stacks are kept three frames deep: deeper ones run through Qt's libraries, built without frame pointers,
# where the fast unwinder reads garbage; every garbage stack is stored anew and a long run grows by gigabytes.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:malloc_context_size=3:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/fuzz/lsan.supp:print_suppressions=0}"

# run_one <name> <seconds> <new-input folder>: the harness over its seeds; libFuzzer adds new inputs to the first
# folder only, so the seed folder in the source tree stays as it is.
run_one() {
  local name="$1" seconds="$2" out="$3"
  mkdir -p "$out"
  "$build/fuzz/$name" -seed=1 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$out" "fuzz/corpus/$name" \
    >"$build/artifacts/$name.log" 2>&1 || { tail -n 60 "$build/artifacts/$name.log" >&2; echo "fuzz: $name FAILED" >&2; return 1; }
  echo "fuzz: $name ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/artifacts/$name.log" |
    grep -o '[0-9]*$') inputs in ${seconds} s)"
}

case "$mode" in
  build) ;;
  smoke)
    # A harness per core at a time (each runs on one), four at most (each may take gigabytes); a minute or less.
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    printf '%s\n' "${all[@]}" | xargs -P "$((jobs < 4 ? jobs : 4))" -I{} bash -c "$(declare -f run_one); build='$build'; run_one {} 12 '$tmp/{}'"
    ;;
  run)
    seconds="${2:-600}"
    shift $(( $# >= 2 ? 2 : $# ))
    names=("$@")
    [ ${#names[@]} -gt 0 ] || names=("${all[@]}")
    for name in "${names[@]}"; do run_one "$name" "$seconds" "$build/corpus/$name"; done
    ;;
esac
