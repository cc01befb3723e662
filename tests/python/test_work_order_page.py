"""The work-order list page in the real windowed program: velmoracnc on the sample machine with its remote API server
enabled in the desktop file, connected to the board emulator, its window on a display server of the test's own (Xvfb,
xcb platform). Orders added and stepped over the remote API appear on the page after the "Work Orders" button, one in
every state (their state boxes are on the screen); an order added on the page with the Add dialog is on disk. The
screens are saved in the test's folder for a person to look at.
"""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import time

import pytest

import velmora_job as vj
import x_display

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCREEN = (1280, 800)
# Where the controls are on the 1280 x 800 screen with the sample machine's layout.
SPLITTER = (908, 370)  # the handle between the centre area and the editor
WORK_ORDERS_BUTTON = (700, 77)  # after the pages offered: the plasma page only with plasma controls
LIST_VIEW_BUTTON = (257, 203)  # the work-order area opens on the active order, the machine area beside it
ADD_COMMAND = (1200, 348)
DIALOG_CODE_FIELD = (335, 176)
DIALOG_ADD_BUTTON = (935, 606)
STATE_COLOURS = {"Draft": (0xFF, 0xBF, 0x00), "Released": (0x50, 0xFF, 0xFF), "Ready": (0x00, 0xA9, 0x33),
                 "Active": (0x62, 0xC4, 0x00), "Completed": (0xD6, 0x2E, 0x4E)}

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


@pytest.fixture
def display():
    yield from vj.display_server(screen=SCREEN)


def windowed_program(tmp_path, display, edit_desktop=lambda text: text):
    """Yields the remote API, the screen and the machine folder of velmoracnc with its window on the display, its API
    server on a free port and auto-connection to a board emulator of its own; edit_desktop may change the desktop
    file's text first."""
    machine = tmp_path / "VelmoraCNC-1/machines/sample"
    shutil.copytree(ROOT / "examples/machine", machine)
    (api_port,) = vj.free_ports(1)
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    text = text.replace('api_server_enabled="false" api_server_listen_port="8000"',
                        f'api_server_enabled="true" api_server_listen_port="{api_port}"')
    text = text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"')
    desktop.write_text(edit_desktop(text), encoding="utf-8")
    emu = subprocess.Popen([str(vj.BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0", "--udp-port=off",
                            f"--settings={machine / 'settings.xml'}"], stdout=subprocess.PIPE)
    ready = json.loads(emu.stdout.readline())
    for sub in ("runtime", "data"):
        (tmp_path / sub).mkdir(mode=0o700)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(tmp_path / "runtime"),
               XDG_DATA_HOME=str(tmp_path / "data"))
    env.pop("WAYLAND_DISPLAY", None)
    cnc = subprocess.Popen([str(vj.VELMORACNC), f"/user_data_path={tmp_path}", "/machine=sample",
                            f"/cip=127.0.0.1:{ready['tcp']}", "/hide_splash_view"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen = x_display.Display(display)
    try:
        vj.wait_for(lambda: port_open(api_port), timeout=30, what="the remote API")
        api = vj.API(api_port)
        yield api, screen, machine
        api.close()
        cnc.send_signal(signal.SIGINT)
        assert cnc.wait(timeout=30) == 0
    finally:
        screen.close()
        if cnc.poll() is None:
            cnc.kill()
            cnc.wait()
        emu.terminate()
        emu.wait(timeout=10)


@pytest.fixture
def program(tmp_path, display):
    yield from windowed_program(tmp_path, display)


def shot(screen, path):
    time.sleep(1.0)
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


def test_orders_from_the_api_appear_on_the_page_and_one_added_there_is_on_disk(program, tmp_path):
    api, screen, machine = program
    # order code: the states it is stepped through (released 2, ready 3, active 4, running 5, completed 6)
    orders = {"WO-D": [], "WO-R": [2], "WO-Y": [2, 3], "WO-C": [2, 3, 4, 5, 6, 3, 4, 5, 6], "WO-A": [2, 3, 4]}
    for code, steps in orders.items():
        assert api.ask({"cmd": "work.order.add", "order.code": code, "data": {"customer.code": "ACME"}}) is True
        for state in steps:
            step = {"set": "work.order.data", "order.code": code, "data": {"order.state": state}}
            assert api.ask(step) is True, (code, state)

    before = shot(screen, tmp_path / "main-view.png")
    for state, colour in STATE_COLOURS.items():
        assert x_display.count_colour(before, colour) == 0, f"{state} colour on screen before the page is shown"
    screen.drag(*SPLITTER, SCREEN[0] - 20, SPLITTER[1])
    time.sleep(0.5)
    screen.click(*WORK_ORDERS_BUTTON)
    time.sleep(0.5)
    screen.click(*LIST_VIEW_BUTTON)
    page = shot(screen, tmp_path / "work-orders-page.png")
    for state, colour in STATE_COLOURS.items():
        assert x_display.count_colour(page, colour) > 0, f"no {state} order on the page (see {tmp_path})"

    screen.click(*ADD_COMMAND)
    shot(screen, tmp_path / "add-dialog.png")
    screen.click(*DIALOG_CODE_FIELD)
    screen.type("WO-NEW")
    time.sleep(0.3)
    screen.click(*DIALOG_ADD_BUTTON)
    stored = machine / "work-orders/WO-NEW/WO-NEW.xml"
    vj.wait_for(stored.exists, timeout=10, what=f"the order added on the page on disk (see {tmp_path})")
    shot(screen, tmp_path / "work-orders-added.png")
