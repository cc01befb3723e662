"""The program settings editor in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the program settings dialog (10) answers true over the remote API,
and the window " Program Settings" appears on the display, as the X server's window tree lists it.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

PROGRAM_SETTINGS = 10


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo")


def test_program_settings_opens_on_the_display(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert '" Program Settings"' not in vj.window_tree(display)
        assert api.ask({"cmd": "show.ui.dialog", "uid_id": PROGRAM_SETTINGS}) is True
        vj.wait_for(lambda: '" Program Settings"' in vj.window_tree(display), timeout=30,
                    what="the window on the display")
        api.close()
    finally:
        job.stop()
