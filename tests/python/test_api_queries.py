"""Golden replies of the remote API's queries, byte for byte, through the real TCP API of velmoracnc headless (the main
job) against the board emulator, in millimetres and in inches, for three states of the machine: disconnected; idle
with scripted positions, offsets, overrides, tool, spindle, I/O, alarms and warnings; a running job. And the identity
of "system.info" while a connection is being made: cleared, the API version alone; and "work.info" while a work order
that the API added and stepped to the active state is active.

The machine folder is the example machine with a rotary A axis, tool slots, laser offsets, kinematics parameters,
G-code parameters (tool in the spindle, work coordinate systems, user parameters with descriptions), a tool whose
description holds quotes, a backslash and a tab, and a language catalogue whose header does too. Every reply must be
JSON that Python's json reads.

The golden files are tests/python/golden/api_queries_<state>.txt: "> request" and "< reply" lines. The two values that
cannot repeat are replaced before the comparison: the identifier of the cleared operator request (a new GUID per
start) and, while the job runs, its worked time (wall clock). VX_UPDATE_GOLDEN=1 writes the files anew (review the
difference before committing it).
"""

import json
import os
import pathlib
import re
import struct
import time

import threading

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

GOLDEN = pathlib.Path(__file__).parent / "golden"

QUERIES = [
    {"get": "cnc.info"},
    {"get": "axes.info"},
    {"get": "enabled.commands"},
    {"get": "operator.request"},
    {"get": "program.info"},
    {"get": "compile.info"},
    {"get": "machining.info"},
    {"get": "work.info"},
    {"get": "machine.settings"},
    {"get": "cnc.parameters", "address": 100, "elements": 5},
    {"get": "cnc.parameters", "address": 4998, "elements": 2},
    {"get": "coordinate.systems.info"},
    {"get": "programmed.points"},
    {"get": "scanning.laser.info"},
    {"get": "system.info"},
    {"get": "localization.info"},
    {"get": "analog.inputs"},
    {"get": "analog.outputs"},
    {"get": "digital.inputs"},
    {"get": "digital.outputs"},
    {"get": "alarms.current.list"},
    {"get": "alarms.history.list"},
    {"get": "warnings.current.list"},
    {"get": "warnings.history.list"},
]

# Texts that a JSON writer must escape.
AWKWARD = 'say "hi" \\ tab\there'

PARAMETERS = {
    5108: 49,  # tool length compensation cancelled: no tool offsets while disconnected
    5134: 3, 5135: 7,  # tool and slot in the spindle
    5401: 1.25, 5402: -2.5, 5403: 40,  # tool offsets
    5410: 6.35, 5411: 2, 5412: 0.5, 5413: 1.5, 5414: 2.5,  # diameter, type, parameters 1-3
    5220: 2,
    5221: 10, 5222: 20, 5223: -30, 5224: 45, 5225: 0, 5226: 0,  # G54
    5241: 25.4, 5242: -12.7, 5243: 0.001, 5244: 90, 5245: 0, 5246: 0,  # G55
    5381: -1, 5382: 1, 5383: 1e-6, 5384: -359.999999, 5385: 0, 5386: 0,  # G59.3
}
USER_PARAMETERS = {  # number: (value, description)
    100: (1.5, AWKWARD),
    101: (-1e20, "large"),
    103: (1e-7, "small"),
    4999: (123456789.25, "last of its block"),
}
# Every board setting that a reply shows is set here, so that the goldens do not follow changes of the example
# machine: a rotary A axis (kinematics model 1), tool slots, laser offsets, override ranges.
SETTINGS = {
    "MachineType": 0,
    "KinematicsModel": 1,
    "ToolChangeType": 1,
    "EnableSlotID": 1,
    "ScanLaserOffsetX": 1000,
    "ScanLaserOffsetY": -2000,
    "ScanLaserOffsetZ": 500,
    "ScanLaserMeasureCenter": 100000,
}
for _axis, _type, _low, _high in (
    ("X", 1, -10000, 300000),
    ("Y", 1, -10000, 300000),
    ("Z", 1, -100000, 10000),
    ("A", 2, -3600000, 3600000),
    ("B", 0, -3600000, 3600000),
    ("C", 0, -3600000, 3600000),
):
    SETTINGS.update(
        {
            f"{_axis}AxisType": _type,
            f"{_axis}MaxVelocity": 5000,
            f"{_axis}Acceleration": 500000,
            f"{_axis}MinLimit": _low,
            f"{_axis}MaxLimit": _high,
        }
    )
for _override, _high in (("Jog", 100), ("Spindle", 100), ("Fast", 100), ("Feed", 150), ("XFw", 100), ("XBw", 100),
                         ("PlasmaPower", 100), ("PlasmaVoltage", 100)):
    SETTINGS.update({f"{_override}OverrideMin": 0, f"{_override}OverrideMax": _high})
RTCP = {1: 10.5, 2: -20, 3: 30.25, 6: 100}


def set_xml_values(text, element, key, values):
    for name, value in values.items():
        pattern = rf'(<{element} {key}="{name}" value=")[^"]*(")'
        text, n = re.subn(pattern, rf"\g<1>{value}\g<2>", text)
        assert n == 1, name
    return text


def message_catalogue(header):
    """A little-endian message catalogue holding only its header (all that the language list reads)."""
    header = header.encode()
    head = struct.pack("<7I", 0x950412DE, 0, 1, 28, 36, 0, 44)
    tables = struct.pack("<4I", 0, 44, len(header), 45)
    return head + tables + b"\0" + header + b"\0"


def prepare(run_dir):
    machine = vj.prepare_machine(run_dir)
    settings = (machine / "settings.xml").read_text(encoding="utf-8-sig")
    settings = set_xml_values(settings, "info", "name", SETTINGS)
    settings = set_xml_values(settings, "rtcp_parameter", "id", RTCP)
    (machine / "settings.xml").write_text(settings, encoding="utf-8-sig")

    parameters = (machine / "velmoracnc1.cpf").read_text(encoding="utf-8-sig")
    parameters = set_xml_values(parameters, "parameter", "id", PARAMETERS)
    users = "".join(
        f'    <parameter id="{n}" value="{v!r}" units="0" description="{d.replace(chr(34), "&quot;").replace(chr(9), "&#9;")}"/>\n'
        for n, (v, d) in USER_PARAMETERS.items()
    )
    parameters = parameters.replace("  </ngc_parameters>", users + "  </ngc_parameters>")
    (machine / "velmoracnc1.cpf").write_text(parameters, encoding="utf-8-sig")

    tools = (machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")
    tool = re.search(r"    <tool .*/>\n", tools).group(0)
    tool3 = (
        tool.replace('tool_id="1"', 'tool_id="3"')
        .replace('slot_id="1"', 'slot_id="7"')
        .replace('description=""', 'description="Ball &quot;6&quot; \\ end&#9;mill"')
    )
    (machine / "velmoracnc1.ctf").write_text(tools.replace(tool, tool + tool3), encoding="utf-8-sig")

    catalogue = vj.locale_folder(run_dir) / "it/LC_MESSAGES/default.mo"
    catalogue.parent.mkdir(parents=True)
    catalogue.write_bytes(
        message_catalogue(
            "Project-Id-Version: VelmoraCNC 1.0\nPO-Revision-Date: 2026-01-10 10:00+0100\n"
            'Last-Translator: Mario "Rev" Rossi\nLanguage-Team: Squadra \\ italiana\nLanguage: it\n'
            "Content-Type: text/plain; charset=UTF-8\nX-Generator: test\n"
        )
    )


def script_machine(control, running):
    """Positions, offsets, tool, spindle, overrides, laser, I/O, alarms (while idle) and a warning, with machine time
    stopped so that nothing moves on."""
    control(cmd="time", pause=True)
    control(
        cmd="machine",
        joint=[25400, -1500, -50000, 90000, 0, 0],
        tcp=[25400, -1500, -85000],
        offset=[1000, 2000, -3000, 45000, 0, 0],
        target=[50800, -1500, -50000, 180000, 0, 0],
        target_tcp=[50800, -1500, -85000],
        velocity=[2540, 0, -127, 900, 0, 0],
        dynamic_offset=[10, -20, 30],
        homing_correction=[254, -127, 5, 12345, 0, 0],
        origin_id=2,
        tool_id=3,
        slot_id=7,
        tool_type=2,
        tool_offset=[0, 0, 35000],
        gcode_line=2 if running else 42,
        speed_programmed=12000,
        speed_target=11000,
        speed_actual=10990,
        feed_programmed=1500,
        feed_target=1400,
        feed_reference=1500,
    )
    raw = {  # monitor words by their index (block A from 1, B from 50, C from 99)
        33: 0x0050FFFF,  # fast override -1 (as 16 bits), feed override 80
        34: 0x00460064,  # jog 100, spindle 70
        44: (0x90000000, 0xF0000000),  # spindle clockwise, mist (the homing bits of the word kept)
        45: 0b101,  # AUX outputs 1 and 3
        49: 0x03E801F4,  # spindle load 100.0 %, torque 50.0 %
        64: 0x0003FFFE,  # laser out bit 3, out um/f -2
        65: 12345,  # laser height measure
        68: 0x000AFFFF,  # spindle shaft, status 2, voltage -1 (as 16 bits)
        99: 0x001E000A,  # plasma power 10, voltage 30
        110: 0x00020064,  # lubrication of the axes
        111: 0xFFFE0005,  # lubrication of the spindle: -2 (as 16 bits) cycles
    }
    for index, value in raw.items():
        value, mask = value if isinstance(value, tuple) else (value, 0xFFFFFFFF)
        control(cmd="monitor", index=index, value=value, mask=mask)
    if not running:  # an alarm would end the job
        control(cmd="alarm", op="raise", code=86, info1=1, info2=0, epoch=1767225600)
        control(cmd="alarm", op="raise", code=2, info1=0, info2=0, epoch=1767225601)
    control(cmd="warning", op="raise", code=90, info1=2, info2=3, epoch=1767225660)
    control(cmd="state", state="run" if running else "idle", hold=True)
    control(cmd="set", symbol="I_O.AnalogInputsValue", values=[123, -5, 0.05, 1000])
    control(cmd="set", symbol="I_O.AnalogOutputsValue", index=16, values=[-999.5])
    control(cmd="set", symbol="I_O.DigitalInputsState", values=[1, 0, 1, 1] + [0] * 123 + [1])
    control(cmd="set", symbol="I_O.DigitalOutputsState", index=5, values=[1, 255])


def answers(api, queries=QUERIES):
    """Every query in millimetres, then in inches: (request, reply line) pairs."""
    out = []
    for units in (0, 1):
        assert api.ask({"set": "localization", "units.mode": units}) is True
        for request in queries:
            out.append((request, api.line(request).decode()))
    assert api.ask({"set": "localization", "units.mode": 0}) is True
    return out


def normalized(line, running):
    line = re.sub(r'"id":"\{[0-9A-F-]{36}\}"', '"id":"{GUID}"', line)
    # The motion library's own version follows the library, not the API.
    line = re.sub(r'"core.version":"\d+(\.\d+)+"', '"core.version":"{LIBRARY}"', line)
    if running:
        line = re.sub(r'"worked.time":"\d\d:\d\d:\d\d"', '"worked.time":"hh:mm:ss"', line)
    return line


def check_golden(state, pairs, running=False):
    text = "".join(
        f"> {json.dumps(request, separators=(',', ':'))}\n< {normalized(line, running)}\n" for request, line in pairs
    )
    for _, line in pairs:
        json.loads(line)  # every reply is JSON, escaped texts included
    path = GOLDEN / f"api_queries_{state}.txt"
    if os.environ.get("VX_UPDATE_GOLDEN") == "1":
        path.write_text(text, encoding="utf-8")
    golden = path.read_text(encoding="utf-8").splitlines()
    for i, (want, got) in enumerate(zip(golden, text.splitlines())):
        assert got == want, f"{path.name} line {i + 1}:\n got  {got}\n want {want}"
    assert len(text.splitlines()) == len(golden)


@pytest.fixture
def job(tmp_path):
    prepare(tmp_path / "run")
    job = vj.Job(tmp_path / "run", env={"LANG": "C.UTF-8", "LANGUAGE": ""})
    api = job.api()
    control = job.control()
    # The program text of the headless editor, with the characters a JSON text must escape.
    assert api.ask({"cmd": "program.gcode.set.text", "text": '(say "hi" \\ now)\r\nG0 X1\tY2\x01\nM30'}) is True
    yield api, control
    api.close()
    control.close()
    job.stop()


def wait_for_features(api):
    """Until the available features have settled: the machine manager recomputes them every 50 ms, so a set seen
    unchanged across several of its periods is the one of the current state."""
    seen = []

    def settled():
        seen.append(api.line({"get": "enabled.commands"}))
        if len(seen) < 4 or len(set(seen[-4:])) != 1:
            time.sleep(0.04)
            return False
        return True

    vj.wait_for(settled, what="the available features")


def test_disconnected(job):
    api, _ = job
    wait_for_features(api)
    pairs = answers(api)
    info = json.loads(pairs[0][1])["res"]
    assert info["connection.state"] == 0 and info["state.machine"] == 0
    # The tool from the G-code parameters; #5108 = 49 leaves its offsets at 0, not 1.25, -2.5, 40.
    tool = info["tool"]
    assert (tool["id"], tool["slot"], tool["diameter"], tool["offset.x"], tool["offset.z"]) == (3, 7, 6.35, 0.0, 0.0)
    assert tool["description"] == 'Ball "6" \\ end\tmill'
    assert info["hud.user.message"] == "" and info["controller.settings.crc"] == 0
    io = [line for request, line in pairs if request["get"].endswith(("inputs", "outputs"))]
    assert io == ['{"res":false}'] * len(io)
    check_golden("disconnected", pairs)


def test_a_pause_or_stop_while_disconnected_leaves_the_connection_openable(job):
    api, _ = job
    assert api.ask({"cmd": "cnc.pause"}) is False
    assert api.ask({"cmd": "cnc.stop"}) is False
    assert api.ask({"get": "cnc.info"})["connection.state"] == 0
    assert api.ask({"cmd": "cnc.connection.open"}) is True


def connect(api, control):
    assert api.ask({"cmd": "cnc.connection.open"}) is True
    control(cmd="machine", homed=True)


def wait_for_board(api, line, alarms=2):
    """Until the program shows the scripted board values (the monitor and the alarms manager poll the board)."""

    def shown():
        info = api.ask({"get": "cnc.info"})
        listed = api.ask({"get": "alarms.current.list"})["list"]
        return info["gcode.line"] == line and info["current.warning"]["code"] == 90 and len(listed) == alarms

    vj.wait_for(shown, what="the scripted board values")
    wait_for_features(api)


def test_idle(job):
    api, control = job
    connect(api, control)
    script_machine(control, running=False)
    wait_for_board(api, 42)
    pairs = answers(api)
    mm, inch = pairs[: len(QUERIES)], pairs[len(QUERIES) :]
    axes_mm, axes_inch = json.loads(mm[1][1])["res"], json.loads(inch[1][1])["res"]
    # X 25400 thousandths is 1 inch; A 90000 thousandths of a degree stays 90 degrees.
    assert axes_mm["joint.position"][0] == 25.4 and axes_inch["joint.position"][0] == 1.0
    assert axes_mm["joint.position"][3] == 90.0 and axes_inch["joint.position"][3] == 90.0
    info = json.loads(mm[0][1])["res"]
    assert info["state.machine"] == 5 and info["hud.user.message"] == ""
    assert json.loads(mm[16][1])["res"]["value"][:2] == [12.3, -0.5]
    assert '"value":[12.30,-0.50,' in mm[16][1]
    check_golden("idle", pairs)


def test_running_job(job):
    api, control = job
    connect(api, control)
    control(
        cmd="job",
        op="run",
        commands=[["SET_FEED_RATE", 600], ["STRAIGHT_FEED", 100, 0, 0, 0, 0, 0], ["STRAIGHT_FEED", 0, 0, 0, 0, 0, 0]],
    )
    control(cmd="wait", until="state=run", timeout_ms=5000)
    script_machine(control, running=True)
    wait_for_board(api, 2, alarms=0)
    pairs = answers(api)
    info = json.loads(pairs[0][1])["res"]
    assert info["state.machine"] == 8  # smRun
    check_golden("running", pairs, running=True)


def test_identity_while_connecting(job):
    """The machine manager clears the identity record at every change of the connection state and fills it again from
    the next refresh of the board data. While the connect sequence runs, the main thread serves the API's calls but
    refreshes nothing: the board answers the sequence's board-type question ("IB", asked once the link is up) late,
    within the link's deadline, to keep the sequence running that long."""
    api, control = job
    control(cmd="fault", name="late", commands=["IB"], count=1, ms=2500)
    opener = vj.API(api.sock.getpeername()[1])  # a second connection: it waits in the connect sequence
    opened = []
    connecting = threading.Thread(target=lambda: opened.append(opener.ask({"cmd": "cnc.connection.open"})))
    connecting.start()
    try:
        vj.wait_for(lambda: api.ask({"get": "cnc.info"})["connection.state"] != 0, what="the connection to begin")
        request = {"get": "system.info"}
        pairs = [(request, api.line(request).decode())]
        assert connecting.is_alive(), "the connection ended before the identity was asked"
    finally:
        connecting.join(30)
        opener.close()
    assert opened == [True]
    check_golden("connecting", pairs)
    # Connected, the next refresh reads the identity of the board.
    vj.wait_for(lambda: api.ask({"get": "system.info"})["firmware.version"] != "", what="the board's identity")


def test_work_info_with_active_order(job):
    """An order added over the API and walked through its life cycle (draft, released, ready, active: one step per
    request, as the order's state table allows no shortcut) is the active order that "work.info" names."""
    api, _ = job
    assert api.ask({"cmd": "work.order.add", "order.code": "WO-7", "data": {"customer.code": "ACME"}}) is True
    step = {"set": "work.order.data", "order.code": "WO-7"}
    assert api.ask({**step, "data": {"order.state": 4}}) is False  # draft cannot become active at once
    for state in (2, 3, 4):  # released, ready, active
        assert api.ask({**step, "data": {"order.state": state}}) is True
    pairs = answers(api, [{"get": "work.info"}])
    info = json.loads(pairs[0][1])["res"]
    assert (info["work.mode"], info["active.work.order.code"], info["active.work.order.file.index"]) == (1, "WO-7", -1)
    check_golden("active_order", pairs)


def test_set_requests_take_a_member_of_another_type_as_not_given(job, tmp_path):
    api, _ = job
    # "localization": such a member changes nothing and refuses nothing; a given member is still checked.
    for members, answer in (
        ({"units.mode": "1"}, True),
        ({"locale.name": 5}, True),
        ({"units.mode": "1", "locale.name": "xx"}, False),  # no catalogue for "xx"
        ({"units.mode": 2, "locale.name": 5}, False),
    ):
        assert api.ask({"set": "localization", **members}) is answer, members
        info = api.ask({"get": "localization.info"})
        assert (info["units.mode"], info["locale.name"]) == (0, "C"), members
    # "kinematics" while disconnected: a value that differs is adopted and saved, the others are left alone.
    settings_file = vj.machine_folder(tmp_path / "run") / "settings.xml"
    saved = settings_file.read_bytes()
    before = api.ask({"get": "machine.settings"})["axis"]
    for members in ({"h.x": "99"}, {"h.x": before["kinematics.h.x"]}, {}):
        assert api.ask({"set": "kinematics", **members}) is True, members
        assert api.ask({"get": "machine.settings"})["axis"] == before, members
    assert settings_file.read_bytes() == saved
    assert api.ask({"set": "kinematics", "h.x": 12.25, "j.z": "7"}) is True
    after = api.ask({"get": "machine.settings"})["axis"]
    assert after == dict(before, **{"kinematics.h.x": 12.25})
    assert settings_file.read_bytes() != saved


def test_localization_takes_a_language_only_with_its_catalogue(job):
    api, _ = job
    # Refused whole: the units asked for together with a language that has no catalogue stay as they were.
    assert api.ask({"set": "localization", "units.mode": 1, "locale.name": "xx"}) is False
    info = api.ask({"get": "localization.info"})
    assert (info["units.mode"], info["locale.name"]) == (0, "C")
    # The installed catalogue becomes the program's language; the answers then follow it.
    assert api.ask({"set": "localization", "units.mode": 1, "locale.name": "it"}) is True
    vj.wait_for(lambda: api.ask({"get": "localization.info"})["locale.name"] == "it", what="the language change")
    assert api.ask({"get": "localization.info"})["units.mode"] == 1
    assert api.ask({"set": "localization", "locale.name": "C"}) is False  # no catalogue of its own
    assert api.ask({"get": "localization.info"})["locale.name"] == "it"
