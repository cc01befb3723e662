"""The 3D view of the windowed program draws a frame only when something it shows changed: on a display server of the
test's own (Xvfb, xcb platform), velmoracnc on the sample machine, connected to the board emulator, logs each frame
its view draws (the logging category "vx.view3d.frames"). A machine that stands draws none, an axis that moves draws,
and the view is quiet again once the axis stands.
"""

import time

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SM_IDLE = 5
# A stretch long enough for the update cycle of the view (50 ms) and the main window's refresh (1 ms) to run many
# times: no frame may come in it while nothing moves.
QUIET_S = 2.0


def frames_drawn(log):
    return log.read_text(errors="replace").count("vx.view3d.frames: frame ")


def settled(log):
    """Waits until the view has drawn no frame for a whole quiet stretch; the frames drawn by then."""
    deadline = time.monotonic() + 60
    while True:
        before = frames_drawn(log)
        time.sleep(QUIET_S)
        if frames_drawn(log) == before:
            return before
        assert time.monotonic() < deadline, "the 3D view never stopped drawing"


def test_the_3d_view_draws_only_when_what_it_shows_moves(tmp_path):
    log = tmp_path / "stderr.txt"
    for display in vj.display_server():
        with vj.WindowedProgram(tmp_path / "run", display, env={"QT_LOGGING_RULES": "vx.view3d.frames.debug=true"},
                                stderr=log) as cnc:
            vj.wait_for(lambda: cnc.api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            vj.wait_for(lambda: frames_drawn(log) > 0, timeout=30, what="the first frame of the 3D view")
            # Connected and idle, the machine stands: once the start-up's frames are drawn, none follows.
            standing = settled(log)
            time.sleep(QUIET_S)
            assert frames_drawn(log) == standing
            # The board reports X 25 mm further (thousandths): the view draws the machine where it now stands.
            cnc.control(cmd="machine", joint=[25000, 0, 0, 0, 0, 0])
            vj.wait_for(lambda: frames_drawn(log) > standing, timeout=30, what="a frame for the moved axis")
            moved = settled(log)
            time.sleep(QUIET_S)
            assert frames_drawn(log) == moved
