"""The README's windowed run: velmoracnc with its main window on the sample machine, connected to the board emulator by
the auto-connection of its desktop file, follows the board until Ctrl+C (SIGINT) or SIGTERM closes the window as the
end of a session does, with exit code 0 and the desktop file written again: the window's place, the 3D view's states
and the controller's modes beside the parts the headless program shares, which a second run takes up again. Runs on
free ports with its own user-data folder, on the offscreen platform or, with the 3D view, on a display server of its
own.
"""

import json
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import time
import xml.etree.ElementTree as ET
import zlib

import pytest
import velmora_job as vj

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("VX_BUILD_DIR", "build")
VELMORACNC = BUILD / "velmoracnc/app/velmoracnc"
BOARDEMU = BUILD / "boardemu/boardemu"

pytestmark = pytest.mark.skipif(
    not (VELMORACNC.exists() and BOARDEMU.exists()), reason="velmoracnc or boardemu is not built"
)


def wait_for(condition, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


@pytest.fixture
def emulator(tmp_path):
    machine = tmp_path / "VelmoraCNC-1/machines/sample"
    shutil.copytree(ROOT / "examples/machine", machine)
    emu = subprocess.Popen(
        [str(BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0", "--udp-port=off",
         f"--settings={machine / 'settings.xml'}"],
        stdout=subprocess.PIPE,
    )
    ready = json.loads(emu.stdout.readline())
    assert ready["ready"]
    yield tmp_path, machine, ready
    emu.terminate()
    emu.wait(timeout=10)


def test_the_window_connects_follows_the_board_and_ends_on_sigint(emulator):
    user_data, machine, ready = emulator
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    assert 'enable_auto_connection="false"' in text
    text = text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"')
    # The editor's find and replace options, read at the start and written again at the end.
    assert "<find_replace" not in text
    text = text.replace("</velmora_cnc>", '<find_replace search_text="G01" search_text_history="G01&#13;&#10;X1" '
                        'search_regex="true" replace_text="G1"/></velmora_cnc>')
    desktop.write_text(text, encoding="utf-8")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    cnc = subprocess.Popen(
        [str(VELMORACNC), f"/user_data_path={user_data}", "/machine=sample", f"/cip=127.0.0.1:{ready['tcp']}",
         "/hide_splash_view"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    log = machine / "velmoracnc1.log"

    def log_text():
        return log.read_text(encoding="utf-8-sig", errors="replace") if log.exists() else ""

    try:
        assert wait_for(lambda: '"CONNECTING" to "CONNECTED"' in log_text()), log_text()[-2000:]
        # The window stays up and keeps the board's keep-alive going.
        time.sleep(1.5)
        assert cnc.poll() is None
        cnc.send_signal(signal.SIGINT)
        assert cnc.wait(timeout=30) == 0
    finally:
        if cnc.poll() is None:
            cnc.kill()
            cnc.wait()
    assert log_text().rstrip().endswith("Session STOP")
    # The desktop file was written again, whole, and keeps the setting.
    root = ET.parse(desktop).getroot()
    assert root.tag == "velmora_cnc"
    assert 'enable_auto_connection="true"' in desktop.read_text(encoding="utf-8-sig")
    find_replace = root.find("find_replace")
    assert find_replace is not None
    assert find_replace.get("search_text") == "G01"
    assert find_replace.get("search_text_history") == "G01\r\nX1"
    assert find_replace.get("search_regex") == "true"
    assert find_replace.get("replace_text") == "G1"
    assert find_replace.get("search_backwards") == "false"


def run_until_signal(user_data, ready, env, switches=(), settle=1.5, sig=signal.SIGTERM, probe=None):
    """Runs the windowed program until it is connected, lets it run, calls probe, ends it with sig; its exit code and
    log text."""
    log = user_data / "VelmoraCNC-1/machines/sample/velmoracnc1.log"
    start = len(log.read_bytes()) if log.exists() else 0
    errors = user_data / "velmoracnc-stderr.txt"
    with open(errors, "ab") as stderr:
        cnc = subprocess.Popen(
            [str(VELMORACNC), f"/user_data_path={user_data}", "/machine=sample", f"/cip=127.0.0.1:{ready['tcp']}",
             "/hide_splash_view", *switches],
            env=env, stdout=subprocess.DEVNULL, stderr=stderr,
        )

    def log_text():
        return log.read_bytes()[start:].decode("utf-8", errors="replace") if log.exists() else ""

    try:
        # A windowed start with the 3D view and the machine editor open, beside the other windowed tests of a parallel
        # run on the software renderer, has taken more than half a minute.
        if not wait_for(lambda: '"CONNECTING" to "CONNECTED"' in log_text(), timeout=90.0):
            stacks = vj.thread_stacks(cnc.pid) if cnc.poll() is None else ""
            raise AssertionError(f"exit status {cnc.poll()}\nCNC log: {log_text()[-2000:]}\nstandard error: "
                                 f"{errors.read_text(errors='replace')[-3000:]}\nthreads (main thread last):\n{stacks[-20000:]}")
        time.sleep(settle)
        assert cnc.poll() is None
        if probe:
            probe()
        cnc.send_signal(sig)
        code = cnc.wait(timeout=30)
    finally:
        if cnc.poll() is None:
            cnc.kill()
            cnc.wait()
    return code, log_text()


def window_geometry(display):
    """The main window's "WxH+X+Y" on the display, from the X server's window tree."""
    for line in vj.window_tree(display).splitlines():
        if '"VelmoraCNC' in line or '" VelmoraCNC' in line:
            return line.split(")")[-1].split()[0]
    return None


@pytest.mark.slow
def test_sigterm_ends_the_window_and_a_rerun_takes_up_its_desktop(emulator):
    user_data, machine, ready = emulator
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    desktop.write_text(text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"'),
                       encoding="utf-8")
    (user_data / "runtime").mkdir(mode=0o700)
    for display in vj.display_server(screen=(1920, 1080)):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(user_data / "runtime"))
        env.pop("WAYLAND_DISPLAY", None)
        # With the 3D view on a real display the machine model's mesh data goes to the CNC log.
        code, log = run_until_signal(user_data, ready, env, ["/log_mesh_data"])
        assert code == 0
        assert "Begin geometry internal data:" in log
        assert log.rstrip().endswith("Session STOP")
        root = ET.parse(desktop).getroot()
        for path in ("program_settings", "mru", "desktop/language_info", "desktop/window_info", "desktop/view_states",
                     "feed_list/window_info", "controller/coordinates", "controller/jogs", "define_tool_in_spindle",
                     "vm_info/window_info"):
            assert root.find(path) is not None, path
        # The virtual machine editor is made hidden at the first start.
        assert root.find("vm_info/window_info").get("visible") == "false"
        # The operator's desktop of another day: a place on the screen, program coordinates and a jog step.
        info = root.find("desktop/window_info")
        info.attrib.update(left="40", top="30", width="1400", height="800", state="0")
        root.find("controller/coordinates").set("mode", "0")
        root.find("controller/jogs").attrib.update(space_mode="true", space="2500")
        # ... and the virtual machine editor open beside the window.
        root.find("vm_info/window_info").attrib.update(left="1450", top="60", width="470", height="480", visible="true")
        # The jog and MDI panels over the 3D view, the grid off and the tool followed.
        root.find("desktop/view_states").attrib.update(float_panels="34", show_grid="false", follow_tool="true")
        ET.ElementTree(root).write(desktop, encoding="utf-8", xml_declaration=True)
        geometry = []
        code, _ = run_until_signal(user_data, ready, env, settle=0.5,
                                   probe=lambda: geometry.append(window_geometry(display)))
        assert code == 0
        assert geometry == ["1400x800+40+30"]
        root = ET.parse(desktop).getroot()
        info = root.find("desktop/window_info")
        assert (info.get("left"), info.get("top"), info.get("width"), info.get("height"), info.get("state")) == (
            "40", "30", "1400", "800", "0")
        assert root.find("controller/coordinates").get("mode") == "0"
        assert root.find("controller/jogs").get("space_mode") == "true"
        assert root.find("controller/jogs").get("space") == "2500"
        editor = root.find("vm_info/window_info")
        assert (editor.get("left"), editor.get("width"), editor.get("height"), editor.get("visible")) == (
            "1450", "470", "480", "true")
        states = root.find("desktop/view_states")
        assert (states.get("float_panels"), states.get("show_grid"), states.get("follow_tool")) == (
            "34", "false", "true")


@pytest.mark.slow
def test_a_program_opened_in_the_window_is_the_first_recent_file_after_a_restart(emulator, tmp_path):
    """The program named on the command line opens in the window and goes to the front of the recent files; after a
    restart the File menu's first recent file opens it again (driven by keys on the test's own display server)."""
    import x_display

    user_data, machine, ready = emulator
    part = tmp_path / "parts/bracket.ngc"
    part.parent.mkdir()
    shutil.copy(ROOT / "examples/sample.ngc", part)
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    desktop.write_text(text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"'),
                       encoding="utf-8")
    (user_data / "runtime").mkdir(mode=0o700)
    load = f'Command "program.load" of "{part}" BEGIN'
    for display in vj.display_server(screen=(1920, 1080)):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(user_data / "runtime"))
        env.pop("WAYLAND_DISPLAY", None)
        code, log = run_until_signal(user_data, ready, env, [str(part)])
        assert code == 0
        assert load in log
        root = ET.parse(desktop).getroot()
        files = [f.get("name") for f in root.findall("mru/file")]
        assert files and files[0] == str(part), files

        log_file = machine / "velmoracnc1.log"
        before = len(log_file.read_bytes())

        def open_first_recent_file():
            # The window at the screen's corner (its desktop file's place): File, Recent Files, the first entry.
            d = x_display.Display(display)
            try:
                for x, y in ((20, 9), (60, 75)):
                    d.click(x, y)
                    time.sleep(0.6)
                x_display.save_png(d.grab(1920, 1080), tmp_path / "recent-files.png")
                d.click(360, 77)
            finally:
                d.close()
            assert wait_for(lambda: load in log_file.read_bytes()[before:].decode("utf-8", errors="replace"),
                            timeout=15)

        code, log = run_until_signal(user_data, ready, env, settle=1.0, probe=open_first_recent_file)
        assert code == 0
        assert load in log


def solid_png(path, width, height, rgb):
    """Writes a PNG of one colour (8-bit RGB)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


SCREENSHOT = BUILD / "velmoracnc/app/ui/tests/app_ui_controls_screenshot"


@pytest.mark.skipif(not SCREENSHOT.exists(), reason="the picture program is not built")
def test_a_customised_machine_shows_its_pictures_and_the_camera_window_keeps_its_place(emulator, tmp_path):
    user_data, machine, ready = emulator
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig").replace('enable_auto_connection="false"',
                                                         'enable_auto_connection="true"')
    # The camera window's place of another day.
    text = text.replace("</velmora_cnc>", '<camera_view><window_info left="100" top="120" width="500" height="300" '
                        'state="0"/></camera_view></velmora_cnc>')
    desktop.write_text(text, encoding="utf-8")
    customize = machine / "customize"
    customize.mkdir(exist_ok=True)
    banner, homing = (18, 171, 52), (171, 18, 140)
    solid_png(customize / "banner.png", 327, 44, banner)
    solid_png(customize / "homing_enabled.png", 32, 32, homing)
    solid_png(customize / "homing_disabled.png", 32, 32, homing)
    (user_data / "runtime").mkdir(mode=0o700)
    counts = {}
    for display in vj.display_server(screen=(1920, 1080)):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(user_data / "runtime"))
        env.pop("WAYLAND_DISPLAY", None)

        def shoot():
            shot = subprocess.run([str(SCREENSHOT), "--screen", str(tmp_path / "customised.png"),
                                   "%02X%02X%02X" % banner, "%02X%02X%02X" % homing],
                                  env=env, capture_output=True, text=True, timeout=60)
            for line in shot.stdout.splitlines():
                if line.startswith("colour "):
                    name, value = line[len("colour "):].split(": ")
                    counts[name] = int(value)

        code, _ = run_until_signal(user_data, ready, env, settle=1.0, probe=shoot)
        assert code == 0
    # The whole banner, and the homing button's picture (drawn at the toolbar's icon size).
    assert counts["%02X%02X%02X" % banner] >= 327 * 44
    assert counts["%02X%02X%02X" % homing] >= 16 * 16
    info = ET.parse(desktop).getroot().find("camera_view/window_info")
    assert (info.get("left"), info.get("top"), info.get("width"), info.get("height"), info.get("state")) == (
        "100", "120", "500", "300", "0")
