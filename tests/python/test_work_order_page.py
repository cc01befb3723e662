"""The work-order list page in the real windowed program: velmoracnc on the sample machine with its remote API server
enabled in the desktop file, connected to the board emulator, its window on a display server of the test's own (Xvfb,
xcb platform). Orders added and stepped over the remote API appear on the page after the "Work Orders" button, one in
every state (their state boxes are on the screen); an order added on the page with the Add dialog is on disk. The
screens are saved in the test's folder for a person to look at.
"""

import time

import pytest

import velmora_job as vj
import x_display

SCREEN = (1280, 800)
# Where the controls are on the 1280 x 800 screen with the sample machine's layout.
SPLITTER = (908, 370)  # the handle between the centre area and the editor
WORK_ORDERS_BUTTON = (764, 77)  # after the pages offered: the plasma page only with plasma controls
LIST_VIEW_BUTTON = (257, 203)  # the work-order area opens on the active order, the machine area beside it
ADD_COMMAND = (1200, 348)
DIALOG_CODE_FIELD = (335, 176)
DIALOG_ADD_BUTTON = (935, 606)
STATE_COLOURS = {"Draft": (0xFF, 0xBF, 0x00), "Released": (0x50, 0xFF, 0xFF), "Ready": (0x00, 0xA9, 0x33),
                 "Active": (0x62, 0xC4, 0x00), "Completed": (0xD6, 0x2E, 0x4E)}

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server(screen=SCREEN)


def windowed_program(tmp_path, display, edit_desktop=lambda text: text):
    """Yields the remote API, the screen and the machine folder of velmoracnc with its window on the display, its API
    server on a free port and auto-connection to a board emulator of its own; edit_desktop may change the desktop
    file's text first."""
    with vj.WindowedProgram(tmp_path, display, edit_desktop=edit_desktop) as cnc:
        screen = x_display.Display(display)
        try:
            yield cnc.api, screen, cnc.machine
        finally:
            screen.close()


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
