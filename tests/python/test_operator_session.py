"""What a new operator meets on the sample machine, through the real program: the main job (velmoracnc headless on
the board emulator) writes a CNC log of plain text, and a fresh user data folder's samples folder holds the example
programs that ship with the program, which load and run. In the windowed program (Xvfb, xcb platform) File > Open
Sample... opens that folder, and the probing example fills the runtime data window after each of its jobs: the window
has rows only for the commands whose results come at run time (probes, input waits, operator entries, input groups).
The screens are saved in the test's folder for a person to look at.
"""

import pathlib
import time

import pytest

import test_runtime_data_window as rd
import velmora_job as vj
import x_display

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SAMPLES = ("sample.ngc", "probe_surface.ngc", "engraving_frame.ngc")
SM_IDLE = 5


def samples_folder(run_dir):
    return pathlib.Path(run_dir) / "VelmoraCNC-1/samples"


def test_the_log_is_plain_text_and_the_samples_folder_holds_the_example_programs(tmp_path):
    job = vj.Job(tmp_path)
    try:
        api = job.api()
        control = job.control()
        try:
            folder = samples_folder(tmp_path)
            assert sorted(p.name for p in folder.iterdir()) == sorted(SAMPLES)
            assert (folder / "sample.ngc").read_bytes() == (vj.ROOT / "examples/sample.ngc").read_bytes()
            # An example runs to its end on the emulator.
            assert api.ask({"cmd": "cnc.connection.open"}) is True
            control(cmd="machine", homed=True)
            assert api.ask({"cmd": "program.load", "name": str(folder / "engraving_frame.ngc")}) is True
            vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the example's start")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] != SM_IDLE, timeout=30,
                        what="the run")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=120,
                        what="the end of the example")
        finally:
            api.close()
            control.close()
    finally:
        job.stop()
    # A user's own files stay as they are at the next start: only an empty samples folder gets the examples.
    (folder / "probe_surface.ngc").unlink()
    (folder / "mine.ngc").write_text("G0 X1\nM30\n")
    job = vj.Job(tmp_path)
    job.stop()
    assert sorted(p.name for p in folder.iterdir()) == sorted(["sample.ngc", "engraving_frame.ngc", "mine.ngc"])

    log = (job.machine / "velmoracnc1.log").read_bytes()
    assert b"\x00" not in log
    # On a virtual machine the session start names the hypervisor in its 12 characters, blanks for the padding.
    for line in log.split(b"\r\n"):
        if b"Hypervisor Name : " in line:
            assert len(line.split(b"Hypervisor Name : ")[1]) == 12, line


# ---- The windowed program -------------------------------------------------------------------------------------------

FILE_MENU = (20, 8)  # on the 1280 x 800 screen, the window at its top left corner
OPEN_SAMPLE_ITEM = (79, 97)
PROBE_SAMPLE_ROW = (484, 226)  # in the dialog's list, sorted by name
SAMPLE_PROBES = 9  # the contacts of probe_surface.ngc


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=rd.SCREEN)


@pytest.mark.slow
def test_open_sample_opens_an_example_whose_probes_fill_the_runtime_data_after_every_job(tmp_path, display):
    with vj.WindowedProgram(tmp_path, display, edit_desktop=rd.add_window_element) as cnc:
        api, control = cnc.api, cnc.control
        screen = x_display.Display(display)
        try:
            vj.wait_for(lambda: rd.shown_window(display, " Runtime Data Info"), timeout=30,
                        what="the runtime data window")
            window = rd.shown_window(display, " Runtime Data Info")
            vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            # File > Open Sample...: the dialog lists the example programs; the probing one is opened.
            screen.click(*FILE_MENU)
            time.sleep(0.5)
            screen.click(*OPEN_SAMPLE_ITEM)
            time.sleep(1.5)
            x_display.save_png(screen.grab(*rd.SCREEN), str(tmp_path / "open-sample.png"))
            screen.click(*PROBE_SAMPLE_ROW)
            time.sleep(0.3)
            screen.key("Return")
            sample = samples_folder(tmp_path) / "probe_surface.ngc"
            vj.wait_for(lambda: api.ask({"get": "program.info"})["file.name"] == str(sample), timeout=30,
                        what="the example loaded")

            control(cmd="machine", homed=True)
            control(cmd="probe", model={"surface_z": -5})
            for job in (1, 2):
                vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what=f"job {job}'s start")
                vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] != SM_IDLE, timeout=30,
                            what=f"job {job}")
                vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=120,
                            what=f"the end of job {job}")
                # The rows stay after the job: the list starts again only with the next compilation.
                time.sleep(3)
                rows = rd.shot(screen, tmp_path / f"runtime-data-after-job-{job}.png", window)
                assert rd.rows_shown(rows) == SAMPLE_PROBES, f"job {job} (see {tmp_path})"
        finally:
            screen.close()
