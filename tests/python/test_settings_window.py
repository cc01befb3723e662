"""The board windows in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the about (1), board monitor (5), board settings (6) or work
coordinates (12) dialog answers true over
the remote API, and the window with its caption appears on the display, as the X server's window tree lists it.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo")


@pytest.mark.parametrize("dialog, caption", [(1, "About"), (5, " Board Monitor"), (6, " Board Settings"),
                                             (12, " Work Coordinates")])
def test_board_dialog_opens_on_the_display(tmp_path, display, dialog, caption):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert vj.show_dialog(api, dialog) is True
        vj.wait_for(lambda: f'"{caption}"' in vj.window_tree(display), timeout=30, what="the window on the display")
        api.close()
    finally:
        job.stop()
