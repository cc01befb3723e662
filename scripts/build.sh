#!/usr/bin/env bash
# Configures one build tree and builds it whole, or only the targets named.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/common.sh"

usage="usage: build.sh [--target NAME]... BUILD-DIR [CMAKE-ARGUMENTS...]
Configures BUILD-DIR with Ninja (and ccache where installed) and builds every target, or only each NAME given.
  --target NAME  build only this target (and what it needs); may be repeated
  --help         this text
VX_JOBS sets the number of parallel compile jobs (default: every core)."

targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h)
      printf '%s\n' "$usage"
      exit 0
      ;;
    --target)
      [ $# -ge 2 ] || vx_usage_error "$usage" "build.sh: --target needs a target name"
      targets+=("$2")
      shift 2
      ;;
    -*) vx_usage_error "$usage" "build.sh: unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || vx_usage_error "$usage" "build.sh: no build folder given"
dir="$1"
shift
vx_private_runtime_folder

jobs="${VX_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
target_args=()
[ ${#targets[@]} -eq 0 ] || target_args=(--target "${targets[@]}")
cmake --build "$dir" -j "$jobs" "${target_args[@]}"
