"""What a new operator meets on the sample machine, through the real program: the main job (velmoracnc headless on
the board emulator) writes a CNC log of plain text, and a fresh user data folder's samples folder holds the example
programs that ship with the program, which load and run.
"""

import pathlib

import pytest

import velmora_job as vj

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
