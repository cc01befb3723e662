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


# The least time between two frames that the operator does not drive, on a software renderer (the display server of
# the test draws with one): TGLSceneViewer::SoftwareFramePeriodMs.
SOFTWARE_FRAME_PERIOD_S = 0.2


def frame_times(log):
    """The process times (seconds) at which the view drew its frames, from the log's message pattern."""
    return [float(line.split()[0]) for line in log.read_text(errors="replace").splitlines()
            if "vx.view3d.frames: frame " in line]


def test_a_moving_machine_is_drawn_at_the_software_renderers_pace(tmp_path):
    log = tmp_path / "stderr.txt"
    env = {"QT_LOGGING_RULES": "vx.view3d.frames.debug=true",
           "QT_MESSAGE_PATTERN": "%{time process} %{category}: %{message}"}
    for display in vj.display_server():
        with vj.WindowedProgram(tmp_path / "run", display, env=env, stderr=log) as cnc:
            vj.wait_for(lambda: cnc.api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                        what="the board connected and idle")
            standing = settled(log)
            # The axis moves on every 20 ms for two seconds, faster than any pace: each step asks for a frame.
            for step in range(100):
                cnc.control(cmd="machine", joint=[step * 100, 0, 0, 0, 0, 0])
                time.sleep(0.02)
            settled(log)
            times = frame_times(log)[standing:]
            assert len(times) >= 2, "the moving axis was drawn"
            gaps = [b - a for a, b in zip(times, times[1:])]
            # Times are logged to the millisecond.
            assert min(gaps) >= SOFTWARE_FRAME_PERIOD_S - 0.002, gaps
