#!/usr/bin/env bash
# The main job: the board emulator on 127.0.0.1:5001 (control channel 5101) and the operator program velmoracnc
# headless on top of it, serving the remote API on 127.0.0.1:8000, until Ctrl+C. The machine "sample" is copied
# once from examples/machine/ into build/run/ and keeps its state there from run to run.
#
# Ctrl+C (or SIGTERM) shuts velmoracnc down normally first, then the emulator; the script then ends with 0.
# For tests: VX_RUN_DIR (user data folder), VX_BOARD_PORT, VX_CONTROL_PORT and VX_API_PORT change the defaults;
# BOARDEMU and VELMORACNC name other executables; VX_EXTRA_SWITCHES adds program switches, separated by blanks
# (for example "/log_api_server_activity").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
emu="${BOARDEMU:-$here/build/boardemu/boardemu}"
cnc="${VELMORACNC:-$here/build/velmoracnc/app/velmoracnc}"
for bin in "$emu" "$cnc"; do
  if [ ! -x "$bin" ]; then
    echo "main-job: $bin is missing; build first (bash scripts/build.sh build)" >&2
    exit 1
  fi
done
run="${VX_RUN_DIR:-$here/build/run}"
board_port="${VX_BOARD_PORT:-5001}"
control_port="${VX_CONTROL_PORT:-5101}"
api_port="${VX_API_PORT:-8000}"
machine="$run/VelmoraCNC-1/machines/sample"
if [ ! -d "$machine" ]; then
  mkdir -p "$machine"
  cp "$here"/examples/machine/* "$machine/"
fi
run="$(cd "$run" && pwd)"

work="$(mktemp -d)"
emu_pid=""
cnc_pid=""
stop_all() {
  # velmoracnc first: it disconnects from the board and saves its files while the emulator still answers.
  if [ -n "$cnc_pid" ] && kill -0 "$cnc_pid" 2>/dev/null; then
    kill -INT "$cnc_pid" 2>/dev/null || true
    wait "$cnc_pid" 2>/dev/null || true
  fi
  if [ -n "$emu_pid" ] && kill -0 "$emu_pid" 2>/dev/null; then
    kill -TERM "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
on_signal() {
  echo
  echo "main-job: stopping velmoracnc, then the board emulator"
  stop_all
  exit 0
}
trap on_signal INT TERM
trap 'stop_all' EXIT

# Both run in sessions of their own, so that Ctrl+C reaches this script only and the order above holds.
setsid "$emu" --bind=127.0.0.1 --port="$board_port" --control-port="$control_port" \
  --settings="$machine/settings.xml" >"$work/emu.ready" &
emu_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/emu.ready" ] && break
  kill -0 "$emu_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/emu.ready" ]; then
  echo "main-job: the board emulator did not start" >&2
  exit 1
fi
head -n 1 "$work/emu.ready"

address="127.0.0.1"
[ "$board_port" != 5001 ] && address="127.0.0.1:$board_port"
read -r -a extra_switches <<<"${VX_EXTRA_SWITCHES:-}"
setsid "$cnc" /raapis= /asp="$api_port" /user_data_path="$run" /machine=sample /cip="$address" "${extra_switches[@]}" &
cnc_pid=$!
api_up=""
for _ in $(seq 1 300); do
  kill -0 "$cnc_pid" 2>/dev/null || break
  if (exec 3<>"/dev/tcp/127.0.0.1/$api_port") 2>/dev/null; then
    api_up=1
    break
  fi
  sleep 0.1
done
if [ -z "$api_up" ]; then
  echo "main-job: velmoracnc did not open the API port $api_port; see $machine/velmoracnc1.log" >&2
  exit 1
fi

cat <<TEXT
{"ready":true,"api":$api_port,"board":$board_port,"control":$control_port,"velmoracnc":$cnc_pid,"boardemu":$emu_pid}
velmoracnc runs headless (pid $cnc_pid) for the machine in $machine,
serving the remote API on 127.0.0.1:$api_port; the board emulator (pid $emu_pid) listens on 127.0.0.1:$board_port,
its control channel on 127.0.0.1:$control_port. The README ("Driving the machine") shows a session.
Press Ctrl+C to stop both.
TEXT

# Wait until a signal arrives or velmoracnc ends by itself (the tray's Exit, a failure).
status=0
wait "$cnc_pid" || status=$?
cnc_pid=""
echo "main-job: velmoracnc ended (exit $status)" >&2
exit "$status"
