"""Programmed start and resume points of a program, through velmoracnc headless and the board emulator: each
"G100 P0" line (a call of board function 0) is a point, found by the program's analysis and reported by
"programmed.points" with its line in the editor; calls of other board functions are none, and a new program's
analysis replaces the points of the last one.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

WITH_POINTS = "G21 G90\nG0 X0 Y0\nG100 P0\nG1 X10 F1000\n(a comment)\nG100 P0 X1\nG100 P3 X1\nG1 Y10\nM30"
NEXT = "G21 G90\nG100 P0\nG100 P3\nG1 X5 F1000\nM30"


@pytest.fixture
def job(tmp_path):
    job = vj.Job(tmp_path / "run")
    api = job.api()
    yield api
    api.close()
    job.stop()


def analyse(api, text):
    assert api.ask({"cmd": "program.gcode.set.text", "text": text}) is True
    # The available commands follow the editor's text within the manager's period.
    vj.wait_for(lambda: api.ask({"cmd": "program.analysis"}) is True, what="the analysis to start")


def test_programmed_points_are_the_lines_of_their_calls(job):
    api = job
    analyse(api, WITH_POINTS)
    vj.wait_for(
        lambda: api.ask({"get": "programmed.points"}) == {"points": [3, 6]}, timeout=60, what="the points of the program"
    )
    analyse(api, NEXT)
    vj.wait_for(
        lambda: api.ask({"get": "programmed.points"}) == {"points": [2]}, timeout=60, what="the points of the next one"
    )
