"""Round trips of {"get":"cnc.info"} per second through the client's transport, against a raw socket client sending
the same bytes to the same live server."""

import machine_link as ml
from conftest import RawClient, record

REQUEST = '{"get":"cnc.info"}'


def test_cnc_info_round_trip_reference(benchmark, job):
    client = RawClient(job.ready["api"])
    data = (REQUEST + "\n").encode()
    line = benchmark(client.line, data)
    assert line.startswith(b'{"res":{')
    record("cnc_info_round_trip.reference", benchmark)
    client.close()


def test_cnc_info_round_trip(benchmark, job):
    link = ml.MachineLink()
    assert link.connect("127.0.0.1", job.ready["api"])
    reply = benchmark(link._MachineLink__send_command, REQUEST)
    assert reply.startswith('{"res":{')
    record("cnc_info_round_trip", benchmark)
    link.close()
