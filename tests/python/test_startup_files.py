"""Start-up files of the real program (velmoracnc headless on the board emulator): a damaged desktop file is kept
aside, reported, and its backup copy takes its place, so that its settings (the API's listen address) stay as they
were; machine files that are no regular files (a FIFO nobody writes, a link to /dev/zero) are refused at once with
their name, as damaged ones, instead of holding the start without a word."""

import json
import os
import shutil
import signal
import subprocess
import threading
import time

import pytest
import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

# Generous for a loaded machine; a start that hangs on a file is caught by it.
START_DEADLINE = 60


class HeadlessProgram:
    """velmoracnc headless (/raapis) on the machine folder of run_dir, its remote API on a free port, connected to an
    emulator of its own that reads a good copy of the board settings (the machine's own may be the file under test).
    After start(), state is "api" (serving the API, or past the step that starts it), "ended" (it ended by itself) or
    "hung" (neither within the deadline). stop() ends both (SIGINT to the program) and answers what the program wrote
    to its outputs."""

    def __init__(self, run_dir, emulator_settings):
        self.run_dir = run_dir
        self.emu = subprocess.Popen([str(vj.BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0",
                                     "--udp-port=off", f"--settings={emulator_settings}"], stdout=subprocess.PIPE)
        self.ready = json.loads(self.emu.stdout.readline())
        (self.api_port,) = vj.free_ports(1)
        self.cnc = None
        self.state = None
        self.output = []

    def start(self):
        env = vj.job_environment(self.run_dir)
        self.cnc = subprocess.Popen(
            [str(vj.VELMORACNC), "/raapis=", f"/asp={self.api_port}", f"/user_data_path={self.run_dir}",
             "/machine=sample", f"/cip=127.0.0.1:{self.ready['tcp']}"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=lambda: self.output.extend(self.cnc.stdout), daemon=True)
        self.reader.start()
        deadline = time.monotonic() + START_DEADLINE
        while time.monotonic() < deadline:
            if self.cnc.poll() is not None:
                self.reader.join(10)
                self.state = "ended"
                return self
            # Settings at their defaults ask for certificates the test machine lacks: the API is then refused.
            if vj.port_open(self.api_port) or any(f"port {self.api_port} not served" in line for line in self.output):
                self.state = "api"
                return self
            time.sleep(0.05)
        self.state = "hung"
        return self

    def stop(self):
        try:
            if self.cnc and self.cnc.poll() is None:
                self.cnc.send_signal(signal.SIGINT)
                try:
                    self.cnc.wait(30)
                except subprocess.TimeoutExpired:
                    self.cnc.kill()
                    self.cnc.wait()
            if self.cnc:
                self.reader.join(10)  # its output ends with it
            return "".join(self.output)
        finally:
            self.emu.terminate()
            self.emu.wait(timeout=10)


def prepared_machine(tmp_path):
    machine = vj.prepare_machine(tmp_path)
    good = tmp_path / "emulator-settings.xml"
    shutil.copy(machine / "settings.xml", good)
    return machine, good


def run_once(tmp_path, good):
    program = HeadlessProgram(tmp_path, good).start()
    output = program.stop()
    return program.state, output


def kept_aside(machine):
    return sorted(p for p in machine.iterdir() if p.name.startswith("velmoracnc1.xml.damaged-"))


def listen_address(desktop):
    text = desktop.read_text(encoding="utf-8-sig")
    start = text.index('api_server_listen_address="') + len('api_server_listen_address="')
    return text[start:text.index('"', start)]


def test_a_damaged_desktop_file_is_kept_aside_and_its_backup_copy_keeps_the_settings(tmp_path):
    machine, good = prepared_machine(tmp_path)
    desktop = machine / "velmoracnc1.xml"
    assert listen_address(desktop) == "127.0.0.1"
    state, output = run_once(tmp_path, good)  # a start on the good file leaves its backup copy
    assert state == "api", output

    damaged = desktop.read_bytes()[:400]
    desktop.write_bytes(damaged)
    state, output = run_once(tmp_path, good)
    assert state == "api", output
    kept = kept_aside(machine)
    assert len(kept) == 1, output
    assert kept[0].read_bytes() == damaged
    assert f"{desktop} cannot be read (not a well-formed XML document); it is kept as {kept[0]}" in output
    assert listen_address(desktop) == "127.0.0.1"  # the backup copy's, not the default (every address)
    assert "cannot be read" in (machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")


def make_fifo(path):
    path.unlink(missing_ok=True)
    os.mkfifo(path)


def link_to_zero(path):
    path.unlink(missing_ok=True)
    path.symlink_to("/dev/zero")


def in_machine(name):
    return lambda machine: machine / name


def work_order(machine):
    folder = machine / "work-orders/WO-1"
    folder.mkdir(parents=True)
    return folder / "WO-1.xml"


def server_certificate(machine):
    """The API's certificate, with the API set to TLS 1.2 in the desktop file."""
    desktop = machine / "velmoracnc1.xml"
    desktop.write_text(desktop.read_text(encoding="utf-8-sig").replace('api_server_security_policy="0"',
                                                                       'api_server_security_policy="1"'),
                       encoding="utf-8")
    folder = machine.parents[1] / "certificates"
    folder.mkdir(parents=True, exist_ok=True)
    for other in ("server-key.pem", "root-cert.pem"):  # there, so that only the certificate stands in the way
        (folder / other).write_text("not read\n")
    return folder / "server-cert.pem"


def catalogue(machine):
    """A language catalogue of the program's data folder, whose header every start reads."""
    folder = vj.locale_folder(machine.parents[2]) / "it/LC_MESSAGES"
    folder.mkdir(parents=True)
    return folder / "default.mo"


# Files read at the start, each as a FIFO or a link to /dev/zero, with what the program does and the words it names
# the file with. The library and settings files end the headless start (their question cannot be answered without a
# window, as for damaged ones) and stay as they are; the desktop file is kept aside and the defaults are used; a work
# order is skipped; the API without its certificate, the CNC log without its file and a language without its catalogue
# are refused; the program runs on.
CASES = [
    ("settings", in_machine("settings.xml"), make_fifo, "ended", "not loaded"),
    ("tools", in_machine("velmoracnc1.ctf"), link_to_zero, "ended", "not loaded"),
    ("parameters", in_machine("velmoracnc1.cpf"), make_fifo, "ended", "not loaded"),
    ("messages", in_machine("velmoracnc1.ini"), link_to_zero, "ended", "not loaded"),
    ("desktop-fifo", in_machine("velmoracnc1.xml"), make_fifo, "api", "cannot be read ("),
    ("desktop-zero", in_machine("velmoracnc1.xml"), link_to_zero, "api", "cannot be read ("),
    ("work-order", work_order, make_fifo, "api", "not loaded"),
    ("certificate", server_certificate, make_fifo, "api", "not read"),
    ("cnc-log", in_machine("velmoracnc1.log"), make_fifo, "api", "not written"),
    ("catalogue", catalogue, link_to_zero, "api", "not read"),
]


@pytest.mark.parametrize("place,make,state,words", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_files_that_are_no_regular_files_are_refused_with_their_name(tmp_path, place, make, state, words):
    machine, good = prepared_machine(tmp_path)
    path = place(machine)
    make(path)
    got, output = run_once(tmp_path, good)
    assert got == state, output
    kind = "FIFO" if make is make_fifo else "character device"
    assert f"{path} {words}" in output and f"not a regular file but a {kind}" in output, output
    if path.name == "velmoracnc1.xml":
        kept = kept_aside(machine)
        assert len(kept) == 1 and not kept[0].is_file()  # moved aside as it stood, never read
        assert path.is_file()  # written again, with the defaults
    else:
        assert os.path.lexists(path) and not path.is_file()  # left as it was
