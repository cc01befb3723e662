"""The program settings editor in the real program: velmoracnc headless on the board emulator, its windows on an X display
(Xvfb with the xcb platform). "show.ui.dialog" with the program settings dialog (10) answers true over the remote API,
and the window " Program Settings" appears on the display, as the X server's window tree lists it. With /dt its last
page, Develop Team Options, switches a log of the running program at once: a check box ticked there makes the next
program load write its lines into the CNC log. The screens are saved in the test's folder for a person to look at.
"""

import struct
import subprocess
import time

import pytest

import velmora_job as vj
import x_display

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

PROGRAM_SETTINGS = 10
SCREEN = (1280, 800)
TITLE = " Program Settings"
LOG_PROGRAM_LOAD = 8  # the eighth check box of the Develop Team Options page
LANGUAGE_PAGE = 3  # the fourth node of the page tree


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def test_program_settings_opens_on_the_display(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    try:
        api = job.api()
        assert '" Program Settings"' not in vj.window_tree(display)
        assert vj.show_dialog(api, PROGRAM_SETTINGS) is True
        vj.wait_for(lambda: '" Program Settings"' in vj.window_tree(display), timeout=30,
                    what="the window on the display")
        api.close()
    finally:
        job.stop()


def window_origin(display, name):
    """The absolute upper-left corner of the mapped top-level window of that name, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    value = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in out.splitlines() if ":" in line}
    return int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])


def log_count(job, text):
    log = job.machine / "velmoracnc1.log"
    return log.read_text(encoding="utf-8-sig", errors="replace").count(text) if log.exists() else 0


def load(api, job, program, loads):
    """Loads the program over the API and waits until the CNC log reports the load finished for the loads-th time."""
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    vj.wait_for(lambda: log_count(job, "FINISHED [True]") >= loads, timeout=60, what=f"load {loads} finished")


def test_develop_team_options_page_switches_the_program_load_log_at_once(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    program = tmp_path / "square.ngc"
    program.write_text("G21 G90\nG0 X0 Y0\nG1 X10 F500\nG1 Y10\nG1 X0\nG1 Y0\nM30\n")
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, switches=["/dt"], display=display)
    screen = x_display.Display(display)
    try:
        api = job.api()
        # Without the switch a load writes no load lines.
        load(api, job, program, 1)
        assert log_count(job, "Begin program loading:") == 0
        assert vj.show_dialog(api, PROGRAM_SETTINGS) is True
        vj.wait_for(lambda: window_origin(display, TITLE), timeout=30, what="the window on the display")
        x, y = window_origin(display, TITLE)
        time.sleep(0.5)
        # The first node of the page tree, then the last one: Develop Team Options.
        screen.click(x + 40, y + 18)
        time.sleep(0.2)
        screen.key("End")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "develop-team-options.png"))
        # From the tree the focus walks into the page's check boxes; the eighth is "Log Program Load".
        for _ in range(LOG_PROGRAM_LOAD):
            screen.key("Tab")
        screen.key("space")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "develop-team-options-program-load.png"))
        # Esc is Cancel: the settings stay as they were, the switch stays on and the next load writes its lines.
        screen.key("Escape")
        vj.wait_for(lambda: window_origin(display, TITLE) is None, timeout=30, what="the window closed")
        load(api, job, program, 2)
        vj.wait_for(lambda: log_count(job, "Begin program loading:") >= 1, timeout=30,
                    what="the program-load lines in the CNC log")
        api.close()
    finally:
        screen.close()
        job.stop()


def message_catalogue(header, messages):
    """A little-endian message catalogue: the header (the translation of "") and the messages, sorted by original."""
    entries = sorted({"": header, **messages}.items())
    originals = [k.encode() for k, _ in entries]
    translations = [v.encode() for _, v in entries]
    count = len(entries)
    table = 28 + 16 * count  # after the head and both tables of (length, offset)
    head = struct.pack("<7I", 0x950412DE, 0, count, 28, 28 + 8 * count, 0, table)
    data, index = b"", []
    for text in originals + translations:
        index.append((len(text), table + len(data)))
        data += text + b"\0"
    return head + b"".join(struct.pack("<2I", *entry) for entry in index) + data


def test_language_row_switches_with_the_keyboard_as_with_the_mouse(tmp_path, display):
    vj.prepare_machine(tmp_path / "run")
    catalogue = vj.locale_folder(tmp_path / "run") / "it/LC_MESSAGES/default.mo"
    catalogue.parent.mkdir(parents=True)
    catalogue.write_bytes(message_catalogue("Language: it\nContent-Type: text/plain; charset=UTF-8\n",
                                            {"Language": "Lingua", "General": "Generale"}))
    job = vj.Job(tmp_path / "run", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
    screen = x_display.Display(display)
    try:
        api = job.api()
        locale = lambda: api.ask({"get": "localization.info"})["locale.name"]  # noqa: E731
        opening = locale()
        assert opening != "it"
        assert vj.show_dialog(api, PROGRAM_SETTINGS) is True
        vj.wait_for(lambda: window_origin(display, TITLE), timeout=30, what="the window on the display")
        x, y = window_origin(display, TITLE)
        time.sleep(0.5)
        # The first node of the page tree, then down to Language; Tab goes on into the list of languages.
        screen.click(x + 40, y + 18)
        time.sleep(0.2)
        for _ in range(LANGUAGE_PAGE):
            screen.key("Down")
        screen.key("Tab")
        time.sleep(0.3)
        # The row below "default" is the Italian catalogue: the arrow key alone switches the program to it.
        screen.key("Down")
        vj.wait_for(lambda: locale() == "it", timeout=30, what="the language switched by the arrow key")
        time.sleep(0.5)
        x_display.save_png(screen.grab(*SCREEN), str(tmp_path / "language-by-keyboard.png"))
        # And back up to "default".
        screen.key("Up")
        vj.wait_for(lambda: locale() == opening, timeout=30, what="the language switched back")
        screen.key("Escape")
        vj.wait_for(lambda: window_origin(display, TITLE) is None, timeout=30, what="the window closed")
        api.close()
    finally:
        screen.close()
        job.stop()
