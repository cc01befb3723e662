"""The runtime data window in the real windowed program: velmoracnc on the sample machine, connected to the board
emulator by the auto-connection of its desktop file, with its remote API server enabled there and its runtime data
window placed and shown by its own element of the same file, on a display server of the test's own (Xvfb, xcb
platform). A probing program loaded and started over the remote API fills the window: one row per probe, read once a
second. With /srdwfi the status line goes on past the count with what the exchange waits for; without it, it ends
with the count. At the end the desktop file keeps the window's element. The screens are saved in the test's folder for
a person to look at.
"""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import time
import xml.etree.ElementTree as ET

import pytest

import velmora_job as vj
import x_display

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCREEN = (1280, 800)
# The window's place and size as its desktop-file element gives them.
WINDOW = {"left": 560, "top": 300, "width": 668, "height": 336}
ROW_HEIGHT = 22
FIXED_COLUMN = (0xF0, 0xF0, 0xF0)  # the "N." column of the item rows
PROBES = 3
SM_IDLE, SM_RUN = 5, 8

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


@pytest.fixture
def display():
    yield from vj.display_server("xwininfo", screen=SCREEN)


def start_program(tmp_path, display, switches):
    machine = tmp_path / "VelmoraCNC-1/machines/sample"
    shutil.copytree(ROOT / "examples/machine", machine)
    (api_port,) = vj.free_ports(1)
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    assert "<runtime_data_info" not in text
    text = text.replace('api_server_enabled="false" api_server_listen_port="8000"',
                        f'api_server_enabled="true" api_server_listen_port="{api_port}"')
    text = text.replace('enable_auto_connection="false"', 'enable_auto_connection="true"')
    element = " ".join(f'{k}="{v}"' for k, v in WINDOW.items())
    text = text.replace("</velmora_cnc>", f'<runtime_data_info><window_info {element} state="0" visible="true"/>'
                                          "</runtime_data_info></velmora_cnc>")
    desktop.write_text(text, encoding="utf-8")
    emu = subprocess.Popen([str(vj.BOARDEMU), "--bind=127.0.0.1", "--port=0", "--control-port=0", "--udp-port=off",
                            f"--settings={machine / 'settings.xml'}"], stdout=subprocess.PIPE)
    ready = json.loads(emu.stdout.readline())
    for sub in ("runtime", "data"):
        (tmp_path / sub).mkdir(mode=0o700)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(tmp_path / "runtime"),
               XDG_DATA_HOME=str(tmp_path / "data"))
    env.pop("WAYLAND_DISPLAY", None)
    cnc = subprocess.Popen([str(vj.VELMORACNC), f"/user_data_path={tmp_path}", "/machine=sample",
                            f"/cip=127.0.0.1:{ready['tcp']}", "/hide_splash_view", *switches],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return machine, emu, ready, cnc, api_port


def shown_window(display, name):
    """The id of the top-level window of that name while it is mapped, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    return int(out.split("Window id:")[1].split()[0], 16)


def rows_shown(rows):
    """Item rows of the grid: the height of the fixed column's colour just inside the window's left edge."""
    x = WINDOW["left"] + 8
    top, bottom = WINDOW["top"], WINDOW["top"] + WINDOW["height"]
    needle = bytes(FIXED_COLUMN)
    height = sum(1 for y in range(top, bottom) if rows[y][3 * x:3 * x + 3] == needle)
    return round(height / ROW_HEIGHT)


def status_text_right_edge(rows):
    """The right end of the dark text of the window's status line, from the window's left edge (0 without text)."""
    left = WINDOW["left"]
    edge = 0
    for y in range(WINDOW["top"] + WINDOW["height"] - 18, WINDOW["top"] + WINDOW["height"] - 2):
        line = rows[y]
        for x in range(left, left + WINDOW["width"] - 20):
            r, g, b = line[3 * x:3 * x + 3]
            if r < 96 and g < 96 and b < 96:
                edge = max(edge, x - left)
    return edge


def shot(screen, path, window):
    screen.raise_window(window)
    time.sleep(0.2)
    rows = screen.grab(*SCREEN)
    x_display.save_png(rows, str(path))
    return rows


@pytest.mark.parametrize("waiting", [False, True], ids=["count", "waiting"])
def test_a_probing_program_started_over_the_api_fills_the_window(tmp_path, display, waiting):
    switches = ["/srdwfi"] if waiting else []
    machine, emu, ready, cnc, api_port = start_program(tmp_path, display, switches)
    screen = x_display.Display(display)
    control = vj.Control(ready["control"])
    api = None
    try:
        vj.wait_for(lambda: port_open(api_port), timeout=30, what="the remote API")
        api = vj.API(api_port)
        vj.wait_for(lambda: shown_window(display, " Runtime Data Info"), timeout=30,
                    what="the runtime data window shown by its desktop-file element")
        window = shown_window(display, " Runtime Data Info")
        vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE, timeout=30,
                    what="the board connected and idle")
        time.sleep(1.5)
        empty = shot(screen, tmp_path / "runtime-data-empty.png", window)
        assert rows_shown(empty) == 0
        short_status = status_text_right_edge(empty)

        control(cmd="machine", homed=True)
        # The probe meets the surface 5 mm below machine zero; a dwell after each probe keeps every count on screen.
        control(cmd="probe", model={"surface_z": -5})
        program = tmp_path / "probing.ngc"
        body = ["G21 G90 G17", "G0 X0 Y0 Z0"]
        for i in range(PROBES):
            body += [f"G0 X{i * 10}", "G38.3 Z-10 F300", "G0 Z0", "G4 P1.5"]
        body.append("M30")
        program.write_text("\n".join(body) + "\n")
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the job's start")
        vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_RUN, timeout=30, what="the run")

        seen = []
        longest_status = 0
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            screen.raise_window(window)
            rows = screen.grab(*SCREEN)
            seen.append(rows_shown(rows))
            if len(seen) % 4 == 1:
                x_display.save_png(rows, str(tmp_path / f"runtime-data-running-{len(seen):03d}.png"))
            longest_status = max(longest_status, status_text_right_edge(rows))
            if api.ask({"get": "cnc.info"})["state.machine"] == SM_IDLE and seen[-1] == PROBES:
                break
            time.sleep(0.25)
        final = shot(screen, tmp_path / "runtime-data-done.png", window)
        assert rows_shown(final) == PROBES, f"rows seen: {seen} (see {tmp_path})"
        # The rows came one by one with the refresh, never more than the probes.
        assert seen == sorted(seen) and max(seen) == PROBES, seen
        assert any(0 < n < PROBES for n in seen), seen
        # The status line: the count alone without the switch; with it, what the exchange waits for after the count
        # ("Idle" before and after the job, the probe and its line while the probe moves: far longer).
        if waiting:
            assert longest_status > short_status + 100, (longest_status, short_status)
        else:
            assert longest_status <= short_status + 10, (longest_status, short_status)
        assert abs(status_text_right_edge(final) - short_status) <= 10
        api.close()
        api = None
        cnc.send_signal(signal.SIGINT)
        assert cnc.wait(timeout=30) == 0
    finally:
        if api:
            api.close()
        control.close()
        screen.close()
        if cnc.poll() is None:
            cnc.kill()
            cnc.wait()
        emu.terminate()
        emu.wait(timeout=10)
    # The window's element is written back with the place it had.
    info = ET.parse(machine / "velmoracnc1.xml").getroot().find("runtime_data_info/window_info")
    assert info is not None
    assert {k: int(info.get(k)) for k in WINDOW} == WINDOW
    assert info.get("visible") == "true"
    assert info.get("state") == "0"
