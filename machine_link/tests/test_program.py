"""machine_link's program, log, reset, dialog and simulator commands, the settings, machining, operator request,
program, laser, localization, system and tool-path queries, the CNC-parameter and operator-response setters and the
program positions from the scanning laser: request texts and replies through a socket pair, and the live program."""

import json
import math
import types
from datetime import datetime

import machine_link as ml
import pytest
import velmora_job as vj
from live_job import live_fixture, needs_build
from scripted import Scripted, fetch, golden_replies, key_paths, without

ML = ml.MachineLink
IDLE = golden_replies("idle")

QUERIES = [
    ("get_machine_settings", '{"get":"machine.settings"}'),
    ("get_machining_info", '{"get":"machining.info"}'),
    ("get_operator_request", '{"get":"operator.request"}'),
    ("get_program_info", '{"get":"program.info"}'),
    ("get_programmed_points", '{"get":"programmed.points"}'),
    ("get_scanning_laser_info", '{"get":"scanning.laser.info"}'),
    ("get_system_info", '{"get":"system.info"}'),
    ("get_localization_info", '{"get":"localization.info"}'),
]

MISSING_ONE_KEY = [(getter, sent, path) for getter, sent in QUERIES
                   for path in key_paths(json.loads(IDLE[sent])["res"])]


@pytest.mark.parametrize("getter, sent, path", MISSING_ONE_KEY,
                         ids=[f"{q[0]}-{'.'.join(map(str, q[2]))}" for q in MISSING_ONE_KEY])
def test_a_reply_missing_one_key_gives_a_fresh_record(getter, sent, path):
    record, requests = fetch(getter, (), [without(IDLE[sent], path)])
    assert requests == [sent]
    assert record.has_data is False and record.is_equal(type(record)())


@pytest.mark.parametrize("getter, sent", QUERIES, ids=[q[0] for q in QUERIES])
def test_a_whole_reply_fills_the_record(getter, sent):
    record, _ = fetch(getter, (), [IDLE[sent]])
    res = json.loads(IDLE[sent])["res"]
    assert record.has_data is True and list(record.__dict__) == list(type(record)().__dict__)
    if getter == "get_machine_settings":
        assert record.axis_x_max_vel == res["axis"]["x.max.vel"] and type(record.axis_x_max_vel) is int
        assert record.kinematics_j_z == res["axis"]["kinematics.j.z"]
        assert record.axis_kinematics_model == res["axis"]["kinematics.model"]
    elif getter == "get_machining_info":
        assert record.planned_time == res["tool.path"]["planned.time"] and record.used_tool == []
        assert record.joints_in_feed_length_c == res["joints.in.feed"]["length.c"]
    elif getter == "get_operator_request":
        assert record.data_elements == res["data"]["elements"] and record.data_d10 == res["data"]["d10"]
        assert record.id == res["id"]
    elif getter == "get_localization_info":
        assert [(e.locale_name, e.owner, e.program) for e in record.list] == [
            (e["locale.name"], e["owner"], e["program"]) for e in res["list"]]
        assert all(type(e) is ml.APILocalizationInfo.LocalizationData for e in record.list)
    else:
        for key, value in res.items():
            assert getattr(record, key.replace(".", "_")) == value, key


def test_machining_used_tools_and_operator_nulls():
    reply = json.loads(IDLE['{"get":"machining.info"}'])
    tools = [{"id": 3, "in.fast": 1.5, "in.feed": 20}, {"id": 1, "in.fast": 0.0, "in.feed": 2.5}]
    reply["res"]["tool.path"]["used.tool"] = tools
    record, _ = fetch("get_machining_info", (), [json.dumps(reply)])
    assert [(t.tool_id, t.in_fast, t.in_feed) for t in record.used_tool] == [(3, 1.5, 20), (1, 0.0, 2.5)]
    assert all(type(t) is ml.APIMachiningInfoUsedTool for t in record.used_tool)
    del tools[1]["in.feed"]
    assert fetch("get_machining_info", (), [json.dumps(reply)])[0].has_data is False
    request = json.loads(IDLE['{"get":"operator.request"}'])
    request["res"]["data"]["d03"] = None
    record, _ = fetch("get_operator_request", (), [json.dumps(request)])
    assert record.has_data and record.data_d03 is None


def test_program_info_waits_longer_for_its_first_chunk(monkeypatch):
    seen = []
    monkeypatch.setattr(ml._Transport, "send_command",
                        lambda self, request, first_timeout=5.0, chunk_timeout=2.0: seen.append(first_timeout) or "")
    link = ML()
    link.is_connected = True
    link.get_program_info()
    link.get_system_info()
    assert seen == [50, 5.0]


def test_constructor_tables():
    settings = ml.APIMachineSettings()
    assert len(settings.__dict__) == 39 and settings.axis_c_type == ml.AT_DISABLED and settings.kinematics_h_x == 0.0
    machining = ml.APIMachiningInfo()
    assert len(machining.__dict__) == 60 and machining.planned_time == "00:00:00" and machining.used_tool == []
    assert list(machining.__dict__)[1:6] == ["tool_path_in_fast", "tool_path_in_feed", "total_path", "planned_time",
                                             "used_tool"]
    request = ml.APIOperatorRequest()
    assert (request.type, request.id, request.data_d01, request.external_continue_requested) == (0, "", None, False)
    response = ml.APIOperatorResponse()
    assert "has_data" not in response.__dict__ and response.type == ml.ORPT_STOP == 1
    assert list(response.__dict__)[:3] == ["id", "type", "data_elements"]
    tool = ml.APIToolsLibInfoForGet()
    assert tool.tool_slot is False and tool.tool_slot == 0 and tool.tool_type == ml.TT_GENERIC
    assert len(tool.__dict__) == 29 and tool.tool_param_60 == 0.0 and "has_data" not in tool.__dict__
    assert set(ml.APIToolsLibInfoForSet().__dict__.values()) == {None} and len(ml.APIToolsLibInfoForSet().__dict__) == 29
    assert ml.APIToolsLibToolIndexFromId().index == -1 and ml.APIToolsLibCount().count == 0
    assert ml.APIToolsLibInfo().data.is_equal(ml.APIToolsLibInfoForGet())
    assert ml.APIToolsLibInfo.__doc__ == ml.APIToolsLibInfos.__doc__
    assert ml.APIToolpathData().__dict__ == {"has_data": False, "data": None}
    assert len(ml.APISystemInfo().__dict__) == 17 and ml.APIProgrammedPoints().points == []
    geometry = ml.APIVMGeometryInfo()
    assert (geometry.name, geometry.color, geometry.scale, geometry.visible) == ("", 0, 0.0, False)
    # Records whose initial values are the class's: a new instance carries only what its constructor sets.
    work = ml.APIWorkInfo()
    assert work.__dict__ == {} and (work.active_work_order_file_index, work.planned_time) == (-1, "00:00:00")
    assert ml.APIWorkOrderCodeList().__dict__ == {} and ml.APIWorkOrderCodeListData().__dict__ == {}
    for cls in (ml.APIWorkOrderDataForAdd, ml.APIWorkOrderDataForGet, ml.APIWorkOrderDataForSet):
        record = cls()
        assert list(record.__dict__) == ["files"] and len(record.files) == 8
        assert all(type(f) is cls.FileData for f in record.files) and record.files[0] is not record.files[1]
    assert len({ml.APIWorkOrderDataForAdd.FileData, ml.APIWorkOrderDataForGet.FileData,
                ml.APIWorkOrderDataForSet.FileData, ml.APIWorkOrderFileList.FileData}) == 4
    assert ml.APIWorkOrderFileList().__dict__ == {"files": []}
    assert ml.APIWorkOrderDataForGet().creation_datetime == datetime.min
    assert ml.APIWorkOrderDataForAdd().order_priority is None and ml.APIWorkOrderDataForSet().order_state is None
    assert not ml.APIWorkOrderDataForGet().is_equal(ml.APIWorkOrderDataForAdd())


def test_copy_data_from_request():
    request = ml.APIOperatorRequest()
    request.id, request.data_elements, request.data_d01, request.data_d02 = "R1", 2, 1.5, 4
    response = ml.APIOperatorResponse()
    for other in (None, ml.APIOperatorResponse(), object()):
        assert response.copy_data_from_request(other) is False
    assert response.is_equal(ml.APIOperatorResponse())
    assert response.copy_data_from_request(request) is True
    assert (response.id, response.type, response.data_elements, response.data_d01, response.data_d02,
            response.data_d10) == ("", ml.ORPT_STOP, 2, 1.5, 4, None)


SENT = [
    ("log_add", ("",), '{"cmd":"log.add","text":""}'),
    ("log_add", ("a\r\nb é",), '{"cmd":"log.add","text":"a\\r\\nb \\u00e9"}'),
    ("program_analysis", ("MT",), '{"cmd":"program.analysis","mode":"MT"}'),
    ("program_analysis_abort", (), '{"cmd":"program.analysis.abort"}'),
    ("program_gcode_add_text", ("G0 X1",), '{"cmd":"program.gcode.add.text","text":"G0 X1"}'),
    ("program_gcode_clear", (), '{"cmd":"program.gcode.clear"}'),
    ("program_gcode_set_text", ("G0\nM30",), '{"cmd":"program.gcode.set.text","text":"G0\\nM30"}'),
    ("program_load", ("C:\\p\\a.nc",), '{"cmd":"program.load","name":"C:\\\\p\\\\a.nc"}'),
    ("program_load", (None,), '{"cmd":"program.load","name":null}'),
    ("program_load", (7,), '{"cmd":"program.load","name":7}'),
    ("program_new", (), '{"cmd":"program.new"}'),
    ("program_save", (), '{"cmd":"program.save"}'),
    ("program_save_as", ("/tmp/b.nc",), '{"cmd":"program.save.as","file.name":"/tmp/b.nc"}'),
    ("reset_alarms", (), '{"cmd":"reset.alarms"}'),
    ("reset_alarms_history", (), '{"cmd":"reset.alarms.history"}'),
    ("reset_warnings", (), '{"cmd":"reset.warnings"}'),
    ("reset_warnings_history", (), '{"cmd":"reset.warnings.history"}'),
    ("show_ui_dialog", (1,), '{"cmd": "show.ui.dialog", "uid_id": 1}'),
    ("show_ui_dialog", (12.9,), '{"cmd": "show.ui.dialog", "uid_id": 12}'),
    ("simulator_continue", (), '{"cmd":"simulator.continue"}'),
    ("simulator_pause", (), '{"cmd":"simulator.pause"}'),
    ("simulator_place_and_pause_to_line", (True,), '{"cmd": "simulator.place.and.pause.to.line", "line": 1}'),
    ("simulator_place_and_pause_to_line", (-5,), '{"cmd": "simulator.place.and.pause.to.line", "line": -5}'),
    ("simulator_start", (), '{"cmd":"simulator.start"}'),
    ("simulator_step_backward", (), '{"cmd":"simulator.step.backward"}'),
    ("simulator_step_forward", (), '{"cmd":"simulator.step.forward"}'),
    ("simulator_stop", (), '{"cmd":"simulator.stop"}'),
    ("set_cnc_parameters", (100, [1, 2.5]), '{"set":"cnc.parameters","address":100,"values":[1,2.5]}'),
    ("set_cnc_parameters", (100, None, ["X offset", "Y offset"]),
     '{"set":"cnc.parameters","address":100,"descriptions":["X offset","Y offset"]}'),
    ("set_cnc_parameters", (7.9, [0.00001, 3, 3.0], ['"q" \\', "é\t", "x"]),
     '{"set":"cnc.parameters","address":7,"values":[1e-05,3,3.0],"descriptions":["\\"q\\" \\\\","é\\t","x"]}'),
]

REFUSED = [
    ("show_ui_dialog", ()), ("show_ui_dialog", (0,)), ("show_ui_dialog", (13,)),
    ("set_cnc_parameters", (100,)), ("set_cnc_parameters", (100, [])), ("set_cnc_parameters", (100, None, [])),
    ("set_cnc_parameters", (100, [1], [])), ("set_cnc_parameters", (100, [1, 2], ["a"])),
    ("set_cnc_parameters", (100, [1, "2"])), ("set_cnc_parameters", (100, None, ["a", 1])),
    ("set_cnc_parameters", (100, [True])), ("set_cnc_parameters", (100, [math.nan])),
    ("set_cnc_parameters", (100, [1, math.inf])),
    ("get_toolpath_data", (2,)), ("get_toolpath_data", (-1,)),
]

RAISING = [
    ("show_ui_dialog", ("3",), TypeError), ("log_add", (None,), TypeError), ("program_save_as", (None,), TypeError),
    ("program_load", (b"x",), TypeError), ("program_gcode_set_text", (1,), TypeError),
    ("program_analysis", (None,), TypeError), ("simulator_place_and_pause_to_line", ("1",), TypeError),
    ("set_cnc_parameters", (100, (1, 2)), TypeError), ("set_cnc_parameters", ("100", [1]), TypeError),
    ("set_cnc_parameters", (math.nan, [1]), ValueError), ("get_toolpath_data", ("1",), TypeError),
    ("get_toolpath_data", (None,), TypeError), ("set_program_position_z_with_laser_reference", (0.0, "3"), TypeError),
    ("set_program_position_x_with_laser_reference", (None,), TypeError),
]


@pytest.mark.parametrize("method, args, sent", SENT, ids=[f"{m}{a!r}" for m, a, _ in SENT])
def test_request_texts(method, args, sent):
    server = Scripted(['{"res":true}'])
    assert getattr(server.link, method)(*args) is True
    assert server.finish() == [sent]
    json.loads(sent)


@pytest.mark.parametrize("method, args", REFUSED, ids=[f"{m}{a!r}" for m, a in REFUSED])
def test_refused_arguments_send_nothing(method, args):
    server = Scripted(['{"res":true}'])
    result = getattr(server.link, method)(*args)
    assert result is False or result.has_data is False
    assert server.finish() == []


@pytest.mark.parametrize("method, args, error", RAISING, ids=[f"{m}{a!r}" for m, a, _ in RAISING])
def test_bad_arguments_raise_before_anything_is_sent(method, args, error):
    server = Scripted(['{"res":true}'])
    with pytest.raises(error):
        getattr(server.link, method)(*args)
    assert server.finish() == []


def response(type_=ml.ORPT_CONTINUE, elements=0, **data):
    r = ml.APIOperatorResponse()
    r.id, r.type, r.data_elements = "A1é", type_, elements
    for key, value in data.items():
        setattr(r, f"data_{key}", value)
    return r


@pytest.mark.parametrize(
    "answer, sent",
    [
        (response(elements=0), '{"set":"operator.response","id":"A1\\u00e9","type":0,"data":{"elements":0}}'),
        # A finite int is sent as a number: an answer copied from a request that holds 4 reaches the program as 4.
        (response(elements=4, d01=1.5, d02=4, d03=math.nan, d04=True, d05=7.0),
         '{"set":"operator.response","id":"A1\\u00e9","type":0,"data":{"elements":4,"d01":1.5,"d02":4,"d03":null,'
         '"d04":null}}'),
        (response(ml.ORPT_STOP, 10), '{"set":"operator.response","id":"A1\\u00e9","type":1,"data":{"elements":10,'
         + ",".join(f'"d{n:02d}":null' for n in range(1, 11)) + "}}"),
    ],
)
def test_operator_response_texts(answer, sent):
    server = Scripted(['{"res":true}'])
    assert server.link.set_operator_response(answer) is True
    assert server.finish() == [sent]


def test_operator_responses_refused_unsent():
    bad = [None, ml.APIOperatorRequest(), response(True), response(2), response(elements=11), response(elements=-1),
           response(elements=True)]
    weird_id = response()
    weird_id.id = 5
    bad.append(weird_id)
    server = Scripted(['{"res":true}'])
    for answer in bad:
        assert server.link.set_operator_response(answer) is False
    assert server.link.set_operator_response() is False
    assert server.finish() == []


def laser_reply(x=0.0, y=0.0, z=0.0):
    return json.dumps({"res": {"laser.out.bit": 3, "laser.out.umf": 0, "laser.h.measure": 1.0,
                               "laser.mcs.x.position": x, "laser.mcs.y.position": y, "laser.mcs.z.position": z}})


def test_program_positions_from_the_scanning_laser(monkeypatch):
    server = Scripted([laser_reply(x=2.5), '{"res":true}', laser_reply(y=-1), '{"res":true}', laser_reply(x=1),
                       '{"res":true}'])
    assert server.link.set_program_position_x_with_laser_reference(10) is True
    assert server.link.set_program_position_y_with_laser_reference(1.5) is True
    assert server.link.set_program_position_x_with_laser_reference() is True
    assert server.finish() == ['{"get":"scanning.laser.info"}', '{"set":"program.position", "data":{"x":7.5}}',
                               '{"get":"scanning.laser.info"}', '{"set":"program.position", "data":{"y":2.5}}',
                               '{"get":"scanning.laser.info"}', '{"set":"program.position", "data":{"x":-1.0}}']

    sleeps = []
    monkeypatch.setattr(ml, "time", types.SimpleNamespace(sleep=sleeps.append))
    server = Scripted([laser_reply(z=5), laser_reply(z=1), laser_reply(z=3), '{"res":true}',
                       laser_reply(z=1), laser_reply(z=3), '{"res":true}'])
    assert server.link.set_program_position_z_with_laser_reference(2.0) is True
    assert server.link.set_program_position_z_with_laser_reference(0, 2.9) is True  # two readings: their mean
    requests = server.finish()
    assert requests[3] == '{"set":"program.position", "data":{"z":-5.0}}'
    assert requests[6] == '{"set":"program.position", "data":{"z":-2.0}}'
    assert sleeps == [0.2] * 5

    sleeps.clear()
    server = Scripted([laser_reply(z=5), '{"res":false}'])
    for args in ((0, 0), (0, 11), (math.nan,), (math.inf, 3)):
        assert server.link.set_program_position_z_with_laser_reference(*args) is False
    assert server.link.set_program_position_x_with_laser_reference(-math.inf) is False
    assert server.link.set_program_position_z_with_laser_reference(1, 3) is False  # the second reading fails
    assert server.finish() == ['{"get":"scanning.laser.info"}', '{"get":"scanning.laser.info"}']
    assert sleeps == [0.2]


@pytest.mark.parametrize(
    "mode, replies, sent, data",
    [
        (0, ['{"res":{"data":"AAEC"}}'], ['{"get":"toolpath.data"}'], b"\x00\x01\x02"),
        (False, ['{"res":{"data":"AAEC"}}'], ['{"get":"toolpath.data"}'], b"\x00\x01\x02"),
        (0.5, ['{"res":false}'], ['{"get":"toolpath.data"}'], None),
        (0, ['{"res":{"data":"AAE"}}'], ['{"get":"toolpath.data"}'], None),  # wrong padding
        (1, [b'{"res":{"data_size":3}}\n\x00\x01\x02'], ['{"get":"toolpath.data","mode":1}'], bytearray(b"\x00\x01\x02")),
        (1.9, [b'{"res":{"data_size":0}}\n'], ['{"get":"toolpath.data","mode":1}'], bytearray()),
        (True, [b'{"res":false}\n'], ['{"get":"toolpath.data","mode":1}'], None),
    ],
)
def test_tool_path_data(mode, replies, sent, data):
    server = Scripted(replies)
    record = server.link.get_toolpath_data(mode)
    assert server.finish() == sent
    assert record.has_data is (data is not None) and record.data == data and type(record.data) is type(data)


# ---------------------------------------------------------------------------------------------------------------------
# The live program
# ---------------------------------------------------------------------------------------------------------------------

TWO_TOOLS = """(deux outils: fraise à rainurer, forêt)
G21 G90 G17
T1 M6
G0 X0 Y0 Z5
G1 Z-1 F600
G1 X20 Y0
G1 X20 Y10
T2 M6
G0 X30 Y-5 Z5
G1 Z-2 F300
G1 X40 Y-5
M30"""


def with_second_tool(run_dir):
    tools = vj.machine_folder(run_dir) / "velmoracnc1.ctf"
    text = tools.read_text(encoding="utf-8-sig")
    line = next(line for line in text.splitlines(keepends=True) if "<tool " in line)
    second = line.replace('tool_id="1" slot_id="1"', 'tool_id="2" slot_id="2"').replace('diameter="6"', 'diameter="3"')
    tools.write_text(text.replace(line, line + second), encoding="utf-8-sig")


# This module's job: the sample machine with a second tool.
live = live_fixture("program", with_second_tool)


def analysed(link, text):
    assert link.program_gcode_set_text(text) is True
    vj.wait_for(lambda: link.program_analysis(ml.ANALYSIS_MT), what="the analysis accepted")
    vj.wait_for(lambda: link.get_compile_info().state in (ml.CS_FINISHED, ml.CS_ERROR), timeout=30, what="analysis")
    assert link.get_compile_info().state == ml.CS_FINISHED, link.get_compile_info().message


@needs_build
def test_cnc_parameters_round_trip(live, link):
    assert link.set_cnc_parameters(4000, [1, 2.5], ['say "hi"', "é \\ x"]) is True
    read = link.get_cnc_parameters(4000, 2)
    assert read.values == [1, 2.5] and read.descriptions == ['say "hi"', "é \\ x"]
    for values in ([], [1, 2, 3], [True, 1], [math.nan, 1]):
        assert link.set_cnc_parameters(4000, values or None, [] if not values else ["a", "b"]) is False
    with pytest.raises(TypeError):
        link.set_cnc_parameters(4000, (1, 2))
    assert link.get_cnc_parameters(4000, 2).values == [1, 2.5]


VALUE_PROGRAM = 'M109 P"How many parts?" Q3 D4\n#4010=#5721\nM30'


def wait_request(link):
    vj.wait_for(lambda: link.get_operator_request().type != ml.ORQT_NONE, timeout=30, what="the operator request")
    return link.get_operator_request()


@needs_build
def test_operator_request_answered_with_a_value(live, link):
    assert link.set_cnc_parameters(4010, [0]) is True
    assert link.program_gcode_set_text(VALUE_PROGRAM) is True

    # Stop ends the job without reaching the assignment.
    vj.wait_for(link.cnc_start, timeout=30, what="the start")
    request = wait_request(link)
    assert request.has_data and request.id and request.data_elements >= 1
    stop = ml.APIOperatorResponse()
    stop.id = request.id
    assert link.set_operator_response(stop) is True  # type STOP
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, timeout=30, what="the job stopped")
    vj.wait_for(lambda: link.get_operator_request().type == ml.ORQT_NONE, what="the request withdrawn")

    vj.wait_for(link.cnc_start, timeout=30, what="the second start")
    request = wait_request(link)
    answer = ml.APIOperatorResponse()
    answer.id, answer.type = request.id, ml.ORPT_CONTINUE
    assert answer.copy_data_from_request(request)
    answer.data_d01 = 4  # an int, as a request's whole number decodes
    assert link.set_operator_response(answer) is True
    vj.wait_for(lambda: link.get_cnc_parameters(4010, 1).values == [4], timeout=30, what="the answer in #4010")
    assert link.get_cnc_info().state_machine == ml.SM_IDLE


@needs_build
def test_analysis_program_text_and_machining_info(live, link):
    analysed(link, TWO_TOOLS)
    program = link.get_program_info()
    assert program.has_data and program.code == TWO_TOOLS
    machining = link.get_machining_info()
    reply = json.loads(link._MachineLink__send_command('{"get":"machining.info"}'))["res"]
    assert machining.has_data and [(t.tool_id, t.in_fast, t.in_feed) for t in machining.used_tool] == [
        (t["id"], t["in.fast"], t["in.feed"]) for t in reply["tool.path"]["used.tool"]]
    assert machining.used_tool and machining.used_tool[0].in_feed > 0
    assert (machining.tcp_extents_in_feed_min_x, machining.tcp_extents_in_feed_max_x) == (0.0, 40.0)
    assert (machining.tcp_extents_in_feed_min_y, machining.tcp_extents_in_feed_max_y) == (-5.0, 10.0)
    assert machining.total_path > 0 and machining.used_tool[0].in_feed > 0
    assert link.get_programmed_points().has_data and link.get_system_info().machine_name == "sample"
    localization = link.get_localization_info()
    assert localization.has_data and localization.units_mode == ml.UM_METRIC
    settings = link.get_machine_settings()
    assert settings.has_data and settings.axis_x_type == ml.AT_LINEAR


@needs_build
def test_tool_path_of_the_analysed_program(live, link):
    analysed(link, TWO_TOOLS)
    text, raw = link.get_toolpath_data(0), link.get_toolpath_data(1)
    assert text.has_data and raw.has_data and bytes(raw.data) == text.data
    assert len(text.data) % 29 == 0 and text.data[0] == 1  # a tool change first


@needs_build
def test_program_files_and_the_log(live, link, tmp_path):
    source = tmp_path / "part.nc"
    source.write_text("G0 X1 Y1\nM30\n")
    assert link.program_load(str(source)) is True
    vj.wait_for(lambda: link.get_program_info().code.startswith("G0 X1 Y1"), what="the program loaded")
    target = tmp_path / "copy of part.nc"
    assert link.program_save_as(str(target)) is True
    vj.wait_for(target.exists, what="the program saved under its new name")
    assert link.program_load(str(tmp_path / "missing.nc")) is False

    assert link.log_add("first\r\nsecond é") is True
    vj.wait_for(lambda: "first\\r\\nsecond é" in live.log_text(), what="the log line")
    assert "second é" not in live.log_text().replace("first\\r\\nsecond é", "")  # one line, escaped


@needs_build
def test_dialogs_go_out_in_the_servers_numbering(live, link):
    assert link.show_ui_dialog() is False and link.show_ui_dialog(13) is False
    # The headless test job has no desktop: the server answers false, after reading the ids as its dialogs.
    assert link.show_ui_dialog(ml.UID_ID_MACROS_MANAGEMENT) is False
    assert link.show_ui_dialog(ml.UID_ID_CHANGE_BOARD_IP) is False
    logged = [line for line in live.logged_requests('"uid_id": 8') if "show.ui.dialog" in line]
    assert logged == ['{"cmd": "show.ui.dialog", "uid_id": 7}', '{"cmd": "show.ui.dialog", "uid_id": 8}']


@needs_build
def test_simulator_commands_move_the_simulator_fields(live, link):
    analysed(link, TWO_TOOLS)
    vj.wait_for(lambda: link.get_cnc_info().simulator_planned_time_ms > 0, what="the simulation's plan")
    assert link.simulator_start() is True
    vj.wait_for(lambda: link.get_cnc_info().simulator_current_time_ms > 0, what="the simulation running")
    assert link.simulator_pause() is True
    assert link.simulator_stop() is True
    vj.wait_for(lambda: link.get_cnc_info().simulator_current_time_ms == 0, what="the simulation stopped")
    assert link.simulator_step_forward() is True and link.simulator_step_backward() is True
    assert link.simulator_stop() is True


# Last: it moves the work offsets, after which the programs above would leave the working area.
@needs_build
def test_program_positions_from_the_live_laser(live, link, monkeypatch):
    control = live.control
    control(cmd="time", pause=True)
    try:
        laser, joints = link.get_scanning_laser_info(), link.get_axes_info().joint_position
        offset_x = laser.laser_mcs_x_position - joints[0]  # the laser's offset from the tool
        x_joint = int(round((2.5 - offset_x) * 1000))
        control(cmd="machine", joint=[x_joint, 0, 0, 0, 0, 0])
        vj.wait_for(lambda: link.get_scanning_laser_info().laser_mcs_x_position == 2.5, what="the laser at X 2.5")
        assert link.set_program_position_x_with_laser_reference(10) is True
        vj.wait_for(lambda: link.get_axes_info().program_position[0] == 7.5, what="X at 7.5")

        # The laser reads the surface below it: each scripted reading moves the emulator's plane and the head
        # together, so the measure stays inside the laser's range and the reading is the plane's height.
        base = link.get_scanning_laser_info().laser_mcs_z_position
        readings = iter([1.0, 3.0])

        def laser_reads(z):
            control(cmd="scan", model={"kind": "plane", "z": z})
            control(cmd="machine", joint=[x_joint, 0, int(round((z - base) * 1000)), 0, 0, 0])
            vj.wait_for(lambda: link.get_scanning_laser_info().laser_mcs_z_position == z, what=f"laser Z {z}")

        def next_reading(seconds):
            # Scripts the laser's next Z reading while the client waits between its samples.
            z = next(readings, None)
            if z is not None:
                laser_reads(z)

        laser_reads(5.0)
        monkeypatch.setattr(ml, "time", types.SimpleNamespace(sleep=next_reading))
        assert link.set_program_position_z_with_laser_reference(2.0) is True
        vj.wait_for(lambda: link.get_axes_info().program_position[2] == -5.0, what="Z at -5.0")
        assert link.set_program_position_z_with_laser_reference(2.0, 0) is False
        assert link.set_program_position_z_with_laser_reference(2.0, 11) is False
    finally:
        control(cmd="time", pause=False)
