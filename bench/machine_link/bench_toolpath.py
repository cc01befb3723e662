"""get_toolpath_data(1) bytes per second for a 100,000-move program against a raw socket client reading the same
announced bytes from the same server, and mode 0 against mode 1 (the Base64 cost)."""

import json

import machine_link as ml
import pytest
import velmora_job as vj
from conftest import ask, record

MOVES = 100_000


@pytest.fixture(scope="module")
def analysed(job):
    port = job.ready["api"]
    program = "G21 G90 T1 M6\n" + "\n".join(f"G1 X{i % 200}.{i % 7} Y{(i * 3) % 150} F3000" for i in range(MOVES))
    program += "\nM30"
    assert ask(port, {"cmd": "program.gcode.set.text", "text": program}) is True
    vj.wait_for(lambda: ask(port, {"cmd": "program.analysis", "mode": "mt"}) is True, what="the analysis accepted")
    vj.wait_for(lambda: ask(port, {"get": "compile.info"})["state"] == ml.CS_FINISHED, timeout=300,
                what="the analysis")
    assert ask(port, {"get": "toolpath.data", "mode": 1}), "the server answers no tool path"
    return port


def raw_mode_1(client):
    header = json.loads(client.line(b'{"get":"toolpath.data","mode":1}\n'))
    return client.exactly(header["res"]["data_size"])


def test_tool_path_raw_reference(benchmark, analysed, raw_client):
    data = benchmark(raw_mode_1, raw_client)
    assert len(data) % 29 == 0
    record("tool_path_mode_1.reference", benchmark)


def test_tool_path_mode_1(benchmark, analysed, link):
    result = benchmark(link.get_toolpath_data, 1)
    assert result.has_data
    record("tool_path_mode_1", benchmark)
    # Mode 0 is measured against mode 1 as its reference: the ratio is the Base64 cost.
    record("tool_path_mode_0.reference", benchmark)


def test_tool_path_mode_0(benchmark, analysed, link):
    result = benchmark(link.get_toolpath_data, 0)
    assert result.has_data
    record("tool_path_mode_0", benchmark)
