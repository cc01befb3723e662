#!/usr/bin/env bash
# Runs a command in a private network namespace of its own, with only its loopback up, so that a test that broadcasts
# (board discovery) sends nothing off the machine and parallel runs do not hear each other. Where no namespace can be
# made, the command is not run outside one: the script says so and exits 77 (CTest's "skipped").
set -euo pipefail
usage="usage: in-netns.sh COMMAND [ARGUMENTS...]
Runs COMMAND in a new network namespace (unshare -rn, or unshare -n as root) after 'ip link set lo up'.
Exits 77 without running it when no namespace can be made."
case "${1:-}" in
  "") echo "$usage" >&2; exit 2 ;;
  --help | -h) echo "$usage"; exit 0 ;;
esac
command -v ip >/dev/null 2>&1 || { echo "in-netns.sh: 'ip' (iproute2) is missing: run scripts/setup.sh" >&2; exit 1; }
for enter in "unshare -rn" "unshare -n"; do
  if $enter true 2>/dev/null; then
    exec $enter sh -c 'ip link set lo up && exec "$@"' in-netns "$@"
  fi
done
echo "in-netns.sh: SKIPPED: no private network namespace can be made here (unshare -rn and unshare -n refused);" \
  "the test broadcasts and never runs outside one" >&2
exit 77
