"""The job-time windows in the real windowed program: velmoracnc on the sample machine, connected to the board emulator
by the auto-connection of its desktop file, with its remote API server enabled there, on a display server of the
test's own (Xvfb, xcb platform), writing the axis-position file named by /log_cnc_info_file. A program started over
the API asks the operator for a value (M109 of type 3): the message window opens, the value typed there continues the
job with it (the machine moves to it), and the position file's line follows the axes. The screen is saved in the
test's folder for a person to look at.
"""

import subprocess
import time

import pytest

import velmora_job as vj
import x_display

SCREEN = (1280, 800)
SM_IDLE = 5

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def shown(display, name):
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    return "IsViewable" in out


def position_line(path):
    return path.read_bytes().decode("utf-16-le")


def test_a_value_typed_in_the_message_window_continues_the_job(tmp_path, display):
    # The position file must exist: the writer never creates it.
    positions = tmp_path / "positions.txt"
    positions.write_bytes(b"")
    with vj.WindowedProgram(tmp_path, display, switches=[f"/log_cnc_info_file={positions}"]) as cnc:
        api, screen = cnc.api, x_display.Display(display)
        try:
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            cnc.control(cmd="machine", homed=True)
            # The file follows the axes as the 3D view draws them: written at once with the machine at rest.
            vj.wait_for(lambda: position_line(positions).startswith("X0.000Y0.000Z0.000"), timeout=10,
                        what="the first line of the position file")
            program = tmp_path / "ask.ngc"
            program.write_text('G21 G90\nG0 X1\nM109 P"Depth of the pocket" Q3 D1.5\nG0 X[#5721]\nM30\n')
            assert api.ask({"cmd": "program.load", "name": str(program)}) is True
            vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the job's start")
            vj.wait_for(lambda: shown(display, "Operator Message"), timeout=30, what="the message window")
            time.sleep(0.5)
            x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "message-window.png"))
            # The field has the focus with its text selected: typing replaces it; Enter continues.
            screen.type("2.5")
            screen.key("Return")
            vj.wait_for(lambda: not shown(display, "Operator Message"), timeout=10, what="the window to close")
            vj.wait_for(lambda: api.ask({"get": "axes.info"})["machine.position"][0] == 2.5, timeout=30,
                        what="the machine to move to the value typed")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the job's end")
            vj.wait_for(lambda: position_line(positions).startswith("X2.500Y0.000Z0.000"), timeout=10,
                        what="the position file to follow")
            assert len(position_line(positions)) == len("X2.500Y0.000Z0.000A0.000C0.000")
        finally:
            screen.close()
