#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from the project's .clang-format.
# With --fix, reformats those files in place instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh
usage="usage: check-format.sh [--fix | --help]
Checks every tracked C and C++ file against .clang-format; --fix reformats the files that differ."
case "${1:-}" in
  "" | --fix) [ $# -le 1 ] || vx_usage_error "$usage" "check-format.sh: one argument at most" ;;
  --help | -h)
    printf '%s\n' "$usage"
    exit 0
    ;;
  *) vx_usage_error "$usage" "check-format.sh: unknown argument $1" ;;
esac
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r clang-format -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -r clang-format --dry-run --Werror 2>/tmp/vx-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/vx-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: /' >&2
  rm -f /tmp/vx-format.$$
  echo "format: run 'bash scripts/check-format.sh --fix'" >&2
  exit 1
fi
rm -f /tmp/vx-format.$$
echo "format: ok (${#files[@]} files)"
