"""The runtime data window in the real windowed program: velmoracnc on the sample machine, connected to the board
emulator by the auto-connection of its desktop file, with its remote API server enabled there and its runtime data
window placed and shown by its own element of the same file, on a display server of the test's own (Xvfb, xcb
platform). A probing program loaded and started over the remote API fills the window: one row per probe, read once a
second. With /srdwfi the status line goes on past the count with what the exchange waits for; without it, it ends
with the count. At the end the desktop file keeps the window's element. The screens are saved in the test's folder for
a person to look at.
"""

import subprocess
import time
import xml.etree.ElementTree as ET

import pytest

import velmora_job as vj
import x_display

SCREEN = (1280, 800)
# The window's place and size as its desktop-file element gives them.
WINDOW = {"left": 560, "top": 300, "width": 668, "height": 336}
ROW_HEIGHT = 22
FIXED_COLUMN = (0xF0, 0xF0, 0xF0)  # the "N." column of the item rows
PROBES = 3
SM_IDLE, SM_RUN = 5, 8

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def add_window_element(text):
    """The runtime data window placed and shown by its own element of the desktop file."""
    assert "<runtime_data_info" not in text
    element = " ".join(f'{k}="{v}"' for k, v in WINDOW.items())
    return text.replace("</velmora_cnc>", f'<runtime_data_info><window_info {element} state="0" visible="true"/>'
                                          "</runtime_data_info></velmora_cnc>")


def shown_window(display, name):
    """The id of the top-level window of that name while it is mapped, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    return int(out.split("Window id:")[1].split()[0], 16)


def rows_shown(rows):
    """Item rows of the grid: the height of the fixed column's colour just inside the window's left edge."""
    x = WINDOW["left"] + 8
    top, bottom = WINDOW["top"], WINDOW["top"] + WINDOW["height"]
    needle = bytes(FIXED_COLUMN)
    height = sum(1 for y in range(top, bottom) if rows[y][3 * x:3 * x + 3] == needle)
    return round(height / ROW_HEIGHT)


def status_text_right_edge(rows):
    """The right end of the dark text of the window's status line, from the window's left edge (0 without text)."""
    left = WINDOW["left"]
    edge = 0
    for y in range(WINDOW["top"] + WINDOW["height"] - 18, WINDOW["top"] + WINDOW["height"] - 2):
        line = rows[y]
        for x in range(left, left + WINDOW["width"] - 20):
            r, g, b = line[3 * x:3 * x + 3]
            if r < 96 and g < 96 and b < 96:
                edge = max(edge, x - left)
    return edge


def shot(screen, path, window):
    screen.raise_window(window)
    time.sleep(0.2)
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


@pytest.mark.parametrize("waiting", [False, True], ids=["count", "waiting"])
@pytest.mark.slow
def test_a_probing_program_started_over_the_api_fills_the_window(tmp_path, display, waiting):
    switches = ["/srdwfi"] if waiting else []
    with vj.WindowedProgram(tmp_path, display, switches, add_window_element) as cnc:
        machine, api, control = cnc.machine, cnc.api, cnc.control
        screen = x_display.Display(display)
        try:
            vj.wait_for(lambda: shown_window(display, " Runtime Data Info"), timeout=30,
                        what="the runtime data window shown by its desktop-file element")
            window = shown_window(display, " Runtime Data Info")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            time.sleep(1.5)
            empty = shot(screen, tmp_path / "runtime-data-empty.png", window)
            assert rows_shown(empty) == 0
            short_status = status_text_right_edge(empty)

            control(cmd="machine", homed=True)
            # The probe meets the surface 5 mm below machine zero; a dwell after each probe keeps every count on screen.
            control(cmd="probe", model={"surface_z": -5})
            program = tmp_path / "probing.ngc"
            body = ["G21 G90 G17", "G0 X0 Y0 Z0"]
            for i in range(PROBES):
                body += [f"G0 X{i * 10}", "G38.3 Z-10 F300", "G0 Z0", "G4 P1.5"]
            body.append("M30")
            program.write_text("\n".join(body) + "\n")
            assert api.ask({"cmd": "program.load", "name": str(program)}) is True
            vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the job's start")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_RUN, timeout=30, what="the run")

            seen = []
            longest_status = 0
            deadline = time.monotonic() + 90
            while time.monotonic() < deadline:
                screen.raise_window(window)
                rows = screen.grab(*SCREEN)
                seen.append(rows_shown(rows))
                if len(seen) % 4 == 1:
                    x_display.save_png(rows, str(tmp_path / f"runtime-data-running-{len(seen):03d}.png"))
                longest_status = max(longest_status, status_text_right_edge(rows))
                if api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE and seen[-1] == PROBES:
                    break
                time.sleep(0.25)
            final = shot(screen, tmp_path / "runtime-data-done.png", window)
            assert rows_shown(final) == PROBES, f"rows seen: {seen} (see {tmp_path})"
            # The rows came one by one with the refresh, never more than the probes.
            assert seen == sorted(seen) and max(seen) == PROBES, seen
            assert any(0 < n < PROBES for n in seen), seen
            # The status line: the count alone without the switch; with it, what the exchange waits for after the
            # count ("Idle" before and after the job, the probe and its line while the probe moves: far longer).
            if waiting:
                assert longest_status > short_status + 100, (longest_status, short_status)
            else:
                assert longest_status <= short_status + 10, (longest_status, short_status)
            assert abs(status_text_right_edge(final) - short_status) <= 10
        finally:
            screen.close()
    # The window's element is written back with the place it had.
    info = ET.parse(machine / "velmoracnc1.xml").getroot().find("runtime_data_info/window_info")
    assert info is not None
    assert {k: int(info.get(k)) for k in WINDOW} == WINDOW
    assert info.get("visible") == "true"
    assert info.get("state") == "0"
