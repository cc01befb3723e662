"""The parameters library in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the parameters library dialog (9) answers true over the remote API,
and the window " Parameters Library" appears on the display, as the X server's window tree lists it.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

PARAMETERS_LIBRARY = 9


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo")


def test_parameters_library_opens_on_the_display(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert '" Parameters Library"' not in vj.window_tree(display)
        assert vj.show_dialog(api, PARAMETERS_LIBRARY) is True
        vj.wait_for(lambda: '" Parameters Library"' in vj.window_tree(display), timeout=30,
                    what="the window on the display")
        api.close()
    finally:
        job.stop()
