"""The board windows in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the about (1), board monitor (5), board settings (6) or work
coordinates (12) dialog answers true over
the remote API, and the window with its caption appears on the display, as the X server's window tree lists it.
The board settings window is then used with the keyboard as a user does; its screens are saved in the test's folder
for a person to look at.
"""

import re
import subprocess
import time

import pytest

import velmora_job as vj
import x_display

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


SCREEN = (1280, 800)
BOARD_SETTINGS = 6
TITLE = " Board Settings"
OVERRIDES_PAGE = 4  # the fifth node of the page tree
FAST_TAB = 3  # the fourth tab of the Overrides page
SAVE_FROM_RIGHT, BUTTONS_FROM_BOTTOM = 133, 18  # the middle of Save, from the window's bottom right corner


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


@pytest.mark.parametrize("dialog, caption", [(1, "About"), (5, " Board Monitor"), (6, " Board Settings"),
                                             (12, " Work Coordinates")])
def test_board_dialog_opens_on_the_display(tmp_path, display, dialog, caption):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert vj.show_dialog(api, dialog) is True
        vj.wait_for(lambda: f'"{caption}"' in vj.window_tree(display), timeout=30, what="the window on the display")
        api.close()
    finally:
        job.stop()


def window_geometry(display, name):
    """The absolute upper-left corner, width and height of the mapped top-level window of that name, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    value = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in out.splitlines() if ":" in line}
    return tuple(int(value[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def shows_page_tree(screen, x, y):
    """Whether the first node of the page tree is drawn: the frame has built itself (until then its "Recovering
    Data..." panel covers the window's top left corner in one colour)."""
    rows = screen.grab(x + 60, y + 24)[y + 8:y + 24]
    return len({r[i:i + 3] for r in rows for i in range(3 * (x + 8), 3 * (x + 60), 3)}) > 2


def setting(machine, name):
    text = (machine / "settings.xml").read_text(encoding="utf-8-sig")
    return int(re.search(rf'<info name="{name}" value="(-?\d+)"/>', text).group(1))


def test_fast_override_threshold_typed_in_the_window_reaches_the_settings_file(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    screen = x_display.Display(display)
    try:
        api = job.api()
        assert setting(job.machine, "FastAnalogLowerThreshold") == 0
        assert vj.show_dialog(api, BOARD_SETTINGS) is True
        vj.wait_for(lambda: window_geometry(display, TITLE), timeout=30, what="the window on the display")
        x, y, _, _ = window_geometry(display, TITLE)
        vj.wait_for(lambda: shows_page_tree(screen, x, y), timeout=30, what="the page tree")
        # The first node of the page tree, down to Overrides; Tab goes on to its tabs, the arrows to "Fast".
        screen.click(x + 40, y + 18)
        time.sleep(0.2)
        for _ in range(OVERRIDES_PAGE):
            screen.key("Down")
        screen.key("Tab")
        for _ in range(FAST_TAB):
            screen.key("Right")
        # Into the tab: the control mode, End chooses its last entry, "Analog 11", which enables the thresholds;
        # past the minimum and the maximum to the lower threshold.
        screen.key("Tab")
        screen.key("End")
        for _ in range(3):
            screen.key("Tab")
        screen.chord("Control_L", "a")
        screen.type("12.5")
        screen.key("Return")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "fast-thresholds.png"))
        # Save, the second button from the right of the window's bottom row.
        _, _, width, height = window_geometry(display, TITLE)
        screen.click(x + width - SAVE_FROM_RIGHT, y + height - BUTTONS_FROM_BOTTOM)
        vj.wait_for(lambda: window_geometry(display, TITLE) is None, timeout=60, what="the window closed by Save")
        assert setting(job.machine, "FastOverrideControlMode") == 20
        assert setting(job.machine, "FastAnalogLowerThreshold") == 1250
        api.close()
    finally:
        screen.close()
        job.stop()
