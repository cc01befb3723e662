"""The macros manager in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the macros management dialog (7) answers true over the remote API,
and the window " Macros Management" appears on the display over the machine's macros folder.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo")


def test_macros_management_dialog_opens_on_the_display(tmp_path, display):
    machine = vj.prepare_machine(tmp_path / "run")
    (machine / "macros").mkdir(exist_ok=True)
    (machine / "macros" / "park.ngc").write_text("G0 Z50 (up)\r\nG0 X0 Y0\r\nM99\r\n")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert vj.show_dialog(api, 7) is True
        vj.wait_for(lambda: '" Macros Management"' in vj.window_tree(display), timeout=30, what="the window on the display")
        api.close()
    finally:
        job.stop()
