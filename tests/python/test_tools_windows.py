"""The tools windows in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform), driven by synthetic pointer and key events (the X test extension). "show.ui.dialog" 11
opens the Tools Library: a tool added there and saved reaches the machine's tools file. "show.ui.dialog" 2 opens the
ATC management window: F9 runs the machine's pick & place macro on the board.
"""

import ctypes
import re
import subprocess

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

XK_F9 = 0xFFC6


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo")


class Input:
    """Pointer and keys of an X display through the X test extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        assert self.dpy, f"cannot open display {display}"

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)

    def key(self, x, y, keysym):
        """A key pressed with the pointer at x, y: without a window manager the key goes to the window under it."""
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        code = self.x11.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)


def window_geometry(display, name):
    """Left, top, width and height of the window with that name, or None while there is none."""
    out = subprocess.run(["xwininfo", "-name", name, "-display", display], capture_output=True, text=True).stdout
    values = {}
    for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"), ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                         ("w", r"Width:\s+(\d+)"), ("h", r"Height:\s+(\d+)")):
        match = re.search(pattern, out)
        if not match:
            return None
        values[key] = int(match.group(1))
    return values if values["w"] > 100 else None


def tools_in_file(machine):
    return len(re.findall(r"<tool ", (machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")))


def start(tmp_path, display, tools_text=None):
    """The headless program on the emulator, connected and homed; tools_text, when given, changes the text of the
    machine's tools file before the program reads it."""
    machine = vj.prepare_machine(tmp_path / "run")
    if tools_text:
        tools_file = machine / "velmoracnc1.ctf"
        tools_file.write_text(tools_text(tools_file.read_text(encoding="utf-8-sig")), encoding="utf-8")
    # The machine builder's pick & place macro: here it moves X and Y to the tool and slot put back, Z to the mode.
    (machine / "macros").mkdir(exist_ok=True)
    (machine / "macros/atcm_pick_place_tool.ngc").write_text(
        "G90 G0 X[#<atcm.place.tool_id>] Y[#<atcm.place.slot_id>] Z[#<atcm.pick_place.mode>]\r\nM99\r\n")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    api = job.api()
    assert api.ask({"cmd": "cnc.connection.open"}) is True
    job.control()(cmd="machine", homed=True)
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["connection.state"] == 2, timeout=30, what="the connection")
    return job, api, machine


def test_tools_library_adds_a_tool_to_the_machines_tools_file(tmp_path, display):
    job, api, machine = start(tmp_path, display)
    pointer = Input(display)
    try:
        assert tools_in_file(machine) == 1
        assert vj.show_dialog(api, 11) is True
        vj.wait_for(lambda: window_geometry(display, " Tools Library"), timeout=30, what="the Tools Library window")
        g = window_geometry(display, " Tools Library")
        pointer.click(g["x"] + g["w"] - 49, g["y"] + 17)  # "+" above the table's right edge
        pointer.click(g["x"] + g["w"] - 135, g["y"] + g["h"] - 19)  # "Save"
        vj.wait_for(lambda: tools_in_file(machine) == 2, timeout=30, what="the tools file with the added tool")
        vj.wait_for(lambda: window_geometry(display, " Tools Library") is None, timeout=10, what="the window closed")
    finally:
        pointer.close()
        api.close()
        job.stop()


def test_atc_window_f9_runs_the_pick_and_place_macro(tmp_path, display):
    job, api, machine = start(tmp_path, display)
    pointer = Input(display)
    try:
        # Tool 1 of slot 1 is in the spindle: F9 puts it back (mode 2).
        job.control()(cmd="machine", tool_id=1, slot_id=1, start_allowed=True)
        assert vj.show_dialog(api, 2) is True
        vj.wait_for(lambda: window_geometry(display, "ATC Management"), timeout=30, what="the ATC window")
        g = window_geometry(display, "ATC Management")

        def at_target():
            return api.ask({"get": "axes.info"})["joint.position"][:3] == [1.0, 1.0, 2.0]

        presses = 0
        while not at_target() and presses < 20:
            # The window takes the key once it follows the board (tool in the spindle, macros allowed).
            pointer.key(g["x"] + g["w"] // 2, g["y"] + 10, XK_F9)
            presses += 1
            try:
                vj.wait_for(at_target, timeout=2, what="the macro's target")
            except AssertionError:
                pass
        assert at_target(), api.ask({"get": "axes.info"})["joint.position"]
        pointer.click(g["x"] + g["w"] - 143, g["y"] + g["h"] - 25)  # "OK"
        vj.wait_for(lambda: window_geometry(display, "ATC Management") is None, timeout=10, what="the window closed")
    finally:
        pointer.close()
        api.close()
        job.stop()


def test_a_laser_tool_from_the_file_has_its_sizes_edited_in_the_tools_library(tmp_path, display):
    """The type box offers no laser, but a laser tool read from the machine's tools file shows its own parameters
    panel: a diameter typed there is saved to the file, and the tool stays a laser."""
    import x_display

    job, api, machine = start(tmp_path, display,
                              lambda text: text.replace('tool_type="0"', 'tool_type="9"').replace('diameter="6"',
                                                                                                  'diameter="0.2"'))
    screen = x_display.Display(display)
    try:
        assert vj.show_dialog(api, 11) is True
        vj.wait_for(lambda: window_geometry(display, " Tools Library"), timeout=30, what="the Tools Library window")
        g = window_geometry(display, " Tools Library")
        screen.click(g["x"] + 135, g["y"] + 288)  # the panel's "Diameter"
        screen.chord("Control_L", "a")
        screen.type("0.35")
        screen.key("Tab")
        screen.click(g["x"] + g["w"] - 135, g["y"] + g["h"] - 19)  # "Save"
        vj.wait_for(lambda: 'diameter="0.35"' in (machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig"),
                    timeout=30, what="the tools file with the new diameter")
        tool = re.search(r"<tool [^>]*>", (machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")).group(0)
        assert 'tool_type="9"' in tool and 'diameter="0.35"' in tool, tool
    finally:
        screen.close()
        api.close()
        job.stop()
