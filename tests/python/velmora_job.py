"""The main job for tests: scripts/main-job.sh starts the board emulator and velmoracnc headless on free ports with a
user-data folder of the test's own; a client of the remote API and one of the emulator's control channel talk to them.
"""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("VX_BUILD_DIR", "build")
VELMORACNC = BUILD / "velmoracnc/app/velmoracnc"
BOARDEMU = BUILD / "boardemu/boardemu"
EXAMPLE_MACHINE = ROOT / "examples/machine"
BUILT = VELMORACNC.exists() and BOARDEMU.exists()


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class LineClient:
    """One JSON object per line each way."""

    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.file = self.sock.makefile("rb")

    def exchange(self, request):
        self.sock.sendall((request if isinstance(request, bytes) else json.dumps(request).encode()) + b"\n")
        return self.file.readline()

    def close(self):
        self.file.close()
        self.sock.close()


class API(LineClient):
    def line(self, request):
        """The whole answer line, CR LF removed (it must end with CR LF)."""
        raw = self.exchange(request)
        assert raw.endswith(b"\r\n"), raw
        return raw[:-2]

    def ask(self, request):
        return json.loads(self.line(request))["res"]


class Control(LineClient):
    def __call__(self, **request):
        reply = json.loads(self.exchange(request))
        assert reply.get("ok"), (request, reply)
        return reply


def machine_folder(run_dir):
    return pathlib.Path(run_dir) / "VelmoraCNC-1/machines/sample"


def locale_folder(run_dir):
    """Where the job's velmoracnc looks for its language catalogues."""
    return pathlib.Path(run_dir) / "data/VelmoraCNC-1/locale"


def prepare_machine(run_dir):
    """Copies the example machine into the user-data folder (main-job.sh keeps a folder that exists)."""
    folder = machine_folder(run_dir)
    folder.parent.mkdir(parents=True, exist_ok=True)
    shutil.copytree(EXAMPLE_MACHINE, folder)
    return folder


def job_environment(run_dir, env=None, switches=(), display=None):
    """The environment of a main job on free ports with run_dir as its user-data folder, and without a display unless
    one is given (an X display such as ":5"). Env adds to or replaces variables; switches are passed on to
    velmoracnc."""
    board, control, api = free_ports(3)
    run_dir = pathlib.Path(run_dir)
    # Folders of this job's own: the single-instance lock (runtime folder) and the language catalogues (data
    # folder) of another run of the same machine are never met.
    for sub in ("runtime", "data"):
        (run_dir / sub).mkdir(parents=True, exist_ok=True, mode=0o700)
    result = dict(
        os.environ,
        XDG_RUNTIME_DIR=str(run_dir / "runtime"),
        XDG_DATA_HOME=str(run_dir / "data"),
        VX_RUN_DIR=str(run_dir),
        VX_BOARD_PORT=str(board),
        VX_CONTROL_PORT=str(control),
        VX_API_PORT=str(api),
        BOARDEMU=str(BOARDEMU),
        VELMORACNC=str(VELMORACNC),
        VX_EXTRA_SWITCHES=" ".join(switches),
    )
    result.update(env or {})
    result.pop("DISPLAY", None)
    result.pop("WAYLAND_DISPLAY", None)
    if display:
        result["DISPLAY"] = display
    return result


class Job:
    """The main job on free ports; the machine folder must exist (prepare_machine) or is copied by the script. Env adds
    to or replaces variables of the environment; switches are passed on to velmoracnc; display, when given, is the X
    display its windows go to."""

    def __init__(self, run_dir, env=None, switches=(), display=None):
        self.env = job_environment(run_dir, env, switches, display)
        self.machine = machine_folder(run_dir)
        self.proc = subprocess.Popen(
            ["bash", str(ROOT / "scripts/main-job.sh")],
            env=self.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        self.ready = None
        output = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            output.append(line)
            if line.startswith('{"ready":true,"api"'):
                self.ready = json.loads(line)
                break
        if not self.ready:
            self.stop()
            raise AssertionError("".join(output))
        # The program's log lines go on arriving: read them all the time, so that a full pipe never blocks it.
        self.output = output
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.proc.stdout:
            self.output.append(line)

    def api(self):
        return API(self.ready["api"])

    def control(self):
        return Control(self.ready["control"])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            self.proc.wait(30)


def wait_for(condition, timeout=10.0, what="condition"):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def display_server(*tools, screen=(1280, 800)):
    """Yields the name of a display server of the calling test alone, for a fixture: Xvfb picks a free display number
    and writes it to the pipe. The tools named are checked first, beside Xvfb, so that a missing one fails clearly."""
    for tool in ("Xvfb", *tools):
        assert shutil.which(tool), f"{tool} is needed for the windowed check"
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", f"{screen[0]}x{screen[1]}x24", "-nolisten",
                               "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    number = server.stdout.readline().strip()
    assert number.isdigit(), "Xvfb did not start"
    yield f":{number}"
    server.terminate()
    server.wait(timeout=10)


def window_tree(display):
    """The X server's window tree of a display, as xwininfo lists it."""
    return subprocess.run(["xwininfo", "-root", "-tree", "-display", display], capture_output=True, text=True,
                          check=True).stdout
