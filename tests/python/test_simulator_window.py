"""The simulator in the windowed program: velmoracnc with its main window on a display server of its own (xcb), the
sample machine connected to the board emulator, the oscilloscope switch given, the remote API server enabled and the
simulator panel open in the desktop file. The sample program is loaded and analysed over the API, played, and
"cnc.info" follows the playback. With ImageMagick's "import" at hand, a picture of the screen is saved for the eye
(VX_SCREENSHOT_DIR, else the test's folder).
"""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import time
import xml.etree.ElementTree as ET

import pytest
import velmora_job as vj

ROOT = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

# The machine states of "cnc.info".
STATE_SIMULATOR = 1
STATE_IDLE = 5
# The simulator panel's bit among the floating panels of the desktop file.
FLOAT_PANEL_SIMULATOR = 1 << 4


@pytest.fixture
def emulator(tmp_path):
    machine = tmp_path / "VelmoraCNC-1/machines/sample"
    shutil.copytree(ROOT / "examples/machine", machine)
    emu = subprocess.Popen(
        [str(vj.BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0", "--udp-port=off",
         f"--settings={machine / 'settings.xml'}"],
        stdout=subprocess.PIPE,
    )
    ready = json.loads(emu.stdout.readline())
    assert ready["ready"]
    yield tmp_path, machine, ready
    emu.terminate()
    emu.wait(timeout=10)


def prepare_desktop(machine, api_port):
    """The desktop file with auto-connection, the API server on api_port and the simulator panel open."""
    path = machine / "velmoracnc1.xml"
    root = ET.parse(path).getroot()
    settings = root.find("program_settings")
    for element in root.iter():
        if "enable_auto_connection" in element.attrib:
            element.set("enable_auto_connection", "true")
        if "api_server_enabled" in element.attrib:
            element.set("api_server_enabled", "true")
            element.set("api_server_listen_port", str(api_port))
    assert settings is not None
    desktop = root.find("desktop")
    if desktop is None:
        desktop = ET.SubElement(root, "desktop")
    states = desktop.find("view_states")
    if states is None:
        states = ET.SubElement(desktop, "view_states")
    states.set("float_panels", str(FLOAT_PANEL_SIMULATOR))
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def test_the_sample_program_plays_in_the_window_and_the_api_follows_it(emulator):
    user_data, machine, ready = emulator
    (api_port,) = vj.free_ports(1)
    prepare_desktop(machine, api_port)
    (user_data / "runtime").mkdir(mode=0o700)
    shots = pathlib.Path(os.environ.get("VX_SCREENSHOT_DIR", user_data))
    shots.mkdir(parents=True, exist_ok=True)
    for display in vj.display_server(screen=(1920, 1080)):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(user_data / "runtime"))
        env.pop("WAYLAND_DISPLAY", None)
        cnc = subprocess.Popen(
            [str(vj.VELMORACNC), f"/user_data_path={user_data}", "/machine=sample",
             f"/cip=127.0.0.1:{ready['tcp']}", "/hide_splash_view", "/ssp"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        api = None
        try:
            def connected():
                nonlocal api
                try:
                    api = api or vj.API(api_port, timeout=10)
                except OSError:
                    return False
                return api.ask({"get": "cnc.info"})["connection.state"] == 1

            vj.wait_for(connected, timeout=60, what="the window's API server and the board connection")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == STATE_IDLE, timeout=30,
                        what="the idle board")
            assert api.ask({"cmd": "program.load", "name": str(ROOT / "examples/sample.ngc")}) is True
            # The load ends on the main thread; the analysis is refused until it has.
            vj.wait_for(lambda: api.ask({"cmd": "program.analysis"}) is True, timeout=30, what="the analysis")
            vj.wait_for(lambda: api.ask({"cmd": "simulator.start"}) is True and
                        api.ask({"get": "cnc.info"})["state.machine"] == STATE_SIMULATOR, timeout=30,
                        what="the playback")
            # The playback goes through the program's lines while "cnc.info" reports the simulator.
            lines = set()
            end = time.monotonic() + 4
            while time.monotonic() < end:
                info = api.ask({"get": "cnc.info"})
                assert info["state.machine"] == STATE_SIMULATOR
                lines.add(info["gcode.line"])
                time.sleep(0.1)
            assert len(lines) >= 3, lines
            if shutil.which("import"):
                subprocess.run(["import", "-display", display, "-window", "root",
                                str(shots / "simulator-window.png")], check=True)
            assert api.ask({"cmd": "simulator.stop"}) is True
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == STATE_IDLE, timeout=10,
                        what="the board's state after the stop")
        finally:
            if api:
                api.close()
            if cnc.poll() is None:
                cnc.send_signal(signal.SIGINT)
                try:
                    cnc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    cnc.kill()
                    cnc.wait()
