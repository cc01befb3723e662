#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs, and runs it: the board emulator and velmoracnc headless
# (scripts/main-job.sh). build/ is configured as the test script configures it, so neither rebuilds the other's work.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/common.sh

usage="usage: run.sh [--help]
Installs what is missing (scripts/setup.sh), builds velmoracnc and the board emulator into build/, then runs the
main job until Ctrl+C: the emulator on 127.0.0.1:5001 and velmoracnc headless serving the remote API on
127.0.0.1:8000 (see scripts/main-job.sh --help and the README)."
vx_no_arguments "$usage" "run.sh" "$@"

bash scripts/setup.sh
target_args=()
for target in "${vx_main_job_targets[@]}"; do target_args+=(--target "$target"); done
bash scripts/build.sh "${target_args[@]}" build "${vx_build_flags[@]}"
exec bash scripts/main-job.sh
