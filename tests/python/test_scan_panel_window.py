"""The scan panel in the real windowed program: velmoracnc on the sample machine, connected to the board emulator by
the auto-connection of its desktop file, on a display server of the test's own (Xvfb, xcb platform). The "Scan
Management" button of the centre area shows the panel; NEW SCAN and START SCAN run a probe scan of the emulator's
sphere cap to its end, with the live points and then the mesh in the 3D view (found by their colours on the screen),
and the scan's files written; the analysis page loads the scan's point file through the file dialog and shows its mesh
again. At exit the desktop file keeps the panel's element. A scan whose point file cannot be written ends in an error
box that stays until the operator closes it, also without the busy window (/hcv). The screens are saved in the test's
folder for a person to look at.
"""

import re
import time
import xml.etree.ElementTree as ET

import pytest

import velmora_job as vj
import x_display

SCREEN = (1280, 800)
SM_IDLE = 5
# Places on the screen of the panel's controls (the panel is fixed in the right-hand area).
NEW_SCAN = (1000, 481)
START_SCAN = (1110, 481)
STOP_SCAN = (1221, 481)
ANALYSIS_PAGE = (1100, 84)
LOAD_DATA = (1110, 175)
# The 3D view's part of the screen: left, top, right, bottom.
SCENE = (222, 92, 945, 678)
CUSTOM_VIEW_1 = 14  # the initial view of the first stored camera view
SCAN_TARGET = (5, 2.5, -3)  # the middle of the scan area, machine coordinates in mm
SCAN_CAMERA = (30, -30, 22)

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def shot(screen, path):
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


def scene_pixels(rows, kind):
    """Pixels of the 3D view in the colour of the scan points (the program's red) or of the lit scan mesh (the
    program's blue, a green part between those of the area box's pure blue and the grey machine)."""
    left, top, right, bottom = SCENE
    tests = {"points": lambda r, g, b: r > 150 and g < 80 and b < 80,
             "mesh": lambda r, g, b: b > 150 and r < 80 and 60 < g < 200}
    match = tests[kind]
    return sum(1 for row in rows[top:bottom] for x in range(left, right) if match(*row[3 * x:3 * x + 3]))


def scan_element(file_name):
    """The panel's element of the desktop file: a probe surface scan of 10 x 5 mm at 1 mm into file_name; the 3D view
    starts on a stored camera view close to the scan area (the machine's origin), so that its points and mesh are
    large enough to be seen."""
    def edit(text):
        assert "<scan_3d_manager" not in text
        assert 'initial_view="6"' in text and '<view_1 active="false"' in text
        text = text.replace('initial_view="6"', f'initial_view="{CUSTOM_VIEW_1}"')
        text = re.sub(r'<view_1 [^>]*/>', '<view_1 active="true" cx="{}" cy="{}" cz="{}" tx="{}" ty="{}" tz="{}"/>'
                      .format(*SCAN_CAMERA, *SCAN_TARGET), text)
        return text.replace("</velmora_cnc>", '<scan_3d_manager version="2"><settings scan_mode="1" '
                            'scan_feed_in_scanning="1000" scan_feed_in_repositioning="1000" scan_size_x="10000" '
                            'scan_size_y="5000" scan_size_z="7000" scan_resolution_x="1000" scan_resolution_y="1000" '
                            f'file_name="{file_name}"/></scan_3d_manager></velmora_cnc>')
    return edit


@pytest.mark.slow
def test_probe_scan_from_the_panel(tmp_path, display):
    scan_file = tmp_path / "scan.stl"
    with vj.WindowedProgram(tmp_path, display, edit_desktop=scan_element(scan_file)) as cnc:
        api, control = cnc.api, cnc.control
        screen = x_display.Display(display)
        try:
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            time.sleep(1.5)
            control(cmd="machine", homed=True, tool_type=4)
            control(cmd="scan", model={"kind": "sphere_cap", "center": [5, 2], "radius": 8, "top": -1, "base": -5})
            screen.click(467, 77)  # "Scan Management"
            time.sleep(1.5)
            shot(screen, tmp_path / "scan-01-panel.png")
            screen.click(*NEW_SCAN)
            time.sleep(1.5)
            screen.click(*START_SCAN)
            shots, live_points = 0, 0
            deadline = time.monotonic() + 240
            while not scan_file.exists() and time.monotonic() < deadline:
                time.sleep(2)
                shots += 1
                rows = screen.grab(*SCREEN)
                live_points = max(live_points, scene_pixels(rows, "points"))
                if shots % 5 == 1:
                    x_display.save_png(rows, str(tmp_path / f"scan-02-running-{shots:03d}.png"))
            assert scan_file.exists(), f"no scan files (see {tmp_path})"
            assert live_points >= 10, "no live points seen in the 3D view"
            time.sleep(3)
            rows = shot(screen, tmp_path / "scan-03-mesh.png")
            assert scene_pixels(rows, "mesh") > 5000 and scene_pixels(rows, "points") == 0
            # NEW SCAN, then STOP in Ready: no scan shown any more.
            screen.click(*NEW_SCAN)
            time.sleep(1.5)
            screen.click(*STOP_SCAN)
            time.sleep(1.5)
            assert scene_pixels(shot(screen, tmp_path / "scan-04-stopped.png"), "mesh") < 500
            # The analysis page loads the scan's point file: its figures and its mesh again.
            screen.click(*ANALYSIS_PAGE)
            time.sleep(1)
            screen.click(*LOAD_DATA)
            time.sleep(2)
            shot(screen, tmp_path / "scan-05-open-dialog.png")
            screen.chord("Control_L", "a")
            screen.type("scan.txt")
            screen.key("Return")
            vj.wait_for(lambda: scene_pixels(screen.grab(*SCREEN), "mesh") > 5000, timeout=60,
                        what="the loaded scan's mesh")
            time.sleep(1)
            shot(screen, tmp_path / "scan-06-analysis-loaded.png")
        finally:
            screen.close()
    for suffix in (".txt", ".mcs.stl", ".wcs.stl"):
        assert scan_file.with_suffix(suffix).exists(), suffix
    # The panel's element is written back with the scan's settings.
    element = ET.parse(cnc.machine / "velmoracnc1.xml").getroot().find("scan_3d_manager")
    assert element is not None and element.get("version") == "2"
    settings = element.find("settings")
    assert settings.get("file_name") == str(scan_file)
    assert (settings.get("scan_mode"), settings.get("scan_size_x")) == ("1", "10000")


@pytest.mark.slow
def test_a_scan_file_that_cannot_be_written_stays_on_screen_until_acknowledged(tmp_path, display):
    # A folder where the point file should go; without the busy window (/hcv) the step messages are never shown.
    scan_file = tmp_path / "scan.stl"
    scan_file.with_suffix(".txt").mkdir()
    with vj.WindowedProgram(tmp_path, display, ["/hcv"], edit_desktop=scan_element(scan_file)) as cnc:
        api, control = cnc.api, cnc.control
        screen = x_display.Display(display)
        try:
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            time.sleep(1.5)
            control(cmd="machine", homed=True, tool_type=4)
            control(cmd="scan", model={"kind": "sphere_cap", "center": [5, 2], "radius": 8, "top": -1, "base": -5})
            screen.click(467, 77)  # "Scan Management"
            time.sleep(1.5)
            screen.click(*NEW_SCAN)
            time.sleep(1.5)
            screen.click(*START_SCAN)
            vj.wait_for(lambda: scan_file.exists(), timeout=240, what="the scan's mesh file")
            box = "Scan Files Not Saved"
            vj.wait_for(lambda: f'"{box}"' in vj.window_tree(display), timeout=30, what="the error box")
            time.sleep(5)  # still there: it waits for the operator
            assert f'"{box}"' in vj.window_tree(display)
            shot(screen, tmp_path / "scan-save-failed.png")
            screen.key("Return")
            vj.wait_for(lambda: f'"{box}"' not in vj.window_tree(display), timeout=30, what="the box closed")
        finally:
            screen.close()
