"""Input from a remote-API client that a careful server must not trust, seen through velmoracnc headless on the board
emulator: program bytes that are no text, numbers at the edges of a double that must load again after a restart, and
file names that must not reach anything but G-code files.
"""

import os
import re

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

BAD_CHARACTER_USED = 12  # the compiler's "Bad character used"

# The largest, the smallest normal, the smallest subnormal double and their negatives: each must be stored with the
# digits that read it back.
EDGE_DOUBLES = [1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, -5e-324]


def compile_info(api):
    return api.ask({"get": "compile.info"})


def test_a_control_byte_in_a_program_is_a_compile_error_on_its_line(job, tmp_path):
    api = job.api()
    program = tmp_path / "cut.ngc"
    program.write_bytes(b"G0 X3\nG1 X1\x00Y2 F100\nM30\n")
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    vj.wait_for(lambda: compile_info(api)["code"] != 0, timeout=30, what="the analysis of the loaded program")
    info = compile_info(api)
    assert (info["code"], info["code.line"]) == (BAD_CHARACTER_USED, 2), info
    # The editor keeps every byte of the file.
    assert api.ask({"get": "program.info"})["code"] == "G0 X3\nG1 X1\x00Y2 F100\nM30\n"
    api.close()


def restart(job, run_dir):
    job.stop()
    assert job.proc.returncode == 0
    return vj.Job(run_dir)


def test_edge_doubles_stored_by_the_api_load_again_at_the_next_start(tmp_path):
    run_dir = tmp_path / "run"
    job = vj.Job(run_dir)
    try:
        api = job.api()
        for i, value in enumerate(EDGE_DOUBLES, start=1):
            tool = {"cmd": "tools.lib.add", "id": 100 + i, "slot": 100 + i, "diameter": value, "offset.z": -value}
            # A tool size beyond what the machine can hold is refused; the tiniest doubles are sizes like any other.
            assert api.ask(tool) is (abs(value) < 1), value
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        # A work system that is not the active one, and the kinematics of the board settings.
        assert api.ask({"set": "wcs.info", "wcs": 5, "data": {"x": EDGE_DOUBLES[2], "y": EDGE_DOUBLES[3]}}) is True
        assert api.ask({"set": "kinematics", "h.x": EDGE_DOUBLES[1], "j.y": EDGE_DOUBLES[2]}) is True
        api.close()
        job = restart(job, run_dir)
        tools = (job.machine / "velmoracnc1.ctf").read_text()
        stored = re.findall(r'diameter="([^"]*)"', tools)
        for value in EDGE_DOUBLES:
            assert any(float(s) == value for s in stored) is (abs(value) < 1), (value, stored)
        backup = (job.machine / "backup/velmoracnc1.ctf").read_text()
        assert '"2.2250738585072014E-308"' in backup
    finally:
        job.stop()


def test_program_files_named_over_the_api_are_g_code_files_only(job, tmp_path):
    api = job.api()
    files = tmp_path / "files"
    files.mkdir()
    outside = tmp_path / "outside"
    outside.mkdir()
    (files / "target.ngc").write_text("old")
    os.symlink(files / "target.ngc", files / "link.ngc")
    os.symlink(outside, files / "linked")
    os.mkfifo(files / "fifo.ngc")
    (files / "folder.ngc").mkdir()
    program = files / "part.ngc"
    program.write_text("G0 X1\nM30\n")
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    vj.wait_for(lambda: api.ask({"get": "program.info"})["file.name"] == str(program), what="the loaded program")

    refused = [
        files / "start.sh",
        files / ".profile",
        files / "part.ngc.py",
        files / "link.ngc",  # the link itself would be replaced, or what it points to written
        files / "linked/part.ngc",  # a folder reached through a link
        files / "fifo.ngc",
        files / "folder.ngc",
    ]
    for name in refused:
        assert api.ask({"cmd": "program.save.as", "file.name": str(name)}) is False, name
    written = [files / "copy.NGC", files / "copy.gcode", files / "copy.txt", files / "plain"]
    for name in written:
        assert api.ask({"cmd": "program.save.as", "file.name": str(name)}) is True, name
    vj.wait_for(lambda: (files / "plain.ngc").exists(), what="the queued saves")
    for name in written[:-1]:
        assert name.read_text() == "G0 X1\nM30\n", name
    assert (files / "target.ngc").read_text() == "old"
    assert not list(outside.iterdir())
    assert not (files / "start.sh").exists() and not (files / ".profile").exists()

    # Only regular files are read: a FIFO would block the program's queue for ever, a device never end.
    for name in (files / "fifo.ngc", "/dev/zero"):
        assert api.ask({"cmd": "program.load", "name": str(name)}) is False, name
    # A program that was loaded under another name is not saved back under it.
    notes = files / "notes.conf"
    notes.write_text("G0 X2\nM30\n")
    assert api.ask({"cmd": "program.load", "name": str(notes)}) is True
    vj.wait_for(lambda: api.ask({"get": "program.info"})["file.name"] == str(notes), what="the second program")
    assert api.ask({"cmd": "program.gcode.add.text", "text": "(changed)"}) is True
    assert api.ask({"cmd": "program.save"}) is False
    assert api.ask({"get": "cnc.info"}) is not None  # still serving
    api.close()
    assert notes.read_text() == "G0 X2\nM30\n"


def test_temporary_files_of_a_killed_save_are_removed_at_the_next_start(tmp_path):
    run_dir = tmp_path / "run"
    machine = vj.prepare_machine(run_dir)
    (machine / "backup").mkdir()
    ours = [machine / ".velmoracnc1.ctf.0a1b2c3d.tmp", machine / "backup/.velmoracnc1.cpf.ffffffff.tmp"]
    others = [machine / ".notes.tmp", machine / "keep.0a1b2c3d.tmp", machine / ".x.0A1B2C3D.tmp"]
    for path in ours + others:
        path.write_text("cut")
    job = vj.Job(run_dir)
    job.stop()
    assert [p for p in ours if p.exists()] == []
    assert [p for p in others if p.exists()] == others


def test_tool_fields_that_are_given_but_unreadable_refuse_the_tool(job):
    api = job.api()
    for fields in ({"id": 0.5}, {"id": "1"}, {"id": None}, {"id": 7, "slot": 1.5}, {"id": 7, "diameter": "6"}):
        assert api.ask({"cmd": "tools.lib.add", **fields}) is False, fields
    assert api.ask({"cmd": "tools.lib.add", "id": 7, "diameter": 6}) is True
    api.close()
    # Tool 1 of the sample and tool 7: no tool 0 was added.
    assert re.findall(r'tool_id="(\d+)"', (job.machine / "velmoracnc1.ctf").read_text()) == ["1", "7"]


def test_values_the_machine_cannot_hold_are_refused_and_nothing_is_saved(job):
    api = job.api()
    try:
        tools = (job.machine / "velmoracnc1.ctf").read_bytes()
        largest = EDGE_DOUBLES[0]
        for request in ({"cmd": "tools.lib.add", "id": 8, "diameter": largest},
                        {"cmd": "tools.lib.add", "id": 8, "offset.z": -largest},
                        {"set": "tools.lib.info", "index": 0, "diameter": largest},
                        {"set": "tools.lib.info", "index": 0, "offset.x": 1e6},
                        {"set": "tools.lib.info", "index": 0, "offset.z": 1, "param.1": -largest}):
            assert api.ask(request) is False, request
        assert (job.machine / "velmoracnc1.ctf").read_bytes() == tools
        assert api.ask({"set": "tools.lib.info", "index": 0, "diameter": 214748}) is True
        # A log text is a line, not a store: a long one is refused whole.
        assert api.ask({"cmd": "log.add", "text": "y" * 100000}) is False
        assert api.ask({"cmd": "log.add", "text": "after the long one"}) is True
    finally:
        api.close()
    job.stop()
    log = (job.machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")
    assert "after the long one" in log and "yyyyyyyy" not in log


def stored_parameters(machine):
    """The parameters library file of the machine as number -> value."""
    text = (machine / "velmoracnc1.cpf").read_text(encoding="utf-8-sig")
    return {int(n): float(v) for n, v in re.findall(r'<parameter id="(\d+)" value="([^"]*)"', text)}


# Work offsets over the API beyond what a compile can hand to the board (0.0001 mm words of 32 bits): each request is
# refused whole, "activate" and the other axes given with it included.
REFUSED_WORK_OFFSETS = [
    {"wcs": 2, "data": {"x": EDGE_DOUBLES[0]}},
    {"wcs": 1, "activate": True, "data": {"x": 1, "y": 214748.365}},
    {"wcs": 9, "data": {"c": -1e6}},
]


def test_work_offsets_the_machine_cannot_hold_are_refused_and_nothing_is_saved(job):
    api = job.api()
    try:
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        parameters = (job.machine / "velmoracnc1.cpf").read_bytes()
        for data in REFUSED_WORK_OFFSETS:
            assert api.ask({"set": "wcs.info", **data}) is False, data
        assert (job.machine / "velmoracnc1.cpf").read_bytes() == parameters
        assert api.ask({"set": "wcs.info", "wcs": 3, "data": {"x": 214748.364}}) is True
    finally:
        api.close()
    job.stop()
    stored = stored_parameters(job.machine)
    # G55 X, G54 X and Y, the active system, G59.3 C; G56 X as set.
    assert [stored[n] for n in (5241, 5221, 5222, 5220, 5386)] == [0, 0, 0, 1, 0]
    assert stored[5261] == 214748.364
    output = "".join(job.output)
    assert "wcs.info refused: work offset 214748.36499999999 of axis 2 in system 1 (with the G92 offset 0) is beyond " \
           "what the machine can hold, +-214748.3647 mm" in output, output


def test_a_stored_value_the_machine_cannot_hold_loads_as_it_stands_and_is_reported(tmp_path):
    run_dir = tmp_path / "run"
    machine = vj.prepare_machine(run_dir)
    tools = machine / "velmoracnc1.ctf"
    tools.write_text(tools.read_text(encoding="utf-8-sig").replace('diameter="6"', 'diameter="1.7976931348623157E308"'),
                     encoding="utf-8")
    parameters = machine / "velmoracnc1.cpf"
    text = parameters.read_text(encoding="utf-8-sig")
    assert '<parameter id="5242" value="0"/>' in text
    parameters.write_text(text.replace('<parameter id="5242" value="0"/>', '<parameter id="5242" value="-1E300"/>'),
                          encoding="utf-8")
    job = vj.Job(run_dir)
    try:
        api = job.api()
        assert api.ask({"get": "tools.lib.info", "index": 0})["diameter"] == EDGE_DOUBLES[0]
        # The tool can be changed in its other fields; a new value beyond is refused as always.
        assert api.ask({"set": "tools.lib.info", "index": 0, "description": "kept"}) is True
        assert api.ask({"set": "tools.lib.info", "index": 0, "offset.z": 1e6}) is False
        api.close()
        job.stop()
        assert 'diameter="1.7976931348623157E308"' in tools.read_text(encoding="utf-8-sig")
        assert stored_parameters(machine)[5242] == -1e300
        log = (machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")
        for value in ("tool 1: diameter = 1.7976931348623157e+308",
                      "parameter 5242 (Coordinate system 2 Y) = -1.0000000000000001e+300"):
            assert f"holds a value the machine cannot hold (+-214748.3647 mm): {value}; a compile that hands it to " \
                   "the board fails until it is set again" in log, log
    finally:
        job.stop()

