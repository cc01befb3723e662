"""The plasma frames in the real windowed program: velmoracnc on the sample machine with the plasma torch enabled in
its board settings (THC mode 2, a voltage input, 200 V at the top), a plasma tool as tool 1 and the plasma controls
open among the desktop file's floating panels, connected to the board emulator with the remote API server enabled, on
a display server of the test's own (Xvfb, xcb platform). A cutting program started over the API lights the torch on
the emulator's plasma model (the tool change puts the plasma tool in the spindle, its spindle-on lights the torch):
the THC phases run to cutting and the screen with the overlay and the controls panel is saved in the test's folder
for a person to look at.
"""

import re

import pytest

import velmora_job as vj
import x_display

SCREEN = (1366, 800)
SM_IDLE, SM_RUN = 5, 8
# The plasma controls' bit among the floating panels of the desktop file.
FLOAT_PANEL_PLASMA_CONTROLS = 1 << 2
PLASMA_TOOL_TYPE = 6

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SETTINGS = {"PTorchEnabled": 1, "PTorchHeightControlMode": 2, "PTorchVoltageAnalogInputNum": 1,
            "PTorchMaxVoltage": 2000, "PTorchHeightControlVoltageBandwidthA": 40}


@pytest.fixture
def display():
    yield from vj.display_server(screen=SCREEN)


def prepare_machine(machine):
    settings = machine / "settings.xml"
    text = settings.read_text(encoding="utf-8-sig")
    for name, value in SETTINGS.items():
        text, n = re.subn(rf'<info name="{name}" value="[^"]*"/>', f'<info name="{name}" value="{value}"/>', text)
        assert n == 1, name
    settings.write_text(text, encoding="utf-8")
    tools = machine / "velmoracnc1.ctf"
    text = tools.read_text(encoding="utf-8-sig")
    text, n = re.subn(r'(<tool tool_id="1" [^>]*?)tool_type="0"', rf'\1tool_type="{PLASMA_TOOL_TYPE}"', text)
    assert n == 1
    tools.write_text(text, encoding="utf-8")


def open_plasma_controls(text):
    assert "<desktop>" in text
    return text.replace("<desktop>", f'<desktop><view_states float_panels="{FLOAT_PANEL_PLASMA_CONTROLS}"/>', 1)


@pytest.mark.slow
def test_a_cutting_program_over_the_api_lights_the_torch_under_the_plasma_frames(tmp_path, display):
    with vj.WindowedProgram(tmp_path, display, edit_desktop=open_plasma_controls,
                            prepare_machine=prepare_machine) as cnc:
        api, screen = cnc.api, x_display.Display(display)
        try:
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=60,
                        what="the board connected and idle")
            cnc.control(cmd="machine", homed=True)
            cnc.control(cmd="plasma", model={"noise": 20, "piercing_delay": 600})
            program = tmp_path / "cut.ngc"
            program.write_text("G21 G90\nT1 M6\nM3\nG1 X40 F300\nG1 Y20\nG1 X0\nG1 Y0\nM5\nM30\n")
            assert api.ask({"cmd": "program.load", "name": str(program)}) is True
            vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the job's start")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_RUN, timeout=30, what="run")

            def cutting():
                status = cnc.control(cmd="plasma")
                return status["torch"] and status["thc"] and status["phase"] == 0

            vj.wait_for(cutting, timeout=30, what="the torch cutting with the THC")
            assert cnc.control(cmd="plasma")["pierce_counter"] == 1
            x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "plasma-window.png"))
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=60,
                        what="the job's end")
            assert not cnc.control(cmd="plasma")["torch"]
        finally:
            screen.close()
