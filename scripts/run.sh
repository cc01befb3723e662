#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the board emulator and velmoracnc headless (scripts/main-job.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
bash scripts/build.sh build -DVX_BUILD_BENCH=ON
exec bash scripts/main-job.sh "$@"
