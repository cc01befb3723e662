"""The work-order area in the real windowed program: velmoracnc on the sample machine with its remote API server
enabled in the desktop file and its G-code folder for work orders set, connected to the board emulator, its window on
a display server of the test's own (Xvfb, xcb platform). An order added over the remote API is activated on the list
page, which hands over to the active page; its slot's program is opened there and run to its end over the remote API;
the piece confirmation opens at the end of the run, and after Save the order's file holds the counts. A stopped run
opens the confirmation too. A slot name set over the remote API to "../x.ngc" is refused by Open File. The screens
are saved in the test's folder for a person to look at.
"""

import re
import subprocess
import time
import xml.etree.ElementTree as ET

import pytest

import velmora_job as vj
import x_display

from test_work_order_page import SCREEN, SPLITTER, WORK_ORDERS_BUTTON, windowed_program

IDLE = 5  # "state.machine" of "cnc.info"
# Where the controls are on the 1280 x 800 screen once the centre area is widened: the view buttons while the machine
# area is shown (the active page) and while it is hidden (the other pages).
VIEW_BUTTONS = {"active": (257, 133), "list": (257, 203), "archive": (257, 273), "reports": (257, 343)}
VIEW_BUTTONS_WIDE = {"active": (36, 133), "list": (36, 203), "archive": (36, 273), "reports": (36, 343)}
LIST_FIRST_ROW = (420, 134)
LIST_ACTIVATE = (1200, 149)
AWAY = (700, 560)  # a blank part of every page: the buttons lose their hover colour
# With the machine area beside the active page.
ACTIVE_SLOT_ROWS = {0: (420, 149), 1: (420, 176)}
ACTIVE_OPEN_FILE = (1210, 165)
ACTIVE_CLOSE_FILE = (1210, 231)
# In the confirmation form, from its top left corner.
CONFIRM_SAVE = (900, 503)
CONFIRM_PRODUCED_PLUS = (285, 329)
SELECTED_BUTTON = (0x4A, 0x68, 0xA1)
PROGRAM = "G90\nG1 X20 F400\nG0 X0\nM30\n"

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


@pytest.fixture
def program(tmp_path, display):
    gcode = tmp_path / "gcode"
    gcode.mkdir()
    (gcode / "part.ngc").write_text(PROGRAM)
    (tmp_path / "x.ngc").write_text(PROGRAM)  # beside the G-code folder, not in it
    folder = f'work_order_gcode_files_folder="{gcode}"'
    for api, screen, machine in windowed_program(
            tmp_path, display, lambda text: text.replace('work_order_gcode_files_folder=""', folder)):
        yield api, screen, display, machine


def shot(screen, path):
    time.sleep(1.0)
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


def window(display, title, size=None):
    """(x, y, width, height) of the top-level window with that title (and that size), or None."""
    for _ in range(20):
        try:
            tree = vj.window_tree(display)
            break
        except subprocess.CalledProcessError:  # a window went away while it was listed
            time.sleep(0.1)
    for line in tree.splitlines():
        m = re.search(r'"([^"]*)":.*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
        if m and m.group(1) == title:
            w, h, x, y = (int(v) for v in m.groups()[1:])
            if size is None or (w, h) == size:
                return x, y, w, h
    return None


def slot(api, index):
    return api.ask({"get": "work.order.data", "order.code": "WO-66"})["files"][index]


def stored_slot(machine, index):
    root = ET.parse(machine / "work-orders/WO-66/WO-66.xml").getroot()
    return [f.attrib for f in root.iter() if "file_name" in f.attrib][index]


def confirm(screen, display, tmp_path, picture, before_save=None):
    """Waits for the piece confirmation, saves its picture, runs before_save on it and presses Save."""
    form = []
    vj.wait_for(lambda: form.append(window(display, "Control Software", (969, 529))) or form[-1], timeout=60,
                what="the piece confirmation")
    x, y, _, _ = form[-1]
    shot(screen, tmp_path / picture)
    if before_save:
        before_save(x, y)
    screen.click(x + CONFIRM_SAVE[0], y + CONFIRM_SAVE[1])
    vj.wait_for(lambda: window(display, "Control Software", (969, 529)) is None, timeout=10, what="the form to close")


def test_an_order_of_the_api_runs_from_the_active_page_and_its_pieces_are_confirmed(program, tmp_path):
    api, screen, display, machine = program
    # The desktop file's auto-connection connects to the emulator; homing is taken once connected.
    vj.wait_for(lambda: api.ask({"cmd": "cnc.homing", "axes.mask": 7}) is True, 30, "the homing start")
    vj.wait_for(lambda: api.ask({"get": "axes.info"})["homing.done"], 60, "homing")
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == IDLE, 20, "the machine at rest")
    files = [{"file.name": "part.ngc", "pieces.per.file": 4, "requested.pieces": 8}] + [{}] * 7
    assert api.ask({"cmd": "work.order.add", "order.code": "WO-66", "data": {"files": files}}) is True
    for state in (2, 3):  # released, ready
        assert api.ask({"set": "work.order.data", "order.code": "WO-66", "data": {"order.state": state}}) is True

    # The area opens on the active page, which has no order yet.
    screen.drag(*SPLITTER, SCREEN[0] - 20, SPLITTER[1])
    time.sleep(0.5)
    screen.click(*WORK_ORDERS_BUTTON)
    rows = shot(screen, tmp_path / "area-active-none.png")
    assert x_display.count_colour(rows, SELECTED_BUTTON) > 1000
    screen.click(*VIEW_BUTTONS["list"])
    screen.move(*AWAY)
    shot(screen, tmp_path / "area-list.png")

    # Activated on the list page: the area hands over to the active page.
    screen.click(*LIST_FIRST_ROW)
    time.sleep(0.5)
    screen.click(*LIST_ACTIVATE)
    vj.wait_for(lambda: api.ask({"get": "work.info"})["active.work.order.code"] == "WO-66", 10, "the activation")
    shot(screen, tmp_path / "area-active.png")

    # Open File loads the slot's program from the G-code folder and marks the slot open.
    screen.click(*ACTIVE_SLOT_ROWS[0])
    time.sleep(0.5)
    screen.click(*ACTIVE_OPEN_FILE)
    vj.wait_for(lambda: slot(api, 0)["file.state"] == 1, 30, "the slot to be open")
    info = api.ask({"get": "work.info"})
    assert info["active.work.order.file.index"] == 0
    assert info["file.name"] == str(tmp_path / "gcode/part.ngc")
    shot(screen, tmp_path / "area-active-open.png")

    # A run to its end: all 4 pieces proposed as produced; Save writes them to the order's file.
    vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, 60, "the job's start")
    confirm(screen, display, tmp_path, "confirm-finished.png")
    vj.wait_for(lambda: stored_slot(machine, 0)["produced_pieces"] == "4", 10, "the counts in the order's file")
    assert stored_slot(machine, 0)["discarded_pieces"] == "0"

    # A stopped run: all proposed as discarded; one moved to produced before Save.
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == IDLE, 30, "the machine at rest")
    vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, 60, "the second start")
    vj.wait_for(lambda: api.ask({"get": "axes.info"})["machine.position"][0] > 2, 30, "the machine to move")
    assert api.ask({"cmd": "cnc.stop"}) is True
    confirm(screen, display, tmp_path, "confirm-aborted.png",
            lambda x, y: screen.click(x + CONFIRM_PRODUCED_PLUS[0], y + CONFIRM_PRODUCED_PLUS[1]))
    vj.wait_for(lambda: stored_slot(machine, 0)["produced_pieces"] == "5", 10, "the second counts in the file")
    assert stored_slot(machine, 0)["discarded_pieces"] == "3"

    # Close File, then a slot name of the remote API that leads out of the G-code folder: refused.
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == IDLE, 30, "the machine at rest")
    screen.click(*ACTIVE_CLOSE_FILE)
    vj.wait_for(lambda: slot(api, 0)["file.state"] == 0, 10, "the slot to be closed")
    files = [{}, {"file.name": "../x.ngc", "pieces.per.file": 1, "requested.pieces": 1}] + [{}] * 6
    assert api.ask({"set": "work.order.data", "order.code": "WO-66", "data": {"files": files}}) is True
    screen.click(*ACTIVE_SLOT_ROWS[1])
    time.sleep(0.5)
    screen.click(*ACTIVE_OPEN_FILE)
    vj.wait_for(lambda: window(display, "Control Software") is not None, 10, "the error box")
    shot(screen, tmp_path / "open-file-refused.png")
    screen.key("Return")
    vj.wait_for(lambda: window(display, "Control Software") is None, 10, "the box to close")
    assert slot(api, 1)["file.state"] == 0
    assert api.ask({"get": "work.info"})["active.work.order.file.index"] == -1

    # The other pages; each view button shows its page as chosen.
    for page, at in (("archive", VIEW_BUTTONS["archive"]), ("reports", VIEW_BUTTONS_WIDE["reports"]),
                     ("active", VIEW_BUTTONS_WIDE["active"])):
        screen.click(*at)
        screen.move(*AWAY)
        rows = shot(screen, tmp_path / f"area-{page}-page.png")
        assert x_display.count_colour(rows, SELECTED_BUTTON) > 1000, page
