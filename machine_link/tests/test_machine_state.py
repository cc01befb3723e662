"""machine_link's machine-state records and queries, the cached info context, the machine commands and the override,
localization and program-position setters: replies of the real server through a socket pair, and the live program on
the board emulator."""

import json
import math
from datetime import datetime

import machine_link as ml
import pytest
import velmora_job as vj
from live_job import needs_build
from scripted import Scripted, fetch, golden_replies, key_paths, without

ML = ml.MachineLink
IDLE = golden_replies("idle")

# (getter, arguments, request line as sent)
QUERIES = [
    ("get_cnc_info", (), '{"get":"cnc.info"}'),
    ("get_axes_info", (), '{"get":"axes.info"}'),
    ("get_compile_info", (), '{"get":"compile.info"}'),
    ("get_coordinate_systems_info", (), '{"get":"coordinate.systems.info"}'),
    ("get_enabled_commands", (), '{"get":"enabled.commands"}'),
    ("get_analog_inputs", (), '{"get":"analog.inputs"}'),
    ("get_analog_outputs", (), '{"get":"analog.outputs"}'),
    ("get_digital_inputs", (), '{"get":"digital.inputs"}'),
    ("get_digital_outputs", (), '{"get":"digital.outputs"}'),
    ("get_cnc_parameters", (100, 5), '{"get":"cnc.parameters","address":100,"elements":5}'),
    ("get_alarms_current_list", (), '{"get":"alarms.current.list"}'),
    ("get_alarms_history_list", (), '{"get":"alarms.history.list"}'),
    ("get_warnings_current_list", (), '{"get":"warnings.current.list"}'),
    ("get_warnings_history_list", (), '{"get":"warnings.history.list"}'),
]


MISSING_ONE_KEY = [
    (getter, args, request, path)
    for getter, args, request in QUERIES
    for path in key_paths(json.loads(IDLE[request])["res"])
]


@pytest.mark.parametrize("getter, args, sent, path", MISSING_ONE_KEY,
                         ids=[f"{q[0]}-{'.'.join(map(str, q[3]))}" for q in MISSING_ONE_KEY])
def test_a_reply_missing_one_key_gives_a_fresh_record(getter, args, sent, path):
    record, requests = fetch(getter, args, [without(IDLE[sent], path)])
    assert requests == [sent]
    assert record.has_data is False and record.is_equal(type(record)())


@pytest.mark.parametrize("getter, args, sent", QUERIES, ids=[q[0] for q in QUERIES])
def test_a_whole_reply_fills_every_attribute_as_decoded(getter, args, sent):
    record, _ = fetch(getter, args, [IDLE[sent]])
    fresh = type(record)()
    assert record.has_data is True
    assert list(record.__dict__) == list(fresh.__dict__)  # nothing added, nothing removed, table order
    res = json.loads(IDLE[sent])["res"]
    if getter == "get_cnc_info":
        assert record.units_mode == res["units.mode"] and record.override_feed_custom_1_locked is res["override"][
            "feed.custom.1.locked"]
        assert record.current_alarm_info1 == res["current.alarm"]["info1"]
        assert record.current_warning_datetime == ML._MachineLink__d(res["current.warning"]["datetime"])
        assert record.spindle_phase == res["spindle"]["phase"] and record.override_spindle == res["override"]["spindle"]
        assert record.feed_programmed == res["feed"]["programmed"]
        assert record.tool_description == res["tool"]["description"]
    elif getter == "get_axes_info":
        assert record.joint_position == res["joint.position"] and record.homing_done is res["homing.done"]
        assert record.joint_position is not fresh.joint_position
    elif getter == "get_cnc_parameters":
        assert record.values == res["values"] and record.address == 100  # the address asked for
        assert [type(v) for v in record.values] == [type(v) for v in res["values"]]  # no normalising
    elif "list" in getter:
        assert [(e.code, e.info_1, e.info_2, e.text) for e in record.list] == [
            (e["code"], e["info.1"], e["info.2"], e["text"]) for e in res["list"]]
        assert [e.datetime for e in record.list] == [ML._MachineLink__d(e["datetime"]) for e in res["list"]]
    else:
        for key, value in res.items():
            assert getattr(record, key.replace(".", "_")) == value, key


@pytest.mark.parametrize(
    "reply",
    ['{"res":null}', '{"res":false}', "not json", "[]", '{"res":{"value":[1,2]}', "\n"],
)
def test_a_refused_or_unreadable_reply_gives_a_fresh_record(reply):
    for getter, args, _ in QUERIES:
        record, _ = fetch(getter, args, [reply])
        assert record.has_data is False and record.is_equal(type(record)()), getter


def test_record_values_are_stored_as_decoded():
    # Whole numbers stay ints where the constructor has floats; a FILETIME of 0 is the first day of 1601.
    res = json.loads(IDLE['{"get":"cnc.info"}'])
    res["res"]["feed"]["programmed"] = 12
    res["res"]["current.alarm"]["datetime"] = 0
    record, _ = fetch("get_cnc_info", (), [json.dumps(res)])
    assert record.feed_programmed == 12 and type(record.feed_programmed) is int
    assert record.current_alarm_datetime == datetime(1601, 1, 1)
    res["res"]["current.alarm"]["datetime"] = None
    assert fetch("get_cnc_info", (), [json.dumps(res)])[0].has_data is False
    wcs = json.loads(IDLE['{"get":"coordinate.systems.info"}'])
    wcs["res"]["wcs.1"] = [1, 2, 3]
    record, _ = fetch("get_coordinate_systems_info", (), [json.dumps(wcs)])
    assert record.wcs_1 == [1, 2, 3] and all(type(v) is int for v in record.wcs_1)


def test_constructor_defaults():
    info = ml.APICncInfo()
    assert len(info.__dict__) == 98 and info.has_data is False
    assert (info.spindle_direction, info.override_jog_max, info.override_plasma_voltage_max) == (1, 100, 100)
    assert info.current_alarm_datetime == datetime.min and info.planned_time == "00:00:00"
    axes = ml.APIAxesInfo()
    assert axes.joint_position == [0.0] * 6 and axes.dynamic_offset == [0.0] * 3
    assert axes.joint_position is not ml.APIAxesInfo().joint_position
    assert ml.APIDigitalInputs().value == [0] * 128 and ml.APIAnalogInputs().value == [0.0] * 16
    assert len(ml.APIEnabledCommands().__dict__) == 47
    commands = ml.APIEnabledCommands()
    assert [k for k, v in commands.__dict__.items() if v == 0 and v is not False] == [
        "cnc_csfm_aux", "cnc_homing", "cnc_jog_command", "set_program_position"]
    assert ml.APICompileInfo().state == ml.CS_INIT
    localization = ml.APILocalizationInfo()
    assert (localization.units_mode, localization.locale_name, localization.list) == (0, None, [])
    assert ml.APILocalizationInfo.LocalizationData().__dict__ == dict.fromkeys(
        ["locale_name", "description", "owner", "revisor", "version", "date", "program"])
    entry = ml.APIAlarmsWarningsList.AlarmWarningData()
    assert (entry.code, entry.info_1, entry.text, entry.datetime) == (0, 0, "", datetime.min)
    parameters = ml.APICncParameters()
    assert list(parameters.__dict__) == ["has_data", "address", "values", "descriptions"]


# Commands and setters: what goes out, and what is refused unsent.
SENT = [
    ("cnc_continue", (), '{"cmd":"cnc.continue"}'),
    ("cnc_homing", (5,), '{"cmd":"cnc.homing","axes.mask":5}'),
    ("cnc_homing", (63,), '{"cmd":"cnc.homing","axes.mask":63}'),
    ("cnc_homing", (5.7,), '{"cmd":"cnc.homing","axes.mask":5}'),
    ("cnc_jog_command", (0,), '{"cmd":"cnc.jog.command","command":0}'),
    ("cnc_jog_command", (12,), '{"cmd":"cnc.jog.command","command":12}'),
    ("cnc_mdi_command", ('G0 "X" \\ é\n😀',), '{"cmd":"cnc.mdi.command","command":"G0 \\"X\\" \\\\ \\u00e9\\n\\ud83d\\ude00"}'),
    ("cnc_mdi_command", ("",), '{"cmd":"cnc.mdi.command","command":""}'),
    ("cnc_pause", (), '{"cmd":"cnc.pause"}'),
    ("cnc_resume", (0,), '{"cmd":"cnc.resume"}'),
    ("cnc_resume", (-4,), '{"cmd":"cnc.resume"}'),
    ("cnc_resume", (7,), '{"cmd":"cnc.resume", "line":7}'),
    ("cnc_resume_from_line", (3,), '{"cmd":"cnc.resume.from.line", "line":3}'),
    ("cnc_resume_from_point", (2,), '{"cmd":"cnc.resume.from.point", "point":2}'),
    ("cnc_start", (), '{"cmd":"cnc.start"}'),
    ("cnc_start_from_line", (0,), '{"cmd":"cnc.start.from.line", "line":0}'),
    ("cnc_start_from_point", (-1,), '{"cmd":"cnc.start.from.point", "point":-1}'),
    ("cnc_stop", (), '{"cmd":"cnc.stop"}'),
    ("set_override_fast", (120,), '{"set":"override", "name":"fast", "value":120}'),
    ("set_override_feed", (150.7,), '{"set":"override", "name":"feed", "value":150}'),
    ("set_override_feed", (-3.9,), '{"set":"override", "name":"feed", "value":-3}'),
    ("set_override_feed_custom_1", (80,), '{"set":"override", "name":"feed.custom.1", "value":80}'),
    ("set_override_feed_custom_2", (1,), '{"set":"override", "name":"feed.custom.2", "value":1}'),
    ("set_override_jog", (True,), '{"set":"override", "name":"jog", "value":1}'),
    ("set_override_plasma_power", (5,), '{"set":"override", "name":"plasma.power", "value":5}'),
    ("set_override_plasma_voltage", (6,), '{"set":"override", "name":"plasma.voltage", "value":6}'),
    ("set_override_spindle", (100,), '{"set":"override", "name":"spindle", "value":100}'),
    ("set_localization", (1,), '{"set":"localization","units.mode":1}'),
    ("set_localization", (1.9,), '{"set":"localization","units.mode":1}'),
    ("set_localization", (None, " it "), '{"set":"localization","locale.name":"it"}'),
    ("set_localization", (0, "é"), '{"set":"localization","units.mode":0,"locale.name":"\\u00e9"}'),
    ("set_program_position_x", (12,), '{"set":"program.position", "data":{"x":12.0}}'),
    ("set_program_position_x", (0.00001,), '{"set":"program.position", "data":{"x":1e-05}}'),
    ("set_program_position_y", (1e16,), '{"set":"program.position", "data":{"y":1e+16}}'),
    ("set_program_position_z", (-0.0,), '{"set":"program.position", "data":{"z":-0.0}}'),
    ("set_program_position_a", (90,), '{"set":"program.position", "data":{"a":90.0}}'),
    ("set_program_position_b", (True,), '{"set":"program.position", "data":{"b":1.0}}'),
    ("set_program_position_c", (0.25,), '{"set":"program.position", "data":{"c":0.25}}'),
]

REFUSED = [
    ("cnc_homing", (0,)), ("cnc_homing", (-1,)), ("cnc_homing", (64,)),
    ("cnc_jog_command", (13,)), ("cnc_jog_command", (-1,)),
    ("set_localization", ()), ("set_localization", (None, None)), ("set_localization", (2,)),
    ("set_localization", (-1,)), ("set_localization", (1, "  ")), ("set_localization", (None, "")),
    ("set_program_position_x", (math.nan,)), ("set_program_position_y", (math.inf,)),
    ("set_program_position_z", (-math.inf,)),
]

RAISING = [
    ("cnc_homing", ("5",), TypeError), ("cnc_jog_command", (None,), TypeError),
    ("cnc_mdi_command", (None,), TypeError), ("cnc_mdi_command", (5,), TypeError),
    ("cnc_mdi_command", (type("S", (str,), {})("G0"),), TypeError),
    ("cnc_resume", ([1],), TypeError), ("cnc_start_from_line", (math.nan,), ValueError),
    ("set_override_spindle", ("100",), TypeError), ("set_override_fast", (math.nan,), ValueError),
    ("set_override_fast", (math.inf,), OverflowError), ("set_localization", ("1",), TypeError),
    ("set_localization", (None, b"it"), TypeError), ("set_program_position_x", ("1",), TypeError),
    ("set_program_position_x", (None,), TypeError), ("get_cnc_parameters", ("100", 3), TypeError),
    ("get_cnc_parameters", (100,), TypeError), ("cnc_stop", (1,), TypeError),
]


@pytest.mark.parametrize("method, args, sent", SENT, ids=[f"{m}{a!r}" for m, a, _ in SENT])
def test_request_texts(method, args, sent):
    server = Scripted(['{"res":true}'])
    assert getattr(server.link, method)(*args) is True
    assert server.finish() == [sent]
    json.loads(sent)  # every request is JSON


@pytest.mark.parametrize("method, args", REFUSED, ids=[f"{m}{a!r}" for m, a in REFUSED])
def test_refused_arguments_send_nothing(method, args):
    server = Scripted(['{"res":true}'])
    assert getattr(server.link, method)(*args) is False
    assert server.finish() == []


@pytest.mark.parametrize("method, args, error", RAISING, ids=[f"{m}{a!r}" for m, a, _ in RAISING])
def test_bad_arguments_raise_before_anything_is_sent(method, args, error):
    for connected in (True, False):
        server = Scripted(['{"res":true}'], connected=connected)
        with pytest.raises(error):
            getattr(server.link, method)(*args)
        assert server.finish() == []


def test_the_type_error_names_argument_and_types():
    with pytest.raises(TypeError, match=r"^Argument 'address' has incorrect type \(expected int, got str\)$"):
        ML().get_cnc_parameters("100", 3)
    with pytest.raises(TypeError, match=r"expected str, got S\) Subclasses"):
        ML().cnc_mdi_command(type("S", (str,), {})("G0"))


def test_not_connected_nothing_is_sent():
    server = Scripted(['{"res":true}'] * 100, connected=False)
    link = server.link
    for method, args, _ in SENT:
        assert getattr(link, method)(*args) is False, method
    for getter, args, _ in QUERIES:
        record = getattr(link, getter)(*args)
        assert record.has_data is False and record.is_equal(type(record)()), getter
    assert link.cnc_connection_open() is False and link.cnc_change_function_state_mode(0, 1) is False
    context = ml.CncAPIInfoContext(link)
    assert context.update() is False and context.cnc_info.has_data is False
    assert server.finish() == []


def test_replies_other_than_true():
    for reply in ('{"res":false}', '{"res":null}', '{"res":1}', "[]", "{}"):
        server = Scripted([reply])
        assert server.link.cnc_start() is False
        server.finish()
    server = Scripted(['{"res":"TRUE"}'])
    assert server.link.set_override_feed(100) is True
    server.finish()


def test_info_context():
    replies = [IDLE['{"get":"axes.info"}'], "garbage", IDLE['{"get":"compile.info"}'],
               IDLE['{"get":"enabled.commands"}']]
    server = Scripted(replies)
    fresh = ml.CncAPIInfoContext(server.link)
    assert fresh.axes_info is ml.CncAPIInfoContext(None).axes_info and fresh.axes_info.has_data is False
    context = ml.CncAPIInfoContext(api=server.link)
    assert context.update() is True  # true whenever connected, though one query failed
    assert server.finish() == ['{"get":"axes.info"}', '{"get":"cnc.info"}', '{"get":"compile.info"}',
                               '{"get":"enabled.commands"}']
    assert (context.axes_info.has_data, context.cnc_info.has_data, context.compile_info.has_data,
            context.enabled_commands.has_data) == (True, False, True, True)
    assert ml.CncAPIInfoContext.axes_info.has_data is False  # the shared records never change
    assert context.update() is False and context.axes_info.has_data is False


# ---------------------------------------------------------------------------------------------------------------------
# The live program
# ---------------------------------------------------------------------------------------------------------------------


def raw(link, request):
    return json.loads(link._MachineLink__send_command(json.dumps(request)))["res"]


@needs_build
def test_scripted_machine_values_show_in_the_records(live, link):
    control = live.control
    control(cmd="time", pause=True)
    control(cmd="machine", joint=[25400, -1500, -50000, 0, 0, 0], tcp=[25400, -1500, -50000],
            velocity=[2540, 0, -127, 0, 0, 0], gcode_line=42)
    control(cmd="set", symbol="I_O.DigitalInputsState", values=[1, 0, 1])
    control(cmd="set", symbol="I_O.DigitalOutputsState", index=5, values=[1])
    control(cmd="set", symbol="I_O.AnalogInputsValue", values=[123, -5])
    control(cmd="alarm", op="raise", code=86, info1=1, info2=0, epoch=1767225600)
    vj.wait_for(lambda: link.get_cnc_info().current_alarm_code == 86 and link.get_axes_info().machine_position[0]
                == 25.4, what="the scripted values")
    info, axes = link.get_cnc_info(), link.get_axes_info()
    assert info.has_data and axes.has_data
    parameters = link.get_cnc_parameters(4000, 3)
    assert parameters.has_data and parameters.address == 4000 and len(parameters.values) == 3
    assert link.get_cnc_parameters(4000, 0).has_data is False  # refused by the server

    assert info.connection_state == ml.CCS_CONNECTED and info.gcode_line == 42
    assert info.current_alarm_datetime == datetime(2026, 1, 1) and info.current_alarm_info1 == 1
    assert axes.joint_position[:3] == [25.4, -1.5, -50.0] and axes.actual_velocity[0] > 0
    inputs, outputs, analog = link.get_digital_inputs(), link.get_digital_outputs(), link.get_analog_inputs()
    assert inputs.has_data and inputs.value[:3] == [1, 0, 1] and outputs.value[4] == 1
    assert analog.value[:2] == [12.3, -0.5]
    alarms = link.get_alarms_current_list()
    entry = next(e for e in alarms.list if e.code == 86)
    assert alarms.has_data and entry.datetime == datetime(2026, 1, 1) and entry.info_1 == 1
    assert link.get_alarms_history_list().has_data and link.get_warnings_current_list().has_data

    # In inch mode the records hold the reply's values unchanged.
    assert link.set_localization(ml.UM_IMPERIAL) is True
    try:
        axes, reply = link.get_axes_info(), raw(link, {"get": "axes.info"})
        assert axes.joint_position == reply["joint.position"] and axes.joint_position[0] == 1.0
        assert link.get_cnc_info().units_mode == ml.UM_IMPERIAL
    finally:
        assert link.set_localization(ml.UM_METRIC) is True
    control(cmd="alarm", op="clear", code=86)
    control(cmd="time", pause=False)


@needs_build
def test_homing_jog_and_mdi(live, link):
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, what="idle")
    for refused in (0, -1, 64):
        assert link.cnc_homing(refused) is False
    assert link.cnc_homing(ml.X_AXIS_MASK | ml.Z_AXIS_MASK) is True
    vj.wait_for(lambda: link.get_axes_info().homing_done_mask == 5, timeout=30, what="X and Z homed")
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, what="idle after homing")
    vj.wait_for(lambda: link.get_enabled_commands().cnc_jog_command & ml.Y_AXIS_MASK, what="Y may jog")

    assert link.cnc_jog_command(ml.JC_Y_FW) is True
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_JOG, what="jogging")
    assert link.cnc_mdi_command("G0 X1") is False  # no MDI while jogging
    assert link.cnc_jog_command(ml.JC_NONE) is True
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, what="jog stopped")

    text = '(say "hi" \\ é)\nG4 P0.01'
    assert link.cnc_mdi_command(text) is True
    logged = live.logged_requests("cnc.mdi.command")
    mdi = [line for line in logged if "cnc.mdi.command" in line]
    assert mdi[-1] == '{"cmd":"cnc.mdi.command","command":"(say \\"hi\\" \\\\ \\u00e9)\\nG4 P0.01"}'
    assert json.loads(mdi[-1])["command"] == text
    homing = [line for line in logged if "cnc.homing" in line]
    assert homing == ['{"cmd":"cnc.homing","axes.mask":5}']  # 0, -1 and 64 never went out


@needs_build
def test_setters_reach_the_program(live, link):
    assert link.set_override_feed(120) is True
    vj.wait_for(lambda: link.get_cnc_info().override_feed == 120, what="the feed override")  # read back from the board
    assert link.set_override_feed(100) is True
    # Taken once the program allows it: not while a job (such as the last test's MDI) runs.
    vj.wait_for(lambda: link.get_enabled_commands().set_program_position & ml.X_AXIS_MASK, what="X may be set")
    before = link.get_axes_info()
    assert link.set_program_position_x(12) is True
    logged = live.logged_requests("program.position")
    assert '{"set":"program.position", "data":{"x":12.0}}' in logged
    vj.wait_for(lambda: link.get_axes_info().program_position[0] == 12.0, what="the program position")
    assert link.get_axes_info().working_offset[0] == before.machine_position[0] - 12.0
    assert link.get_compile_info().has_data and link.get_coordinate_systems_info().working_wcs >= 1
    commands = link.get_enabled_commands()
    assert commands.has_data and type(commands.cnc_homing) is int
    context = ml.CncAPIInfoContext(link)
    assert context.update() is True and context.cnc_info.has_data and context.enabled_commands.has_data
