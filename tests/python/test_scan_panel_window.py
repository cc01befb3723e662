"""The scan panel in the real windowed program: velmoracnc on the sample machine, connected to the board emulator by
the auto-connection of its desktop file, on a display server of the test's own (Xvfb, xcb platform). The "Scan
Management" button of the centre area shows the panel; NEW SCAN and START SCAN run a probe scan of the emulator's
sphere cap to its end, with the live points and then the mesh in the 3D view, and the scan's files written. At exit
the desktop file keeps the panel's element. The screens are saved in the test's folder for a person to look at.
"""

import os
import pathlib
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
ANALYSIS_PAGE = (1100, 84)
SHOTS = pathlib.Path(os.environ.get("VX_SCAN_SHOTS", ""))

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def shot(screen, path):
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


def scan_element(file_name):
    """The panel's element of the desktop file: a probe surface scan of 10 x 5 mm at 1 mm into file_name."""
    def edit(text):
        assert "<scan_3d_manager" not in text
        return text.replace("</velmora_cnc>", '<scan_3d_manager version="2"><settings scan_mode="1" '
                            'scan_feed_in_scanning="1000" scan_feed_in_repositioning="1000" scan_size_x="10000" '
                            'scan_size_y="5000" scan_size_z="7000" scan_resolution_x="1000" scan_resolution_y="1000" '
                            f'file_name="{file_name}"/></scan_3d_manager></velmora_cnc>')
    return edit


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
            shots = 0
            deadline = time.monotonic() + 240
            while not scan_file.exists() and time.monotonic() < deadline:
                time.sleep(2)
                shots += 1
                if shots % 5 == 1:
                    shot(screen, tmp_path / f"scan-02-running-{shots:03d}.png")
            assert scan_file.exists(), f"no scan files (see {tmp_path})"
            time.sleep(3)
            shot(screen, tmp_path / "scan-03-mesh.png")
            screen.click(*ANALYSIS_PAGE)
            time.sleep(1)
            shot(screen, tmp_path / "scan-04-analysis.png")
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
