"""The main job for tests: scripts/main-job.sh starts the board emulator and velmoracnc headless on free ports with a
user-data folder of the test's own; a client of the remote API and one of the emulator's control channel talk to them.
"""

import json
import os
import pathlib
import random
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


def _ephemeral_ports():
    """The kernel's range of ports for outgoing connections."""
    try:
        low, high = pathlib.Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()
        return int(low), int(high)
    except (OSError, ValueError):
        return 32768, 60999


def _port_range():
    """The ports this test process picks from: below the kernel's range for outgoing connections, and in a parallel
    run the worker's own share of them, so that two workers never pick one port in the seconds before a program binds
    it (the free check cannot see a port another worker has picked but not yet bound)."""
    low = _ephemeral_ports()[0]
    first = 20000 if low > 24000 else 1024
    worker = os.environ.get("PYTEST_XDIST_WORKER", "")
    workers = int(os.environ.get("PYTEST_XDIST_WORKER_COUNT", "1"))
    if worker.startswith("gw") and worker[2:].isdigit() and workers > 1:
        share = (low - first) // workers
        first += int(worker[2:]) % workers * share
        low = first + share
    return first, low


def free_ports(count):
    """Ports free on every address, picked at random from _port_range(): a port of the kernel's range for outgoing
    connections (what a bind to port 0 gives) may go to any test's next connection before the program binds it, and
    a random pick keeps the tests of one worker apart. Checked on every address, since some servers listen on all of
    them."""
    first, low = _port_range()
    pick = random.SystemRandom()
    ports = []
    while len(ports) < count:
        port = pick.randrange(first, low)
        if port in ports:
            continue
        with socket.socket() as probe:
            try:
                probe.bind(("", port))
            except OSError:
                continue
        ports.append(port)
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


def show_dialog(api, dialog, timeout=30.0):
    """Asks for a window of the headless program once the program takes "show.ui.dialog" (not while another of its
    windows is up, such as the connect window of the start); returns the answer."""
    wait_for(lambda: api.ask({"get": "enabled.commands"}).get("show.ui.dialog"), timeout, "show.ui.dialog enabled")
    return api.ask({"cmd": "show.ui.dialog", "uid_id": dialog})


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


def window_tree(display, attempts=20):
    """The X server's window tree of a display, as xwininfo lists it. A window that goes away while xwininfo walks the
    tree (a box closing) fails the walk with an X error: the walk is then made again, a few times at the most."""
    for _ in range(attempts):
        run = subprocess.run(["xwininfo", "-root", "-tree", "-display", display], capture_output=True, text=True)
        if run.returncode == 0:
            return run.stdout
        time.sleep(0.05)
    raise AssertionError(f"xwininfo could not read the window tree of {display}: {run.stderr}")


def thread_stacks(pid):
    """Every thread's stack of a running program, for the failure message of a program that hangs (gdb attaches for
    a moment); the threads' kernel wait channels where gdb is missing or fails."""
    if shutil.which("gdb"):
        try:
            run = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt 30"],
                                 capture_output=True, text=True, timeout=60)
            if "Thread" in run.stdout:
                return run.stdout
        except subprocess.TimeoutExpired:
            pass
    try:
        tasks = sorted(pathlib.Path(f"/proc/{pid}/task").iterdir())
    except OSError:  # the program has ended meanwhile
        return ""
    lines = []
    for task in tasks:
        try:
            lines.append(f"{task.name} {(task / 'comm').read_text().strip()} {(task / 'wchan').read_text().strip()}")
        except OSError:
            pass
    return "\n".join(lines)


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class WindowedProgram:
    """velmoracnc windowed on an X display of the test's (xcb platform), on a copy of the sample machine in run_dir,
    with its remote API server on a free port and auto-connection to a board emulator of its own, both set in its
    desktop file; edit_desktop may change that file's text first, prepare_machine the machine folder (before the
    emulator reads its settings), switches are passed on; env adds variables to the program's environment, and its
    standard error goes to the file stderr when one is named. Use as a context manager:
    on entry the API answers (self.api), the emulator's control channel is open (self.control); on exit the program
    gets SIGINT (and must end with 0 when the body ended without an error), then the emulator ends."""

    def __init__(self, run_dir, display, switches=(), edit_desktop=lambda text: text, prepare_machine=lambda path: None,
                 env=None, stderr=None):
        self.run_dir = pathlib.Path(run_dir)
        self.machine = self.run_dir / "VelmoraCNC-1/machines/sample"
        shutil.copytree(EXAMPLE_MACHINE, self.machine)
        (self.api_port,) = free_ports(1)
        desktop = self.machine / "velmoracnc1.xml"
        text = desktop.read_text(encoding="utf-8-sig")
        text = text.replace('api_server_enabled="false" api_server_listen_port="8000"',
                            f'api_server_enabled="true" api_server_listen_port="{self.api_port}"')
        text = text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"')
        desktop.write_text(edit_desktop(text), encoding="utf-8")
        prepare_machine(self.machine)
        self.emu = subprocess.Popen([str(BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0",
                                     "--udp-port=off", f"--settings={self.machine / 'settings.xml'}"],
                                    stdout=subprocess.PIPE)
        self.ready = json.loads(self.emu.stdout.readline())
        for sub in ("runtime", "data"):
            (self.run_dir / sub).mkdir(mode=0o700, exist_ok=True)
        program_env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                           XDG_RUNTIME_DIR=str(self.run_dir / "runtime"), XDG_DATA_HOME=str(self.run_dir / "data"),
                           **(env or {}))
        program_env.pop("WAYLAND_DISPLAY", None)
        self.stderr = open(stderr, "wb") if stderr else subprocess.DEVNULL
        self.cnc = subprocess.Popen([str(VELMORACNC), f"/user_data_path={self.run_dir}", "/machine=sample",
                                     f"/cip=127.0.0.1:{self.ready['tcp']}", "/hide_splash_view", *switches],
                                    env=program_env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.api = None
        self.control = None

    def __enter__(self):
        try:
            wait_for(lambda: port_open(self.api_port), timeout=30, what="the remote API")
            self.api = API(self.api_port)
            self.control = Control(self.ready["control"])
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, kind, value, trace):
        try:
            if self.api:
                self.api.close()
            if self.control:
                self.control.close()
            if self.cnc.poll() is None and kind is None:
                self.cnc.send_signal(signal.SIGINT)
                assert self.cnc.wait(timeout=30) == 0
        finally:
            if self.cnc.poll() is None:
                self.cnc.kill()
                self.cnc.wait()
            self.emu.terminate()
            self.emu.wait(timeout=10)
            if self.stderr is not subprocess.DEVNULL:
                self.stderr.close()
        return False
