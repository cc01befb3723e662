"""Reads per second of cnc_info.state_machine through the gateway, against asyncua's minimal server publishing one
Int32 read by the same client; calls per second of set_override_feed through the gateway, against a trivial Boolean
method of that minimal server, with the same setter through MachineLink alone beside them; and the gateway's own machine-data time (time_2) against twelve raw socket requests
to the same remote API."""

import statistics
import time

from conftest import fixtures, record, record_value
import machine_link as ml
from asyncua import Client, ua

GETS = ["analog.inputs", "analog.outputs", "enabled.commands", "axes.info", "cnc.info", "compile.info",
        "digital.inputs", "digital.outputs", "machine.settings", "scanning.laser.info", "system.info", "work.info"]


def test_read_reference(benchmark, loop, minimal_server):
    c = Client(minimal_server, timeout=10)
    loop.run_until_complete(c.connect())
    node = c.get_node("ns=2;s=value")
    assert benchmark(lambda: loop.run_until_complete(node.read_value())) == 5
    record("read.reference", benchmark)
    loop.run_until_complete(c.disconnect())


def test_read(benchmark, loop, gateway):
    c = fixtures.client(gateway.url)
    loop.run_until_complete(c.connect())
    node = c.get_node("ns=2;s=VelmoraCNC.cnc_info.state_machine")
    value = benchmark(lambda: loop.run_until_complete(node.read_value()))
    assert isinstance(value, int)
    record("read", benchmark)
    loop.run_until_complete(c.disconnect())


def test_call_reference(benchmark, loop, minimal_server):
    c = Client(minimal_server, timeout=10)
    loop.run_until_complete(c.connect())
    argument = ua.Variant(100, ua.VariantType.Int32)

    def call():
        return loop.run_until_complete(c.nodes.objects.call_method(ua.NodeId("ok", 2), argument))
    assert benchmark(call) is True
    record("call.reference", benchmark)
    loop.run_until_complete(c.disconnect())


def test_call(benchmark, loop, gateway):
    c = fixtures.client(gateway.url)
    loop.run_until_complete(c.connect())
    commands = loop.run_until_complete(c.nodes.objects.get_child(["2:NC", "2:machine", "2:commands"]))
    method = ua.NodeId("VelmoraCNC.set_override_feed", 2)
    argument = ua.Variant(100, ua.VariantType.Int32)

    def call():
        return loop.run_until_complete(commands.call_method(method, argument))
    assert isinstance(benchmark(call), bool)
    record("call", benchmark)
    loop.run_until_complete(c.disconnect())


def test_call_machine_link(benchmark, job):
    """The same setter through MachineLink alone: the share of a gateway call spent in the remote API."""
    link = ml.MachineLink()
    assert link.connect("127.0.0.1", job.ready["api"])
    assert isinstance(benchmark(lambda: link.set_override_feed(100)), bool)
    record("call.machine_link", benchmark)
    link.close()


def test_machine_data_time_reference(benchmark, job):
    from bench_raw import RawClient
    client = RawClient(job.ready["api"])
    requests = [(f'{{"get":"{g}"}}\n').encode() for g in GETS]

    def twelve():
        for request in requests:
            client.line(request)

    benchmark(twelve)
    record("machine_data_time.reference", benchmark)
    client.close()


def test_machine_data_time(loop, gateway):
    """The gateway's own time_2 (the twelve reads and writes of a cycle), sampled once per cycle."""
    c = fixtures.client(gateway.url)
    loop.run_until_complete(c.connect())
    node = c.get_node("ns=2;s=VelmoraCNC.time_2")
    samples = []
    last = None
    deadline = time.monotonic() + 15
    while len(samples) < 60 and time.monotonic() < deadline:
        value = loop.run_until_complete(node.read_value())
        if value and value != last:
            samples.append(value)
            last = value
        time.sleep(0.05)
    loop.run_until_complete(c.disconnect())
    assert len(samples) >= 10
    record_value("machine_data_time", statistics.median(samples))
    print(f"time_2 median {statistics.median(samples) * 1000:.2f} ms over {len(samples)} cycles")
