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
source scripts/common.sh

usage="usage: main-job.sh [--help]
Runs the board emulator and velmoracnc headless on top of it until Ctrl+C (build first: scripts/run.sh does both).
VX_RUN_DIR, VX_BOARD_PORT, VX_CONTROL_PORT, VX_API_PORT, BOARDEMU, VELMORACNC and VX_EXTRA_SWITCHES change the
defaults (see the head of this script)."
vx_no_arguments "$usage" "main-job" "$@"
vx_private_runtime_folder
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
  cp -R "$here"/examples/machine/. "$machine/"
fi
run="$(cd "$run" && pwd)"

# listening_socket_owned_by <pid> <port>: true when the process holds a socket listening on that TCP port.
listening_socket_owned_by() {
  local pid="$1" hex inode
  hex="$(printf '%04X' "$2")"
  # Listening sockets (state 0A) of the port, IPv4 and IPv6, by inode number.
  for inode in $(awk -v port=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == port { print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "socket:[$inode]" && return 0
  done
  return 1
}
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The API port must be free before anything starts: velmoracnc would run on without its API, and the port's answers
# would come from another program.
if port_answers "$api_port"; then
  echo "main-job: 127.0.0.1:$api_port is already served by another program; stop it, or choose another port" \
    "(VX_API_PORT=...)" >&2
  exit 1
fi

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
# Ready once velmoracnc itself listens on the API port; another program that took the port meanwhile does not count.
api_up=""
for _ in $(seq 1 300); do
  kill -0 "$cnc_pid" 2>/dev/null || break
  if listening_socket_owned_by "$cnc_pid" "$api_port"; then
    api_up=1
    break
  fi
  sleep 0.1
done
if [ -z "$api_up" ]; then
  if kill -0 "$cnc_pid" 2>/dev/null; then
    why="velmoracnc runs but does not serve the remote API on 127.0.0.1:$api_port"
    port_answers "$api_port" && why="$why: another program took that port"
  else
    status=0
    wait "$cnc_pid" || status=$?
    cnc_pid=""
    why="velmoracnc ended (exit $status) before it served the remote API"
  fi
  echo "main-job: $why; its messages are above and in $machine/velmoracnc1.log; stopping" >&2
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
