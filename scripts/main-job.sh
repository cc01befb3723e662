#!/usr/bin/env bash
# The main job: what the project can run so far.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
echo "Nothing runnable yet beyond the tests; run scripts/test.sh."
