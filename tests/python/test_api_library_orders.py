"""The tools library, work-order and tool-path requests of the remote API through the real TCP API of velmoracnc
headless (the main job) against the board emulator.

The machine folder is the example machine with five tools (lengths that show the inch conversion, free parameters
51-60 that must stay unconverted, a description with quotes, a backslash and a tab), a work order with files, notes
and a log, and an archived order whose dates are unset; the work orders' G-code folder is a folder of the test with a
sub-folder, files of several extensions, a neighbour folder "base-x" and a symbolic link leading out.

The golden file tests/python/golden/api_library_orders.txt holds "> request" and "< reply" lines of the replies that
do not depend on the file system; VX_UPDATE_GOLDEN=1 writes it anew (review the difference before committing it).
"""

import base64
import json
import os
import pathlib
import re
import struct

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

GOLDEN = pathlib.Path(__file__).parent / "golden" / "api_library_orders.txt"

PARAMS = [f"tool_param_{n:02d}" for n in (*range(1, 11), *range(51, 61))]


def tool_line(tool_id, slot, diameter, offsets, tool_type, params, description):
    values = dict(zip(PARAMS, params + [0] * (len(PARAMS) - len(params))))
    attributes = " ".join(f'{name}="{value!r}"' for name, value in values.items())
    x, y, z = offsets
    return (
        f'    <tool tool_id="{tool_id}" slot_id="{slot}" diameter="{diameter!r}" offset_x="{x!r}" offset_y="{y!r}" '
        f'offset_z="{z!r}" tool_type="{tool_type}" {attributes} description="{description}"/>\n'
    )


TOOLS = [
    tool_line(1, 1, 6.0, (0.0, 0.0, 35.0), 1, [], "Flat 6"),
    tool_line(2, 0, 25.4, (1.27, -2.54, 50.8), 3, [118.0, 2.0] + [0] * 8 + [1.5, -0.25], "Drill &quot;1in&quot;"),
    tool_line(3, 7, 12.7, (0.0, 0.0, 40.0), 2, [0.5], "Ball \\ end&#9;mill"),
    tool_line(0, 0, 3.0, (0.0, 0.0, 0.0), 0, [], ""),
    tool_line(12, 3, 0.1, (0.0, 0.0, 101.6), 10, [0.0] * 10 + [60.0] * 10, "Waterjet"),
]

# One order of the order list with files, notes and a log; one archived order with its dates unset. Dates are file
# times (100 ns since 1601).
ORDER = """\ufeff<?xml version="1.0" encoding="utf-8"?>
<work_order_root>
  <work_order version="1" order_code="WO-1">
    <data revision_number="7" order_state="2" order_locked="false" order_priority="3" job_order_code="J-1" customer_code="ACME &quot;North&quot;" item_code="Bracket" material_code="Al 6082" use_deadline_datetime="true" creation_datetime="133537608000000000" deadline_datetime="133537608000000001" reception_datetime="133537608000000002" acceptance_datetime="0" begin_datetime="0" end_datetime="0" archived_datetime="0" time_for_setup="600000" time_for_idle="1200000" time_for_work="30000" time_total="1830000">
      <file id="0" file_name="C:\\jobs\\part0.nc" file_state="0" pieces_per_file="2" requested_pieces="100" produced_pieces="10" discarded_pieces="1"/>
      <file id="1" file_name="sub/part1.ngc" file_state="0" pieces_per_file="1" requested_pieces="5" produced_pieces="0" discarded_pieces="0"/>
      <order_notes>first line
second &amp; &lt;last&gt;</order_notes>
      <operator_notes></operator_notes>
    </data>
    <logs>
      <log log_id="1" log_datetime="133537608000000000" log_info_1="" log_info_2=""/>
      <log log_id="3" log_datetime="133537608600000000" log_info_1="C:\\jobs\\part0.nc" log_info_2=""/>
      <log log_id="4" log_datetime="133537609200000000" log_info_1="C:\\jobs\\part0.nc" log_info_2=""/>
    </logs>
  </work_order>
</work_order_root>
"""
ARCHIVED = """\ufeff<?xml version="1.0" encoding="utf-8"?>
<work_order_root>
  <work_order version="1" order_code="WO-9">
    <data revision_number="3" order_state="7" order_locked="true" order_priority="2" job_order_code="" customer_code="" item_code="" material_code="" use_deadline_datetime="false" creation_datetime="0" deadline_datetime="0" reception_datetime="0" acceptance_datetime="0" begin_datetime="0" end_datetime="0" archived_datetime="0" time_for_setup="0" time_for_idle="0" time_for_work="0" time_total="0">
      <file id="0" file_name="" file_state="0" pieces_per_file="1" requested_pieces="1" produced_pieces="0" discarded_pieces="0"/>
      <order_notes></order_notes>
      <operator_notes></operator_notes>
    </data>
    <logs/>
  </work_order>
</work_order_root>
"""


def prepare(run_dir, base):
    machine = vj.prepare_machine(run_dir)
    tools = (machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")
    tools = re.sub(r"    <tool .*/>\n", "".join(TOOLS), tools)
    (machine / "velmoracnc1.ctf").write_text(tools, encoding="utf-8-sig")
    desktop = (machine / "velmoracnc1.xml").read_text(encoding="utf-8-sig")
    desktop = desktop.replace('work_order_gcode_files_folder=""', f'work_order_gcode_files_folder="{base}"')
    (machine / "velmoracnc1.xml").write_text(desktop, encoding="utf-8-sig")
    for code, text in (("WO-1", ORDER), ("WO-9", ARCHIVED)):
        folder = machine / "work-orders" / code
        folder.mkdir(parents=True)
        (folder / f"{code}.xml").write_bytes(text.encode())

    (base / "sub" / "deeper").mkdir(parents=True)
    for name in ("a.ngc", "b.NC", "c.txt", "d.nc.bak"):
        (base / "sub" / name).write_text("G0 X1\n")
    (base / "top.nc").write_text("M30\n")
    outside = base.parent / "base-x"
    outside.mkdir()
    (outside / "secret.nc").write_text("M30\n")
    (base / "escape").symlink_to(outside)


@pytest.fixture
def job(tmp_path):
    base = tmp_path / "base"
    prepare(tmp_path / "run", base)
    job = vj.Job(tmp_path / "run", env={"LANG": "C.UTF-8", "LANGUAGE": ""})
    api = job.api()
    yield job, api, base
    api.close()
    job.stop()


READS = [
    {"get": "tools.lib.count"},
    {"get": "tools.lib.info", "index": 1},
    {"get": "tools.lib.infos"},
    {"get": "tools.lib.tool.index.from.id", "id": 12},
    {"get": "tools.lib.tool.index.from.id", "id": 99},
    {"get": "work.order.code.list"},
    {"get": "work.order.code.list", "mode": 1},
    {"get": "work.order.code.list", "mode": 2},
    {"get": "work.order.data", "order.code": "WO-1"},
    {"get": "work.order.data", "order.code": "WO-1", "mode": 1},
    {"get": "work.order.data", "order.code": "WO-9"},
]


def answers(api, requests):
    """Every request in millimetres, then in inches: (request, reply line) pairs."""
    out = []
    for units in (0, 1):
        assert api.ask({"set": "localization", "units.mode": units}) is True
        out += [(request, api.line(request).decode()) for request in requests]
    assert api.ask({"set": "localization", "units.mode": 0}) is True
    return out


def check_golden(pairs):
    text = "".join(f"> {json.dumps(request, separators=(',', ':'))}\n< {line}\n" for request, line in pairs)
    for _, line in pairs:
        json.loads(line)  # every reply is JSON, escaped texts included
    if os.environ.get("VX_UPDATE_GOLDEN") == "1":
        GOLDEN.write_text(text, encoding="utf-8")
    golden = GOLDEN.read_text(encoding="utf-8").splitlines()
    for i, (want, got) in enumerate(zip(golden, text.splitlines())):
        assert got == want, f"{GOLDEN.name} line {i + 1}:\n got  {got}\n want {want}"
    assert len(text.splitlines()) == len(golden)


def test_library_and_order_replies(job):
    _, api, _ = job
    pairs = answers(api, READS)
    replies = [json.loads(line)["res"] for _, line in pairs]
    mm, inch = replies[: len(READS)], replies[len(READS) :]
    drill_mm, drill_inch = mm[1], inch[1]
    # Lengths in inches in inch mode; the free parameters 51-60 as stored.
    assert (drill_mm["diameter"], drill_inch["diameter"]) == (25.4, 1.0)
    assert (drill_mm["offset.z"], drill_inch["offset.z"]) == (50.8, 2.0)
    assert drill_inch["param.1"] == round(118 / 25.4, 4) and drill_inch["param.51"] == 1.5
    assert drill_inch["param.52"] == -0.25 and drill_mm["description"] == 'Drill "1in"'
    assert mm[2]["slot.enabled"] is False and [t["id"] for t in mm[2]["tools"]] == [1, 2, 3, 0, 12]
    assert mm[2]["tools"][2]["description"] == "Ball \\ end\tmill"
    assert (mm[3], mm[4]) == ({"index": 4}, {"index": -1})
    # No order is active: the order list and the archive each hold one order.
    assert mm[5] == [["WO-1", 2, 7], ["WO-9", 7, 3]]
    assert (mm[6], mm[7]) == ([["WO-1", 2, 7]], [["WO-9", 7, 3]])
    order, logged, archived = mm[8], mm[9], mm[10]
    assert order["log.items"] == [] and len(logged["log.items"]) == 3
    assert logged["log.items"][1] == {"log.id": 3, "log.datetime": 133537608600000000,
                                      "log.info.1": "C:\\jobs\\part0.nc", "log.info.2": ""}
    assert len(order["files"]) == 8 and order["files"][7] == {
        "file.name": "", "file.state": 0, "pieces.per.file": 1, "requested.pieces": 1, "produced.pieces": 0,
        "discarded.pieces": 0}
    assert order["order.notes"] == "first line\r\nsecond & <last>" and order["customer.code"] == 'ACME "North"'
    # The order's dates are quoted, an unset one as "0"; the log's are bare numbers.
    assert '"creation.datetime":"133537608000000000"' in pairs[8][1] and archived["creation.datetime"] == "0"
    assert '"log.datetime":133537608000000000,' in pairs[9][1]
    check_golden(pairs)


def test_failing_requests(job):
    _, api, _ = job
    failing = [
        # Headless: no 3D view, so no machine model.
        {"get": "vm.geometry.info", "name": ["Bed"]},
        {"set": "vm.geometry.info", "data": [{"name": "Bed", "x": 1}]},
        {"get": "tools.lib.info"},
        {"get": "tools.lib.info", "index": 5},
        {"get": "tools.lib.info", "index": -1},
        {"get": "tools.lib.info", "index": "one"},
        {"get": "tools.lib.tool.index.from.id"},
        {"get": "work.order.data"},
        {"get": "work.order.data", "order.code": "WO-404"},
    ]
    assert [api.ask(request) for request in failing] == [False] * len(failing)


def listing(api, path=None, file_filter=None):
    request = {"get": "work.order.file.list"}
    if path is not None:
        request["path"] = path
    if file_filter is not None:
        request["file.filter"] = file_filter
    reply = api.ask(request)
    if reply is False:
        return False
    return sorted((entry["type"], entry["name"]) for entry in reply)


def test_file_list_stays_in_the_base_folder(job):
    _, api, base = job
    assert listing(api, "sub", "*.ngc;*.nc") == [(0, "deeper"), (1, "a.ngc"), (1, "b.NC")]
    assert listing(api, "sub") == [(0, "deeper"), (1, "a.ngc"), (1, "b.NC"), (1, "c.txt"), (1, "d.nc.bak")]
    assert listing(api) == [(0, "escape"), (0, "sub"), (1, "top.nc")]
    assert listing(api, "sub/../sub/deeper") == []
    assert listing(api, str(base / "sub"), "*.txt") == [(0, "deeper"), (1, "c.txt")]
    assert listing(api, "missing") == []
    [entry] = [e for e in api.ask({"get": "work.order.file.list", "file.filter": "top.nc"}) if e["type"] == 1]
    assert set(entry) == {"type", "name", "size", "creation.datetime", "last.access.datetime", "last.write.datetime"}
    assert entry["size"] == 4 and entry["last.write.datetime"] > 116444736000000000  # after 1970
    # Outside the base: up, absolute, a neighbour whose name begins like the base, a link leading out.
    for path in ("..", "/etc", "../base-x", "escape", "escape/", "sub/../../base-x", "..\\base-x"):
        assert listing(api, path) is False, path


def test_file_list_without_a_base_folder_is_empty(tmp_path):
    # The sample machine sets no work orders' G-code folder: there are no files to offer, and nothing leads out.
    job = vj.Job(tmp_path / "run")
    try:
        api = job.api()
        assert [listing(api, path) for path in (None, "", "sub", "sub/../deeper")] == [[]] * 4
        for path in ("..", "/etc", "sub/../..", "..\\etc"):
            assert listing(api, path) is False, path
        api.close()
    finally:
        job.stop()


def test_set_tool(job):
    runner, api, _ = job
    tools_file = runner.machine / "velmoracnc1.ctf"
    before = api.ask({"get": "tools.lib.infos"})["tools"]

    assert api.ask({"set": "tools.lib.info", "index": 1, "diameter": 10.5}) is True
    changed = api.ask({"get": "tools.lib.info", "index": 1})
    assert changed == {**before[1], "diameter": 10.5}
    assert 'diameter="10.5"' in tools_file.read_text(encoding="utf-8-sig")

    # Every field of a tool, in millimetres also in inch mode.
    assert api.ask({"set": "localization", "units.mode": 1}) is True
    full = {"id": 40, "slot": 9, "type": 4, "diameter": 25.4, "offset.x": 1, "offset.y": 2, "offset.z": 254,
            "param.1": 2.54, "param.10": 25.4, "param.51": 7, "param.60": -1, "description": "probe \"P\""}
    assert api.ask({"set": "tools.lib.info", "index": 3, **full}) is True
    assert api.ask({"set": "localization", "units.mode": 0}) is True
    assert api.ask({"get": "tools.lib.info", "index": 3}) == {
        **{f"param.{n}": 0.0 for n in (*range(1, 11), *range(51, 61))}, "index": 3, **full,
        "offset.x": 1.0, "offset.y": 2.0, "offset.z": 254.0, "param.51": 7.0, "param.60": -1.0}

    # Refused with nothing changed: an id or slot another tool holds, values out of range (checked whole), an index
    # outside the list.
    library = api.ask({"get": "tools.lib.infos"})
    file_text = tools_file.read_text(encoding="utf-8-sig")
    for request in (
        {"index": 0, "id": 2, "diameter": 1},
        {"index": 0, "slot": 7},
        {"index": 0, "type": 257},
        {"index": 0, "type": 11},
        {"index": 0, "id": 10000},
        {"index": 0, "slot": -1},
        {"index": 5, "diameter": 1},
        {"diameter": 1},
    ):
        assert api.ask({"set": "tools.lib.info", **request}) is False, request
    assert api.ask({"get": "tools.lib.infos"}) == library
    assert tools_file.read_text(encoding="utf-8-sig") == file_text

    # Id 0 and slot 0 may repeat; a tool keeps its own id.
    assert api.ask({"set": "tools.lib.info", "index": 0, "id": 0, "slot": 0}) is True
    assert api.ask({"set": "tools.lib.info", "index": 2, "id": 3, "slot": 7, "diameter": 1}) is True
    ids = [(t["id"], t["slot"]) for t in api.ask({"get": "tools.lib.infos"})["tools"]]
    assert ids == [(0, 0), (2, 0), (3, 7), (40, 9), (12, 3)]


# A program of rapid and feed moves: records of tags 1 (tool), 2 (rapid) and 3 (feed).
PROGRAM = "G21 G90\nG0 X10 Y0 Z5\nG1 Z-1 F300\nG1 X20 Y5\nG0 Z5\nG1 X0 Y0 Z0 F200\nM30\n"


def read_raw(api, request):
    """The reply line and the bytes that follow it."""
    api.sock.sendall(json.dumps(request).encode() + b"\n")
    line = api.file.readline()
    assert line.endswith(b"\r\n"), line
    reply = json.loads(line)["res"]
    return reply, api.file.read(reply["data_size"]) if reply else b""


def parse_records(data):
    """An independent reader of the store: 29-byte little-endian records, tag first."""
    assert len(data) % 29 == 0
    records = []
    for offset in range(0, len(data), 29):
        tag = data[offset]
        if tag == 1:
            (tool,) = struct.unpack_from("<i", data, offset + 1)
            assert data[offset + 5 : offset + 29] == bytes(24)
            records.append((1, tool))
        else:
            assert tag in (2, 3), tag
            x, y, z, color = struct.unpack_from("<dddi", data, offset + 1)
            records.append((tag, x, y, z, color))
    return records


def test_toolpath_data(job):
    _, api, _ = job
    assert api.ask({"get": "toolpath.data"}) is False  # nothing compiled yet
    assert api.ask({"cmd": "program.gcode.set.text", "text": PROGRAM}) is True
    # The available features follow the editor's text within the manager's 50 ms period.
    vj.wait_for(lambda: api.ask({"cmd": "program.analysis"}) is True, what="the analysis to start")
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["toolpath.id"] != "", timeout=30, what="the stored tool path")

    encoded = api.ask({"get": "toolpath.data"})["data"]
    assert api.ask({"get": "toolpath.data", "mode": 0}) == {"data": encoded}
    reply, raw = read_raw(api, {"get": "toolpath.data", "mode": 1})
    assert reply == {"data_size": len(raw)} and base64.b64decode(encoded, validate=True) == raw
    records = parse_records(raw)
    # The path opens with a tool record; rapid and feed moves end where the program sends them.
    assert records[0][0] == 1 and {r[0] for r in records} == {1, 2, 3}
    moves = [r[:4] for r in records if r[0] != 1]
    assert (2, 10.0, 0.0, 5.0) in moves and (3, 20.0, 5.0, -1.0) in moves and moves[-1] == (3, 0.0, 0.0, 0.0)
    # Any other mode fails, and the connection serves the next request as usual.
    assert api.ask({"get": "toolpath.data", "mode": 2}) is False
    assert api.ask({"get": "toolpath.data", "mode": -1}) is False
    assert api.ask({"get": "tools.lib.count"}) == {"count": 5}
