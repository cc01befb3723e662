"""The program settings editor in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the program settings dialog (10) answers true over the remote API,
and the window " Program Settings" appears on the display, as the X server's window tree lists it. With /dt its last
page, Develop Team Options, switches a log of the running program at once: a check box ticked there makes the next
program load write its lines into the CNC log. The screens are saved in the test's folder for a person to look at.
"""

import subprocess
import time

import pytest

import velmora_job as vj
import x_display

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

PROGRAM_SETTINGS = 10
SCREEN = (1280, 800)
TITLE = " Program Settings"
LOG_PROGRAM_LOAD = 8  # the eighth check box of the Develop Team Options page


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def test_program_settings_opens_on_the_display(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert '" Program Settings"' not in vj.window_tree(display)
        assert vj.show_dialog(api, PROGRAM_SETTINGS) is True
        vj.wait_for(lambda: '" Program Settings"' in vj.window_tree(display), timeout=30,
                    what="the window on the display")
        api.close()
    finally:
        job.stop()


def window_origin(display, name):
    """The absolute upper-left corner of the mapped top-level window of that name, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    value = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in out.splitlines() if ":" in line}
    return int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])


def log_count(job, text):
    log = job.machine / "velmoracnc1.log"
    return log.read_text(encoding="utf-8-sig", errors="replace").count(text) if log.exists() else 0


def load(api, job, program, loads):
    """Loads the program over the API and waits until the CNC log reports the load finished for the loads-th time."""
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    vj.wait_for(lambda: log_count(job, "FINISHED [True]") >= loads, timeout=60, what=f"load {loads} finished")


def test_develop_team_options_page_switches_the_program_load_log_at_once(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    program = tmp_path / "square.ngc"
    program.write_text("G21 G90\nG0 X0 Y0\nG1 X10 F500\nG1 Y10\nG1 X0\nG1 Y0\nM30\n")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, switches=["/dt"], display=display)
    screen = x_display.Display(display)
    try:
        api = job.api()
        # Without the switch a load writes no load lines.
        load(api, job, program, 1)
        assert log_count(job, "Begin program loading:") == 0
        assert vj.show_dialog(api, PROGRAM_SETTINGS) is True
        vj.wait_for(lambda: window_origin(display, TITLE), timeout=30, what="the window on the display")
        x, y = window_origin(display, TITLE)
        time.sleep(0.5)
        # The first node of the page tree, then the last one: Develop Team Options.
        screen.click(x + 40, y + 18)
        time.sleep(0.2)
        screen.key("End")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "develop-team-options.png"))
        # From the tree the focus walks into the page's check boxes; the eighth is "Log Program Load".
        for _ in range(LOG_PROGRAM_LOAD):
            screen.key("Tab")
        screen.key("space")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "develop-team-options-program-load.png"))
        # Esc is Cancel: the settings stay as they were, the switch stays on and the next load writes its lines.
        screen.key("Escape")
        vj.wait_for(lambda: window_origin(display, TITLE) is None, timeout=30, what="the window closed")
        load(api, job, program, 2)
        vj.wait_for(lambda: log_count(job, "Begin program loading:") >= 1, timeout=30,
                    what="the program-load lines in the CNC log")
        api.close()
    finally:
        screen.close()
        job.stop()
