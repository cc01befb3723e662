"""machine_link's tools-library commands and queries, simulator and work-coordinate setters, work-order commands,
queries and setter, and machine geometry: request texts and replies through a socket pair, and the live program."""

import json
import math
import os
import re
import shutil
import signal
import subprocess
from datetime import datetime, timedelta, timezone

import machine_link as ml
import pytest
import velmora_job as vj
from live_job import live_fixture, needs_build, set_service_values
from scripted import Scripted, fetch

ML = ml.MachineLink
METRIC = '{"res":{"units.mode":0,"locale.name":"C","description":"","list":[]}}'
IMPERIAL = '{"res":{"units.mode":1,"locale.name":"C","description":"","list":[]}}'


def tool(**values):
    info = ml.APIToolsLibInfoForSet()
    for key, value in values.items():
        setattr(info, f"tool_{key}", value)
    return info


# ---------------------------------------------------------------------------------------------------------------------
# Tools library
# ---------------------------------------------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "method, args, replies, sent",
    [
        ("tools_lib_add", (tool(),), ['{"res":true}'], ['{"cmd":"tools.lib.add"}']),
        ("tools_lib_add", (tool(index=5, id=True, description=""),), ['{"res":true}'],
         ['{"cmd":"tools.lib.add","id":true,"description":""}']),
        ("tools_lib_add", (tool(id=12, diameter=6, param_51=1, param_52=1.0, description='a "b" é'),),
         [METRIC, '{"res":true}'],
         ['{"get":"localization.info"}',
          '{"cmd":"tools.lib.add","id":12,"diameter":6,"param.51":1,"param.52":1.0,"description":"a \\"b\\" \\u00e9"}']),
        # In inch mode the lengths go out in millimetres, the parameters 51 to 60 unchanged.
        ("tools_lib_add", (tool(diameter=0.25, offset_z=2, param_1=1.0, param_51=3.0),), [IMPERIAL, '{"res":true}'],
         ['{"get":"localization.info"}',
          '{"cmd":"tools.lib.add","diameter":6.35,"offset.z":50.8,"param.1":25.4,"param.51":3.0}']),
        ("tools_lib_insert", (tool(index=0, slot=3),), ['{"res":true}'], ['{"cmd":"tools.lib.insert","index":0,"slot":3}']),
        ("tools_lib_delete", (2.9,), ['{"res":true}'], ['{"cmd":"tools.lib.delete","index":2}']),
        ("tools_lib_delete", (True,), ['{"res":true}'], ['{"cmd":"tools.lib.delete","index":1}']),
        ("tools_lib_delete", (-1,), ['{"res":true}'], ['{"cmd":"tools.lib.delete","index":-1}']),
        ("tools_lib_clear", (), ['{"res":true}'], ['{"cmd":"tools.lib.clear"}']),
        ("set_tools_lib_info", (tool(index=3, id=12, diameter=6.0, description="End mill"),), [METRIC, '{"res":true}'],
         ['{"get":"localization.info"}',
          '{"set":"tools.lib.info","index":3,"id":12,"diameter":6.0,"description":"End mill"}']),
        ("set_tools_lib_info", (tool(index=1, description="x"),), ['{"res":true}'],
         ['{"set":"tools.lib.info","index":1,"description":"x"}']),
        ("set_simulator_current_time_ms", (1500,), ['{"res":true}'],
         ['{"set": "simulator.current.time.ms", "value": 1500}']),
        ("set_simulator_speed_track", (2.7,), ['{"res":true}'], ['{"set": "simulator.speed.track", "value": 2}']),
        ("set_wcs_info", (2, [10, None, -5.5, None, None, None], True), ['{"res":true}'],
         ['{"set":"wcs.info","wcs":2,"activate":true,"data":{"x":10.0,"z":-5.5}}']),
        ("set_wcs_info", (1, [None] * 6, 1), ['{"res":true}'], ['{"set":"wcs.info","wcs":1,"activate":true,"data":{}}']),
        ("set_wcs_info", (9, [0, 0, 0, 0, 0, 1e-05]), ['{"res":true}'],
         ['{"set":"wcs.info","wcs":9,"data":{"x":0.0,"y":0.0,"z":0.0,"a":0.0,"b":0.0,"c":1e-05}}']),
    ],
)
def test_tool_and_setter_texts(method, args, replies, sent):
    server = Scripted(replies)
    assert getattr(server.link, method)(*args) is True
    assert server.finish() == sent


@pytest.mark.parametrize(
    "method, args",
    [
        ("tools_lib_add", ()), ("tools_lib_add", (None,)), ("tools_lib_add", (ml.APIToolsLibInfoForGet(),)),
        ("tools_lib_add", (tool(diameter="6"),)), ("tools_lib_add", (tool(diameter=math.nan),)),
        ("tools_lib_add", (tool(offset_z=-math.inf),)), ("tools_lib_add", (tool(description=5),)),
        ("tools_lib_add", (tool(id=1.0),)), ("tools_lib_insert", (tool(id=1),)),
        ("tools_lib_insert", (tool(index=1.0),)), ("tools_lib_delete", ()), ("tools_lib_delete", (None,)),
        ("set_tools_lib_info", ()), ("set_tools_lib_info", (tool(id=1),)),
        ("set_tools_lib_info", (tool(index=0, param_60=math.inf),)),
        ("set_wcs_info", (0, [1] * 6)), ("set_wcs_info", (10, [1] * 6)), ("set_wcs_info", (1, [1] * 5)),
        ("set_wcs_info", (1, [1] * 7)), ("set_wcs_info", (1, [None] * 6)), ("set_wcs_info", (1, [True] + [None] * 5)),
        ("set_wcs_info", (1, ["1"] + [None] * 5)), ("set_wcs_info", (1, [math.inf] + [None] * 5)),
        ("set_wcs_info", (1, [None, math.nan] + [None] * 4, True)),
        ("get_tools_lib_info", ()), ("get_tools_lib_tool_index_from_id", ()),
    ],
)
def test_refused_tool_and_setter_arguments_send_nothing(method, args):
    server = Scripted([IMPERIAL, '{"res":true}'])
    result = getattr(server.link, method)(*args)
    assert result is False or result.has_data is False
    assert server.finish() == []


@pytest.mark.parametrize(
    "method, args",
    [
        ("tools_lib_delete", ("2",)), ("tools_lib_delete", (1, 2)), ("tools_lib_add", (tool(), 1)),
        ("get_tools_lib_info", ("1",)), ("get_tools_lib_tool_index_from_id", ([1],)),
        ("set_wcs_info", (1, (0,) * 6)), ("set_wcs_info", (1, None)), ("set_wcs_info", ("1", [0] * 6)),
        ("set_simulator_speed_track", ("2",)), ("set_vm_geometry_info", ((ml.APIVMGeometryInfo(),),)),
        ("get_vm_geometry_info", (("base",),)), ("get_vm_geometry_info", (None,)),
    ],
)
def test_bad_tool_and_setter_arguments_raise(method, args):
    server = Scripted(['{"res":true}'])
    with pytest.raises(TypeError):
        getattr(server.link, method)(*args)
    assert server.finish() == []


ENTRY = {"index": 0, "id": 3, "slot": 7, "type": 2, "diameter": 6.0, "offset.x": 0.0, "offset.y": 0.0,
         "offset.z": 35.0, **{f"param.{n}": 0.0 for n in range(1, 11)}, **{f"param.{n}": 2 for n in range(51, 61)},
         "description": 'Ball "6"'}


def test_tools_library_queries():
    info, sent = fetch("get_tools_lib_info", (2.7,), [json.dumps({"res": ENTRY})])
    assert sent == ['{"get":"tools.lib.info","index":2}'] and info.has_data
    assert (info.data.tool_id, info.data.tool_slot, info.data.tool_offset_z, info.data.tool_param_51,
            info.data.tool_description) == (3, 7, 35.0, 2, 'Ball "6"')
    assert type(info.data.tool_param_51) is int and type(info.data.tool_diameter) is float
    second = dict(ENTRY, index=1, id=4)
    infos, sent = fetch("get_tools_lib_infos", (), [json.dumps({"res": {"slot.enabled": True, "tools": [ENTRY, second]}})])
    assert sent == ['{"get":"tools.lib.infos"}'] and infos.has_data and infos.slot_enabled is True
    assert [t.tool_id for t in infos.data] == [3, 4] and all(type(t) is ml.APIToolsLibInfoForGet for t in infos.data)
    for res in ({"slot.enabled": False}, {"slot.enabled": False, "tools": None}, {"slot.enabled": False, "tools": []}):
        empty, _ = fetch("get_tools_lib_infos", (), [json.dumps({"res": res})])
        assert empty.has_data and empty.data == []
    broken = dict(second)
    del broken["description"]
    bad, _ = fetch("get_tools_lib_infos", (), [json.dumps({"res": {"slot.enabled": True, "tools": [ENTRY, broken]}})])
    assert bad.has_data is False and bad.data == [] and bad.slot_enabled is False
    count, sent = fetch("get_tools_lib_count", (), ['{"res":{"count":0}}'])
    assert sent == ['{"get":"tools.lib.count"}'] and count.has_data and count.count == 0
    index, sent = fetch("get_tools_lib_tool_index_from_id", (True,), ['{"res":{"index":-1}}'])
    assert sent == ['{"get":"tools.lib.tool.index.from.id","id":1}'] and index.has_data and index.index == -1
    assert fetch("get_tools_lib_info", (-1,), ['{"res":false}'])[0].has_data is False


# ---------------------------------------------------------------------------------------------------------------------
# Work orders
# ---------------------------------------------------------------------------------------------------------------------


def order_data(cls, **values):
    data = cls()
    for key, value in values.items():
        setattr(data, key, value)
    return data


ADD, SET = ml.APIWorkOrderDataForAdd, ml.APIWorkOrderDataForSet
EIGHT_EMPTY = '"files": [{}, {}, {}, {}, {}, {}, {}, {}]'
PARIS = timezone(timedelta(hours=2))


@pytest.mark.parametrize(
    "method, args, sent",
    [
        ("work_order_add", ("WO-1",), '{"cmd": "work.order.add", "order.code": "WO-1"}'),
        ("work_order_add", ("WO-1", ADD()), '{"cmd": "work.order.add", "order.code": "WO-1", "data": {' + EIGHT_EMPTY + "}}"),
        ("work_order_add", ("WO-1", order_data(ADD, files=[])), '{"cmd": "work.order.add", "order.code": "WO-1", "data": {}}'),
        ("work_order_add", ('"é', order_data(ADD, order_locked=True, order_priority=4, use_deadline_datetime=False,
                                             deadline_datetime="ignored", files=None)),
         '{"cmd": "work.order.add", "order.code": "\\"\\u00e9", "data": {"order.locked": true, "order.priority": 4, '
         '"use.deadline.datetime": false}}'),
        ("work_order_add", ("A", order_data(ADD, use_deadline_datetime=True, files=None,
                                            deadline_datetime=datetime(2024, 1, 1, 2, tzinfo=PARIS))),
         '{"cmd": "work.order.add", "order.code": "A", "data": {"use.deadline.datetime": true, '
         '"deadline.datetime": 133485408000000000}}'),
        ("work_order_delete", ('a"\\é',), '{"cmd":"work.order.delete","order.code":"a\\"\\\\\\u00e9"}'),
        ("work_order_delete", ("",), '{"cmd":"work.order.delete","order.code":""}'),
        ("set_work_order_data", ("WO-7", None), '{"set": "work.order.data", "order.code": "WO-7"}'),
        ("set_work_order_data", ("WO-7", order_data(SET, order_state=2, order_priority=3, order_notes="rush", files=[])),
         '{"set": "work.order.data", "order.code": "WO-7", "data": {"order.state": 2, "order.priority": 3, '
         '"order.notes": "rush"}}'),
        ("set_work_order_data", ("W", order_data(SET, order_state=True, use_deadline_datetime=False, files=None,
                                                 deadline_datetime=datetime(2024, 1, 1))),
         '{"set": "work.order.data", "order.code": "W", "data": {"order.state": true, "use.deadline.datetime": false, '
         '"deadline.datetime": 133485408000000000}}'),
        ("set_work_order_data", ("W", order_data(SET, use_deadline_datetime=True, files=None)),
         '{"set": "work.order.data", "order.code": "W", "data": {"use.deadline.datetime": true}}'),
        ("set_work_order_data", ("W", order_data(SET, deadline_datetime=datetime(2024, 1, 1), files=None)),
         '{"set": "work.order.data", "order.code": "W", "data": {}}'),
    ],
)
def test_work_order_texts(method, args, sent):
    server = Scripted(['{"res":true}'])
    assert getattr(server.link, method)(*args) is True
    assert server.finish() == [sent]


def test_work_order_file_entries():
    data = ADD()
    data.files[0].file_name = "a.nc"
    data.files[1].pieces_per_file, data.files[1].requested_pieces = 2, 10
    server = Scripted(['{"res":true}'])
    assert server.link.work_order_add("X", data) is True
    sent = json.loads(server.finish()[0])
    assert sent["data"]["files"] == [{"file.name": "a.nc"}, {"pieces.per.file": 2, "requested.pieces": 10}] + [{}] * 6


@pytest.mark.parametrize(
    "method, args",
    [
        ("work_order_add", ("A", order_data(ADD, order_priority=5))),
        ("work_order_add", ("A", order_data(ADD, order_priority=-1))),
        ("work_order_add", ("A", order_data(ADD, order_locked=1))),
        ("work_order_add", ("A", order_data(ADD, item_code=3))),
        ("work_order_add", ("A", order_data(ADD, use_deadline_datetime=True))),
        ("work_order_add", ("A", order_data(ADD, use_deadline_datetime=1))),
        ("work_order_add", ("A", "data")),
        ("work_order_add", ("A", order_data(ADD, files=[ADD.FileData()] * 3))),  # eight file slots or none
        ("work_order_add", ("A", order_data(ADD, files=[object()] * 8))),
        ("set_work_order_data", ("A", order_data(SET, order_state=8))),
        ("set_work_order_data", ("A", order_data(SET, order_state=-1))),
        ("set_work_order_data", ("A", order_data(SET, order_priority=5))),
        ("set_work_order_data", ("A", order_data(SET, order_locked=1))),
        ("set_work_order_data", ("A", order_data(SET, files=[SET.FileData()] * 3))),
        ("set_work_order_data", ("A", order_data(SET, use_deadline_datetime=True,
                                                 deadline_datetime=datetime(2024, 1, 1).date()))),
        ("set_work_order_data", ("A", ADD())),
    ],
)
def test_refused_work_order_data_sends_nothing(method, args):
    server = Scripted(['{"res":true}'])
    assert getattr(server.link, method)(*args) is False
    assert server.finish() == []


def test_work_order_calls_that_raise():
    link = ML()
    for call in (lambda: link.work_order_add(None), lambda: link.work_order_delete(None),
                 lambda: link.set_work_order_data(type("S", (str,), {})("A"), None),
                 lambda: link.get_work_order_data(None), lambda: link.get_work_order_data("A", "1"),
                 lambda: link.get_work_order_file_list(1)):
        with pytest.raises(TypeError):
            call()
    # The mode is checked before the code.
    with pytest.raises(TypeError, match="'mode'"):
        link.get_work_order_data(None, "x")
    # The data setter has no guard: a file value JSON cannot hold raises.
    data = SET()
    data.files[0].pieces_per_file = {1}
    server = Scripted(['{"res":true}'])
    with pytest.raises(TypeError):
        server.link.set_work_order_data("A", data)
    assert server.finish() == []
    # Not connected: the add says no before it looks at the data.
    assert ML().work_order_add("A", "not a record") is False


ORDER = {
    "revision.number": 3, "order.state": 3, "order.locked": 1, "order.code": 'W"1', "order.priority": 4,
    "job.order.code": "J", "customer.code": "C", "item.code": "I", "material.code": "M", "order.notes": "n",
    "files": [{"file.name": f"f{i}.nc", "file.state": 1, "pieces.per.file": i, "requested.pieces": 2 * i,
               "produced.pieces": 0, "discarded.pieces": 1} for i in range(8)],
    "use.deadline.datetime": 0, "creation.datetime": "116444736000000000", "deadline.datetime": 0,
    "reception.datetime": 0, "acceptance.datetime": 0, "begin.datetime": 0, "end.datetime": 0,
    "archived.datetime": 10**20, "time.for.setup": 1, "time.for.idle": 2, "time.for.work": 3, "time.total": 6,
    "operator.notes": 7, "log.items": [{"log.id": 1, "log.datetime": 116444736000000000, "log.info.1": "a",
                                        "log.info.2": "b"}],
}


def test_work_order_queries():
    record, sent = fetch("get_work_order_data", ('W"é', True), [json.dumps({"res": ORDER})])
    assert sent == ['{"get":"work.order.data","order.code":"W\\"\\u00e9","mode":1}']
    assert record.has_data and (record.order_state, record.order_locked, record.use_deadline_datetime) == (
        ml.WO_ST_READY, True, False)
    assert [f.pieces_per_file for f in record.files] == list(range(8)) and record.files[7].file_name == "f7.nc"
    assert record.creation_datetime == datetime(1970, 1, 1) and record.archived_datetime == datetime.min
    assert record.operator_notes == "7" and record.time_total == 6
    assert [(e.log_id, e.log_datetime, e.log_info_2) for e in record.log_items] == [(1, datetime(1970, 1, 1), "b")]
    assert record.log_items is not ml.APIWorkOrderDataForGet.log_items and ml.APIWorkOrderDataForGet.log_items == []
    for mode in (0, 2, False):
        assert fetch("get_work_order_data", ("A", mode), ['{"res":false}'])[1] == ['{"get":"work.order.data","order.code":"A"}']
    short = dict(ORDER, files=ORDER["files"][:7])
    missing, _ = fetch("get_work_order_data", ("A",), [json.dumps({"res": short})])
    assert missing.has_data is False and len(missing.files) == 8 and missing.log_items == []

    codes, sent = fetch("get_work_order_code_list", (), ['{"res":[["A",2,0],["B\\"",7,3]]}'])
    assert sent == ['{"get":"work.order.code.list"}'] and codes.has_data
    assert [(d.order_code, d.order_state, d.revision_number) for d in codes.data] == [("A", 2, 0), ('B"', 7, 3)]
    assert ml.APIWorkOrderCodeList.data == []
    assert fetch("get_work_order_code_list", (), ['{"res":[]}'])[0].data == []

    files, sent = fetch("get_work_order_file_list", ("sub\\dir", "*.ngc;*.nc"), [
        '{"res":[{"type":0,"name":"d","size":0,"creation.datetime":0,"last.access.datetime":0,"last.write.datetime":0},'
        '{"type":1,"name":"a.nc","size":5,"creation.datetime":0,"last.access.datetime":0,'
        '"last.write.datetime":116444736000000000}]}'])
    assert sent == ['{"get":"work.order.file.list","path":"sub\\\\dir","file.filter":"*.ngc;*.nc"}']
    assert [(f.type, f.name, f.size) for f in files.files] == [(0, "d", 0), (1, "a.nc", 5)]
    assert files.files[1].last_write_datetime == datetime(1970, 1, 1)
    assert fetch("get_work_order_file_list", (), ['{"res":[]}'])[1] == ['{"get":"work.order.file.list"}']
    assert fetch("get_work_order_file_list", ("", "*.ngc"), ['{"res":[]}'])[1] == [
        '{"get":"work.order.file.list","file.filter":"*.ngc"}']

    work, sent = fetch("get_work_info", (), ['{"res":{"work.mode":1,"active.work.order.code":"A",'
                                             '"active.work.order.file.index":2,"file.name":"f","planned.time":'
                                             '"01:02:03","worked.time":"00:00:01"}}'])
    assert sent == ['{"get":"work.info"}'] and work.has_data
    assert (work.work_mode, work.active_work_order_file_index, work.planned_time) == (1, 2, "01:02:03")
    assert fetch("get_work_info", (), ['{"res":false}'])[0].__dict__ == {}


# ---------------------------------------------------------------------------------------------------------------------
# Machine geometry
# ---------------------------------------------------------------------------------------------------------------------

PART = {"name": "base", "x": 0, "y": 1.5, "z": 0.0, "color": 255, "scale": 1, "visible": True, "edges.angle": 25,
        "edges.visible": False}


def test_geometry_query():
    parts, sent = fetch("get_vm_geometry_info", (["base", 'sp"é'],), [json.dumps({"res": [PART, dict(PART, name="")]})])
    assert sent == ['{"get":"vm.geometry.info", "name":["base","sp\\"\\u00e9"]}']
    assert [p.has_data for p in parts] == [True, False] and parts[0].color == 255 and type(parts[0].x) is int
    for names, replies in ((["a", 7], []), ([], [])):
        result, sent = fetch("get_vm_geometry_info", (names,), replies)
        assert result is None and sent == []
    assert fetch("get_vm_geometry_info", (["a", "b", "c"],), [json.dumps({"res": [PART, PART]})])[0] is None
    assert fetch("get_vm_geometry_info", (["a"],), ['{"res":false}'])[0] is None
    not_connected = Scripted([], connected=False)
    result = not_connected.link.get_vm_geometry_info(["a"])
    assert len(result) == 1 and result[0].has_data is False and not_connected.finish() == []


def test_geometry_setter_texts():
    table, head = ml.APIVMGeometryInfo(), ml.APIVMGeometryInfo()
    table.name, head.name = 'ta"ble é', "head"
    head.x, head.visible, head.color, head.edges_angle = 12.5, True, 255, 3
    server = Scripted(['{"res":true}'])
    assert server.link.set_vm_geometry_info([table, head]) is True
    assert server.finish() == [
        '{"set":"vm.geometry.info", "data":[{"name":"ta\\"ble é","x":0.0,"y":0.0,"z":0.0,"color":0,"scale":0.0,'
        '"visible":false,"edges.angle":0.0,"edges.visible":false},{"name":"head","x":12.5,"y":0.0,"z":0.0,'
        '"color":255,"scale":0.0,"visible":true,"edges.angle":3,"edges.visible":false}]}']
    nameless, infinite = ml.APIVMGeometryInfo(), ml.APIVMGeometryInfo()
    nameless.name, infinite.z = None, math.inf
    server = Scripted(['{"res":true}'])
    for values in ([], [table, object()], [nameless], [infinite]):
        assert server.link.set_vm_geometry_info(values) is False
    assert server.finish() == []


# ---------------------------------------------------------------------------------------------------------------------
# The live program
# ---------------------------------------------------------------------------------------------------------------------


def with_order_files(run_dir):
    base = run_dir / "order-files"
    (base / "made-for-the-test").mkdir(parents=True)
    (base / "a.nc").write_text("G0 X1\n")
    (base / "b.txt").write_text("not a program\n")
    set_service_values(run_dir, work_order_gcode_files_folder=str(base))


# This module's job: the work orders' G-code folder is one of the test's.
live = live_fixture("orders", with_order_files)


@pytest.fixture(scope="module")
def link(link):
    """The shared client once the tools library is writable."""
    vj.wait_for(lambda: link.get_enabled_commands().tools_lib_write, what="the tools library writable")
    return link


def tools_file(live):
    return (live.job.machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")


def tool_ids(live):
    return [int(i) for i in re.findall(r'<tool tool_id="(\d+)"', tools_file(live))]


@needs_build
def test_tools_library_commands_write_the_tools_file(live, link):
    assert tool_ids(live) == [1]
    assert link.tools_lib_add(tool(id=12, slot=12, diameter=6.0, description='say "hi" é')) is True
    vj.wait_for(lambda: tool_ids(live) == [1, 12], what="tool 12 in the tools file")
    assert re.search(r'tool_id="12"[^>]*diameter="6"', tools_file(live))
    assert "say &quot;hi&quot; é" in tools_file(live)
    assert link.tools_lib_insert(tool(index=0, id=13, slot=13)) is True
    vj.wait_for(lambda: tool_ids(live) == [13, 1, 12], what="tool 13 inserted first")
    for refused in (tool(id=14, diameter="6"), tool(id=14, diameter=math.nan)):
        assert link.tools_lib_add(refused) is False
    assert link.tools_lib_insert(tool(id=14)) is False
    with pytest.raises(TypeError):
        link.tools_lib_delete("2")
    assert link.tools_lib_delete(2.9) is True
    vj.wait_for(lambda: tool_ids(live) == [13, 1], what="the tool at index 2 deleted")
    logged = [line for line in live.logged_requests('"index":2}') if "tools.lib" in line]
    assert not any('"id":14' in line for line in logged)  # the refused ones never went out

    # Inch mode: the lengths given in inches are stored in millimetres.
    assert link.set_localization(ml.UM_IMPERIAL) is True
    try:
        assert link.tools_lib_add(tool(id=20, slot=20, diameter=0.25, offset_z=2, param_51=3)) is True
        vj.wait_for(lambda: 20 in tool_ids(live), what="tool 20")
        entry = re.search(r'<tool tool_id="20"[^>]*>', tools_file(live)).group(0)
        assert 'diameter="6.35"' in entry and 'offset_z="50.8"' in entry and 'tool_param_51="3"' in entry
    finally:
        assert link.set_localization(ml.UM_METRIC) is True
    assert link.tools_lib_clear() is True
    vj.wait_for(lambda: tool_ids(live) == [], what="an empty tools library")


@needs_build
def test_tools_read_back_and_an_inch_round_trip(live, link):
    assert link.tools_lib_add(tool(id=12, slot=12, diameter=6.0, description='say "hi" é')) is True
    infos = link.get_tools_lib_infos()
    assert infos.has_data and (infos.data[-1].tool_id, infos.data[-1].tool_diameter,
                               infos.data[-1].tool_description) == (12, 6.0, 'say "hi" é')
    index = link.get_tools_lib_tool_index_from_id(12)
    assert index.has_data and link.get_tools_lib_info(index.index).data.tool_id == 12
    assert link.get_tools_lib_count().count == len(infos.data)
    # Lengths the server's inch text carries exactly (it writes inches with four decimals).
    assert link.tools_lib_add(tool(id=15, slot=15, diameter=25.4, offset_z=50.8, param_1=12.7, param_51=7,
                                   description="before")) is True
    vj.wait_for(lambda: 15 in tool_ids(live), what="tool 15")
    index = link.get_tools_lib_tool_index_from_id(15).index
    assert link.set_localization(ml.UM_IMPERIAL) is True
    try:
        before = tools_file(live)
        read = link.get_tools_lib_info(index).data
        assert (read.tool_diameter, read.tool_offset_z, read.tool_param_1, read.tool_param_51) == (1.0, 2.0, 0.5, 7)
        write = ml.APIToolsLibInfoForSet()
        write.__dict__.update(read.__dict__)
        write.tool_description = "after"
        assert link.set_tools_lib_info(write) is True
        vj.wait_for(lambda: 'description="after"' in tools_file(live), what="the changed tool")
        assert tools_file(live) == before.replace('description="before"', 'description="after"')
    finally:
        assert link.set_localization(ml.UM_METRIC) is True


@needs_build
def test_work_coordinates(live, link):
    assert link.set_wcs_info(2, [10, None, -5.5, None, None, None], True) is True
    vj.wait_for(lambda: link.get_coordinate_systems_info().working_wcs == 2, what="WCS 2 working")
    systems = link.get_coordinate_systems_info()
    assert systems.wcs_2[0] == 10.0 and systems.wcs_2[2] == -5.5
    for args in ((2, [None] * 6), (2, [True] + [None] * 5), (2, [math.inf] + [None] * 5), (2, [1] * 5)):
        assert link.set_wcs_info(*args) is False
    with pytest.raises(TypeError):
        link.set_wcs_info(2, (0,) * 6)
    logged = [line for line in live.logged_requests('"wcs":2') if "wcs.info" in line]
    assert logged == ['{"set":"wcs.info","wcs":2,"activate":true,"data":{"x":10.0,"z":-5.5}}']
    assert link.set_wcs_info(1, [None] * 6, True) is True


@needs_build
def test_simulator_setters(live, link):
    assert link.program_gcode_set_text("G21 G90\nG0 X0 Y0\nG1 X50 F300\nG1 Y50\nM30") is True
    vj.wait_for(lambda: link.program_analysis(ml.ANALYSIS_MT), what="the analysis accepted")
    vj.wait_for(lambda: link.get_compile_info().state == ml.CS_FINISHED, timeout=30, what="the analysis")
    vj.wait_for(lambda: link.get_cnc_info().simulator_planned_time_ms > 0, what="the simulation's plan")
    planned = link.get_cnc_info().simulator_planned_time_ms
    assert link.simulator_start() is True and link.simulator_pause() is True
    assert link.set_simulator_current_time_ms(planned // 2) is True
    # The simulation moves to the sample at or next to that time.
    vj.wait_for(lambda: abs(link.get_cnc_info().simulator_current_time_ms - planned // 2) <= planned // 10,
                what="the simulation time")
    assert link.set_simulator_speed_track(-50) is True
    vj.wait_for(lambda: link.get_cnc_info().simulator_speed_track == -50, what="the speed track")


@needs_build
def test_work_orders(live, link, tmp_path):
    data = ADD()
    for i, entry in enumerate(data.files):
        entry.file_name, entry.pieces_per_file, entry.requested_pieces = f"part{i}.nc", 1, i + 1
    data.use_deadline_datetime = True
    data.deadline_datetime = datetime(2026, 7, 1, 12, 30, tzinfo=PARIS)  # an aware local time: 10:30 UTC
    data.order_notes = "first"
    assert link.work_order_add("WO-1", data) is True
    assert link.work_order_add("WO-1") is False  # the server knows it now
    logged = [line for line in live.logged_requests('"WO-1"') if "work.order.add" in line]
    assert json.loads(logged[0])["data"]["deadline.datetime"] == ML.datetime_to_filetime(datetime(2026, 7, 1, 10, 30))
    change = SET()
    change.order_state, change.order_priority, change.files = ml.WO_ST_EDIT, ml.WO_PR_HIGH, None
    assert link.set_work_order_data("WO-1", change) is True
    for bad in (dict(order_state=8), dict(order_priority=5), dict(order_locked=1), dict(files=[SET.FileData()] * 3)):
        assert link.set_work_order_data("WO-1", order_data(SET, **bad)) is False
    # A code beyond ASCII travels escaped (a quote is one of the characters the server refuses in a code).
    odd = "WO-2 é"
    assert link.work_order_add(odd) is True and link.work_order_add(odd) is False
    assert link.work_order_delete(odd) is True
    assert link.work_order_delete("WO-1") is True and link.work_order_delete("WO-1") is False


@needs_build
def test_work_orders_read_back(live, link):
    data = ADD()
    for i, entry in enumerate(data.files):
        entry.file_name, entry.pieces_per_file, entry.requested_pieces = f"part{i}.nc", 1, i + 1
    data.use_deadline_datetime, data.deadline_datetime = True, datetime(2026, 7, 1, 12, 30, tzinfo=PARIS)
    assert link.work_order_add("WO-1", data) is True
    order = link.get_work_order_data("WO-1", 1)
    assert order.has_data and order.use_deadline_datetime and order.deadline_datetime == datetime(2026, 7, 1, 10, 30)
    assert [(f.file_name, f.requested_pieces) for f in order.files] == [(f"part{i}.nc", i + 1) for i in range(8)]
    assert order.order_state == ml.WO_ST_DRAFT and order.log_items == []
    assert ("WO-1", ml.WO_ST_DRAFT) in [(d.order_code, d.order_state) for d in link.get_work_order_code_list().data]
    change = SET()
    change.order_state, change.order_priority, change.files = ml.WO_ST_RELEASED, ml.WO_PR_HIGH, None
    assert link.set_work_order_data("WO-1", change) is True
    order = link.get_work_order_data("WO-1")
    assert (order.order_state, order.order_priority) == (ml.WO_ST_RELEASED, ml.WO_PR_HIGH)
    for state in (ml.WO_ST_READY, ml.WO_ST_ACTIVE):  # activation writes the order's log
        assert link.set_work_order_data("WO-1", order_data(SET, order_state=state, files=None)) is True
    logged = link.get_work_order_data("WO-1", 1)
    assert ml.WO_LI_ACTIVATED in [item.log_id for item in logged.log_items]
    assert link.get_work_order_data("WO-1", 0).log_items == []

    odd = "WO-2 é"
    assert link.work_order_add(odd) is True
    assert link.get_work_order_data(odd).order_code == odd
    assert link.work_order_delete(odd) is True
    assert link.get_work_order_data(odd).has_data is False

    listing = link.get_work_order_file_list("", "*.nc")
    assert listing.has_data and sorted((f.type, f.name) for f in listing.files) == [
        (ml.WO_FT_DIRECTORY, "made-for-the-test"), (ml.WO_FT_FILE, "a.nc")]
    assert link.get_work_order_file_list("made-for-the-test").has_data
    assert link.get_work_order_file_list("../x").has_data is False


@needs_build
def test_machine_geometry_on_the_headless_server(live, link):
    # Headless, the server has no scene: it refuses both requests.
    assert link.get_vm_geometry_info(["base"]) is None
    part = ml.APIVMGeometryInfo()
    part.name = "base"
    assert link.set_vm_geometry_info([part]) is False
    assert link.get_vm_geometry_info([]) is None


@pytest.fixture
def windowed_program(tmp_path):
    """velmoracnc with its main window (xcb, on a display server of the test's own) on the example machine, whose vm
    folder holds the gantry sample, serving the remote API: its 3D view holds the machine model."""
    display_server = vj.display_server()
    display = next(display_server)
    machine = tmp_path / "VelmoraCNC-1/machines/sample"
    shutil.copytree(vj.EXAMPLE_MACHINE, machine)
    (port,) = vj.free_ports(1)
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    text, count = re.subn(r'api_server_enabled="false" api_server_listen_port="\d+"',
                          f'api_server_enabled="true" api_server_listen_port="{port}"', text)
    assert count == 1
    desktop.write_text(text, encoding="utf-8")
    for sub in ("runtime", "data"):
        (tmp_path / sub).mkdir(mode=0o700)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(tmp_path / "runtime"),
               XDG_DATA_HOME=str(tmp_path / "data"))
    env.pop("WAYLAND_DISPLAY", None)
    cnc = subprocess.Popen([str(vj.VELMORACNC), f"/user_data_path={tmp_path}", "/machine=sample", "/hide_splash_view"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    link = ML()
    try:
        vj.wait_for(lambda: link.connect("127.0.0.1", port, timeout=1.0), timeout=60, what="the remote API")
        yield link
        link.close()
        cnc.send_signal(signal.SIGINT)
        assert cnc.wait(timeout=30) == 0
    finally:
        if cnc.poll() is None:
            cnc.kill()
            cnc.wait()
        next(display_server, None)


@needs_build
def test_machine_geometry_in_the_windowed_program(windowed_program):
    """A known and an unknown part name (defaults, colour 8421504) and a set read back, against the windowed program
    with the gantry sample in its 3D view."""
    link = windowed_program
    vj.wait_for(lambda: link.get_vm_geometry_info(["Beam"]) is not None, timeout=30, what="the machine model")
    beam, unknown = link.get_vm_geometry_info(["Beam", "no such part"])
    assert (beam.name, beam.scale, beam.visible, beam.edges_angle, beam.edges_visible) == ("Beam", 1.0, True, 25.0, True)
    assert (unknown.name, unknown.color) == ("", 8421504)
    beam.x, beam.visible, beam.scale = 5.5, False, 0.1
    assert link.set_vm_geometry_info([beam]) is True
    (again,) = link.get_vm_geometry_info(["Beam"])
    assert (again.x, again.visible) == (5.5, False)
    assert again.scale == pytest.approx(0.1) and again.scale != 0.1  # held in single precision
