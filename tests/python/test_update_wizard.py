"""The software update in the real windowed program: velmoracnc copied into a program folder of the test's own (its
installation file carries the test's Ed25519 key, its update.xml names an HTTP source on loopback), on a display
server of its own with the xcb platform; Help, Check for Updates opens the wizard, driven by the pointer and keys
(X test input). The source is served
by this module: a signed control file and the update's files, one of them sent slowly so that a download is under way
while the test acts. The screens are saved in the test's folder for a person to look at.
"""

import base64
import hashlib
import http.server
import json
import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time

import pytest
import velmora_job as vj
import x_display

pytestmark = pytest.mark.skipif(not vj.VELMORACNC.exists(), reason="velmoracnc is not built")

SCREEN = (1280, 800)
TITLE = " Check for Updates"
BOX_TITLE = "Check for Updates"
OLD_PROGRAM = b"old program\n"
# The wizard's buttons share one place on every page (the wizard is centred on the screen, 660 x 350).
BUTTON = (909, 543)
# A point on the text of a message box the wizard shows (centred on the wizard).
BOX_TEXT = (600, 344)


class Source:
    """An update source on loopback: a folder with the control file "velmora.inf", its signature and the files."""

    def __init__(self, folder, key_folder):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir()
        self.key = pathlib.Path(key_folder) / "key.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", self.key], check=True)
        der = subprocess.run(["openssl", "pkey", "-in", self.key, "-pubout", "-outform", "DER"], check=True,
                             capture_output=True).stdout
        self.public_key = base64.b64encode(der[-32:]).decode()
        self.slow = set()  # names sent in small pieces with pauses
        self.requests = []
        self.cut = []  # names whose sending the client broke off
        self.lock = threading.Lock()
        source = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                name = self.path.lstrip("/")
                with source.lock:
                    source.requests.append(name)
                path = source.folder / name
                if not path.is_file():
                    self.send_error(404)
                    return
                data = path.read_bytes()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    if name not in source.slow:
                        self.wfile.write(data)
                        return
                    for start in range(0, len(data), 4096):
                        self.wfile.write(data[start:start + 4096])
                        self.wfile.flush()
                        time.sleep(0.05)
                except (BrokenPipeError, ConnectionResetError):
                    with source.lock:
                        source.cut.append(name)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def publish(self, files, version="9.0.0", sign=True):
        """Files: (name, content, hidden) each; the control file lists them with their sizes and hashes."""
        entries = []
        for name, content, hidden in files:
            path = self.folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            entries.append({"name": name, "description": name, "hidden": hidden, "mandatory": False,
                            "preselect": True, "size": len(content), "sha256": hashlib.sha256(content).hexdigest()})
        control = self.folder / "velmora.inf"
        control.write_text(json.dumps({"version": version, "date": "2026-12-01", "description": "A newer program.",
                                       "files": entries}))
        signature = self.folder / "velmora.inf.sig"
        signature.unlink(missing_ok=True)
        if sign:
            subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", self.key, "-in", control, "-out",
                            signature], check=True)

    def asked(self, name):
        with self.lock:
            return self.requests.count(name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


@pytest.fixture
def source(tmp_path):
    s = Source(tmp_path / "source", tmp_path)
    yield s
    s.close()


class Program:
    """The windowed velmoracnc from a program folder of its own, on the sample machine, with no board to connect to."""

    def __init__(self, tmp_path, source, display):
        self.folder = tmp_path / "program"
        self.folder.mkdir()
        for name in ("velmoracnc", "libvx_opcua_python.so"):
            if (vj.VELMORACNC.parent / name).exists():
                shutil.copy2(vj.VELMORACNC.parent / name, self.folder / name)
        (self.folder / "velmoracnc-installation.ini").write_text(f"[update]\npublic_key={source.public_key}\n")
        (self.folder / "update.xml").write_text(f'<?xml version="1.0"?>\n<settings><update mode="3" url="{source.url}"/>'
                                                "</settings>\n")
        (self.folder / "bin").mkdir()
        (self.folder / "bin/velmoracnc").write_bytes(OLD_PROGRAM)
        user_data = tmp_path / "user"
        shutil.copytree(vj.EXAMPLE_MACHINE, user_data / "VelmoraCNC-1/machines/sample")
        runtime = tmp_path / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(runtime),
                   QT_LOGGING_RULES="vx.app.ui*=true")
        env.pop("WAYLAND_DISPLAY", None)
        self.stderr = tmp_path / "stderr.txt"
        with open(self.stderr, "wb") as err:
            self.proc = subprocess.Popen(
                [str(self.folder / "velmoracnc"), f"/user_data_path={user_data}", "/machine=sample",
                 f"/cip=127.0.0.1:{vj.free_ports(1)[0]}", "/hide_splash_view"],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        self.display = display
        self.screen = x_display.Display(display)

    def window_shown(self, title):
        """Whether a mapped window of that title is on the display."""
        out = subprocess.run(["xwininfo", "-display", self.display, "-name", title], capture_output=True,
                             text=True).stdout
        return "IsViewable" in out

    def open_wizard(self):
        """Help, Check for Updates, once the main window is up (again while a slow start lets a click go astray)."""
        vj.wait_for(lambda: self.window_shown(" VelmoraCNC - [sample] - Unnamed"), 60, "the main window")
        for _ in range(10):
            self.screen.click(326, 8)  # Help
            time.sleep(0.8)
            self.screen.click(390, 29)  # its first entry
            try:
                vj.wait_for(lambda: self.window_shown(TITLE), 10, "the update wizard")
                time.sleep(0.5)  # painted
                return
            except AssertionError:
                self.screen.key("Escape")  # a menu left open
        raise AssertionError("the update wizard did not open")

    def press(self, button=BUTTON):
        self.screen.click(*button)

    def ended(self, timeout):
        """The exit code once the program ended within timeout seconds, else None."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def log(self):
        return self.stderr.read_text(errors="replace")

    def shot(self, path):
        x_display.save_png(self.screen.grab(*SCREEN), str(path))

    def end(self):
        self.screen.close()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def program(tmp_path, source, display):
    p = Program(tmp_path, source, display)
    yield p
    p.end()


def start_download(program, source):
    """Goes through the wizard to the download of an update whose entries are all hidden (the download starts right
    after "Get update")."""
    program.open_wizard()
    program.press()  # Start: the control file is read
    vj.wait_for(lambda: source.asked("velmora.inf.sig") == 1, 30, "the control file read")
    time.sleep(0.5)
    program.press()  # Get update


def test_escape_during_a_download_stops_it_and_replaces_nothing(program, source, tmp_path):
    source.slow.add("bin/velmoracnc")
    source.publish([("bin/velmoracnc", b"new program\n" * 100000, True)])
    start_download(program, source)
    vj.wait_for(lambda: source.asked("bin/velmoracnc") == 1, 30, "the download")
    time.sleep(1)
    program.shot(tmp_path / "downloading.png")
    program.press((700, 400))  # the wizard takes the keys
    program.screen.key("Escape")
    vj.wait_for(lambda: "bin/velmoracnc" in source.cut, 30, "the transfer broken off")
    vj.wait_for(lambda: program.window_shown(BOX_TITLE), 30, "the failure's message box")
    time.sleep(0.5)
    program.shot(tmp_path / "cancelled.png")
    assert not program.window_shown(TITLE)
    assert (program.folder / "bin/velmoracnc").read_bytes() == OLD_PROGRAM
    assert not (program.folder / ".update").exists()


@pytest.mark.parametrize("shown", ["wizard", "message box"])
def test_sigint_ends_the_program_while_the_wizard_or_its_message_box_is_open(program, source, tmp_path, shown):
    if shown == "wizard":
        source.publish([("bin/velmoracnc", b"new program\n", True)])
        program.open_wizard()
    else:
        # A file that differs from the signed control file: the download fails with the wizard still open.
        source.publish([("bin/velmoracnc", b"new program\n", True)])
        (source.folder / "bin/velmoracnc").write_bytes(b"bad program\n")
        start_download(program, source)
        vj.wait_for(lambda: program.window_shown(BOX_TITLE), 30, "the failure's message box")
        assert program.window_shown(TITLE)
    program.shot(tmp_path / "before-sigint.png")
    program.proc.send_signal(signal.SIGINT)
    assert program.ended(30) == 0
    assert (program.folder / "bin/velmoracnc").read_bytes() == OLD_PROGRAM


@pytest.mark.parametrize("case, reason", [
    ("unsigned", "no signature"),
    ("outside", "a file outside the program folder: '../outside.sh'"),
])
def test_a_refused_update_says_what_was_refused(program, source, tmp_path, case, reason):
    if case == "unsigned":
        source.publish([("bin/velmoracnc", b"new program\n", True)], sign=False)
    else:
        source.publish([("bin/velmoracnc", b"new program\n", True), ("../outside.sh", b"#!/bin/sh\n", True)])
    program.open_wizard()
    program.press()
    vj.wait_for(lambda: "software update refused" in program.log(), 30, "the refusal")
    time.sleep(0.5)
    program.shot(tmp_path / f"refused-{case}.png")
    assert reason in program.log()
    assert source.asked("bin/velmoracnc") == 0
    assert (program.folder / "bin/velmoracnc").read_bytes() == OLD_PROGRAM


def test_files_of_identical_bytes_are_all_installed_and_a_failed_replacement_rolls_back(program, source, tmp_path):
    same = b"the same bytes\n"
    source.publish([("bin/velmoracnc", b"new program\n", True), ("share/a.txt", same, True),
                    ("share/b.txt", same, True), ("share/z.txt", b"z\n", True)])
    (program.folder / "share").mkdir()
    (program.folder / "share/a.txt").write_bytes(b"old a\n")
    # A folder where the last file goes: that replacement fails after the others were made.
    (program.folder / "share/z.txt").mkdir()
    (program.folder / "share/z.txt/inside").write_bytes(b"kept\n")
    start_download(program, source)
    vj.wait_for(lambda: program.window_shown(BOX_TITLE), 30, "the failure's message box")
    time.sleep(0.5)
    program.shot(tmp_path / "rolled-back.png")
    assert (program.folder / "bin/velmoracnc").read_bytes() == OLD_PROGRAM
    assert (program.folder / "share/a.txt").read_bytes() == b"old a\n"
    assert not (program.folder / "share/b.txt").exists()
    assert (program.folder / "share/z.txt/inside").read_bytes() == b"kept\n"
    assert sorted(p.name for p in program.folder.iterdir()) == sorted(
        ["bin", "share", "update.xml", "velmoracnc", "velmoracnc-installation.ini", "libvx_opcua_python.so"])

    # Once the folder is gone the same update goes through, both files of the same bytes with it.
    for _ in range(10):
        program.press(BOX_TEXT)  # the box takes the keys
        program.screen.key("Return")
        try:
            vj.wait_for(lambda: not program.window_shown(BOX_TITLE), 5, "the box closed")
            break
        except AssertionError:
            pass
    vj.wait_for(lambda: not program.window_shown(TITLE), 30, "the wizard closed")
    shutil.rmtree(program.folder / "share/z.txt")
    start_download(program, source)
    vj.wait_for(lambda: (program.folder / "share/z.txt").is_file(), 30, "the update installed")
    time.sleep(0.5)
    program.shot(tmp_path / "installed.png")
    assert (program.folder / "bin/velmoracnc").read_bytes() == b"new program\n"
    assert (program.folder / "share/a.txt").read_bytes() == same
    assert (program.folder / "share/b.txt").read_bytes() == same
    assert not (program.folder / ".update").exists()
