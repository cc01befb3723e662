"""The README's windowed run: velmoracnc with its main window on the sample machine, connected to the board emulator by
the auto-connection of its desktop file, follows the board until Ctrl+C (SIGINT) closes the window as the end of a
session does, with exit code 0 and the desktop file written again. Runs on the offscreen platform, on free ports, with
its own user-data folder.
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
