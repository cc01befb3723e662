#!/usr/bin/env bash
# Fails when a tracked Python file has a fault pyflakes finds (an undefined or unused name, an import that is not
# used, a redefinition): cheap, and it reads the files without running them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh
usage="usage: check-python.sh [--help]
Checks every tracked Python file with pyflakes."
vx_no_arguments "$usage" "check-python.sh" "$@"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.py')
if ! printf '%s\0' "${files[@]}" | xargs -0 -r pyflakes3; then
  echo "python lint: fix the findings above" >&2
  exit 1
fi
echo "python lint: ok (${#files[@]} files)"
