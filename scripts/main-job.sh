#!/usr/bin/env bash
# The main job until the operator program exists: the G-code program examples/sample.ngc is
# compiled by motionkernel and its tool path planned offline, then the board emulator runs on
# 127.0.0.1:5001 with its control channel on 127.0.0.1:5101 in the foreground until Ctrl+C.
# Extra arguments go to boardemu (for example --verbose or --homed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bin="${BOARDEMU:-$here/build/boardemu/boardemu}"
if [ ! -x "$bin" ]; then
  echo "main-job: $bin is missing; build first (bash scripts/build.sh build)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
compile="$here/build/bench/motionkernel_compile/mk_compile"
simulate="$here/build/bench/motionkernel_run/mk_run"
if [ -x "$compile" ] && [ -x "$simulate" ]; then
  echo "== Compiling examples/sample.ngc with motionkernel"
  : >"$work/params.var"
  "$compile" examples/sample.ngc "$work/sample.canon" --tools examples/tools.tbl --params "$work/params.var" --axes 7
  echo "== Planning its tool path offline on a three-axis machine"
  "$simulate" "$work/sample.canon"
  echo
fi

ready="$work/ready"
"$bin" --bind=127.0.0.1 --port=5001 --control-port=5101 "$@" >"$ready" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true' INT TERM
for _ in $(seq 1 100); do
  [ -s "$ready" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid" || status=$?
  echo "main-job: boardemu did not start (exit ${status:-1})" >&2
  exit "${status:-1}"
fi
cat <<TEXT
$(head -n 1 "$ready")
Board emulator running (pid $pid): board protocol on 127.0.0.1:5001, control channel on 127.0.0.1:5101.
The control channel takes one JSON object per line and answers each with one line, for example:

  exec 3<>/dev/tcp/127.0.0.1/5101
  echo '{"cmd":"status"}' >&3; read -r reply <&3; echo "\$reply"
  echo '{"cmd":"set","symbol":"INTFMON.FeedOverride","value":120}' >&3; read -r reply <&3; echo "\$reply"
  echo '{"cmd":"get","symbol":"INTFMON.FeedOverride"}' >&3; read -r reply <&3; echo "\$reply"
  echo '{"cmd":"records","kind":"request","limit":5}' >&3; read -r reply <&3; echo "\$reply"

Press Ctrl+C to stop it.
TEXT
wait "$pid" || true
