"""The windows at a real screen's size and density, on display servers of the tests' own (Xvfb, xcb platform).

On a screen of 1366 x 768 pixels under a window manager that frames windows with a title bar (openbox), the main window
of velmoracnc (on the sample machine, connected to the board emulator) and the window of the desktop client benchdesk
each lie on the screen with their frame: the title bar at the top, the status bar at the bottom. On a screen of double
density the main window scales only with /scaled. Pictures of the screens are saved (VX_SCREENSHOT_DIR, else the
test's folder) for a person to look at.
"""

import os
import pathlib
import re
import subprocess

import pytest

import velmora_job as vj
import x_display

SMALL_SCREEN = (1366, 768)
BENCHDESK = vj.BUILD / "benchdesk/benchdesk"

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


def shots(tmp_path):
    folder = pathlib.Path(os.environ.get("VX_SCREENSHOT_DIR", tmp_path))
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture
def framed_display():
    """A display of 1366 x 768 pixels whose windows a window manager frames."""
    for display in vj.display_server("openbox", "xprop", "xwininfo", screen=SMALL_SCREEN):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            vj.wait_for(lambda: "window id" in subprocess.run(
                ["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                text=True).stdout, timeout=20, what="the window manager")
            yield display
        finally:
            wm.terminate()
            wm.wait(timeout=10)


def client_window(display, title):
    """The X window id of the top-level window whose title contains title, or None."""
    tree = vj.window_tree(display)
    for line in tree.splitlines():
        found = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)"', line)
        if found and title in found.group(2):
            return found.group(1)
    return None


def outer_rect(display, window):
    """The window's rectangle with its frame (left, top, right, bottom, exclusive), or None before it is framed."""
    info = subprocess.run(["xwininfo", "-display", display, "-id", window], capture_output=True, text=True).stdout
    if "IsViewable" not in info:
        return None
    value = {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    extents = subprocess.run(["xprop", "-display", display, "-id", window, "_NET_FRAME_EXTENTS"],
                             capture_output=True, text=True).stdout
    numbers = re.findall(r"-?\d+", extents.split("=", 1)[1]) if "=" in extents else []
    if len(numbers) != 4:
        return None
    left, right, top, bottom = map(int, numbers)
    x, y = value["Absolute upper-left X"], value["Absolute upper-left Y"]
    return (x - left, y - top, x + value["Width"] + right, y + value["Height"] + bottom, top)


def bottom_drawn(display, rect):
    """Whether the last rows inside the frame (the status bar) are drawn on the screen, not left black."""
    screen = x_display.Display(display)
    try:
        rows = screen.grab(*SMALL_SCREEN)
    finally:
        screen.close()
    left, right = max(rect[0], 0), min(rect[2], SMALL_SCREEN[0])
    bottom = min(rect[3], SMALL_SCREEN[1]) - 1
    row = rows[bottom - 4][3 * left:3 * right]
    return sum(1 for i in range(0, len(row), 3) if row[i:i + 3] != b"\x00\x00\x00") > (right - left) // 2


def on_screen(rect):
    return rect is not None and rect[4] > 0 and rect[0] >= 0 and rect[1] >= 0 and rect[2] <= SMALL_SCREEN[0] \
        and rect[3] <= SMALL_SCREEN[1]


def save_screen(display, path):
    screen = x_display.Display(display)
    try:
        x_display.save_png(screen.grab(*SMALL_SCREEN), path)
    finally:
        screen.close()


def test_the_main_window_lies_on_a_small_screen_with_its_title_bar(tmp_path, framed_display):
    with vj.WindowedProgram(tmp_path, framed_display) as cnc:
        vj.wait_for(lambda: cnc.api.ask({"get": "cnc.info"})["connection.state"] == 1, timeout=60,
                    what="the board connection")
        window = None

        def fitted():
            nonlocal window
            window = window or client_window(framed_display, "VelmoraCNC")
            rect = outer_rect(framed_display, window) if window else None
            return on_screen(rect) and bottom_drawn(framed_display, rect)

        try:
            vj.wait_for(fitted, timeout=30, what="the main window on the screen, its status bar drawn")
        finally:
            save_screen(framed_display, shots(tmp_path) / "window-1366x768-framed.png")


@pytest.mark.skipif(not BENCHDESK.exists(), reason="benchdesk is not built")
def test_the_desktop_client_lies_on_a_small_screen_with_its_title_bar(tmp_path, framed_display):
    (tmp_path / "runtime").mkdir(mode=0o700)
    env = dict(os.environ, DISPLAY=framed_display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(tmp_path / "runtime"))
    env.pop("WAYLAND_DISPLAY", None)
    client = subprocess.Popen([str(BENCHDESK)], cwd=tmp_path, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        window = None

        def fitted():
            nonlocal window
            window = window or client_window(framed_display, "API Client Engine Demo")
            rect = outer_rect(framed_display, window) if window else None
            return on_screen(rect) and bottom_drawn(framed_display, rect)

        try:
            vj.wait_for(fitted, timeout=30, what="the client's window on the screen, its status bar drawn")
        finally:
            save_screen(framed_display, shots(tmp_path) / "benchdesk-1366x768-framed.png")
    finally:
        client.terminate()
        client.wait(timeout=10)


@pytest.fixture
def dense_display():
    """A display of 2560 x 1600 pixels whose resources give 192 dots per inch, twice the usual density."""
    for display in vj.display_server(screen=(2560, 1600)):
        # The connection stays open: a display server that loses its last client starts afresh, without resources.
        screen = x_display.Display(display)
        try:
            screen.set_resources("Xft.dpi:\t192\n")
            yield display
        finally:
            screen.close()


def window_size(display, title):
    window = client_window(display, title)
    if window is None:
        return None
    info = subprocess.run(["xwininfo", "-display", display, "-id", window], capture_output=True, text=True).stdout
    if "IsViewable" not in info:
        return None
    return tuple(int(re.search(rf"{key}:\s+(\d+)", info).group(1)) for key in ("Width", "Height"))


@pytest.mark.parametrize("scaled", [False, True])
def test_the_main_window_scales_with_the_screen_density_only_with_the_switch(tmp_path, dense_display, scaled):
    def place(text):
        # The window's place in the desktop file: 1400 x 800 at the top left, not maximised.
        assert "</desktop>" in text
        return text.replace("</desktop>", '<window_info left="0" top="0" width="1400" height="800" state="0"/>'
                            "</desktop>", 1)

    switches = ["/scaled"] if scaled else []
    # Unscaled, the desktop file's pixels are the screen's; scaled, each is two (the width held to the screen).
    expected = (2560, 1600) if scaled else (1400, 800)
    with vj.WindowedProgram(tmp_path, dense_display, switches=switches, edit_desktop=place):
        sizes = []

        def sized():
            sizes.append(window_size(dense_display, "VelmoraCNC"))
            return sizes[-1] == expected

        try:
            vj.wait_for(sized, timeout=60, what=f"the main window at {expected}")
        except AssertionError:
            raise AssertionError(f"the main window's sizes: {sorted(set(s for s in sizes if s))}") from None
