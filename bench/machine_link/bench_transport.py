"""Round trips of {"get":"cnc.info"} per second through the client's transport, against a raw socket client sending
the same bytes to the same live server."""

from conftest import record

REQUEST = '{"get":"cnc.info"}'


def test_cnc_info_round_trip_reference(benchmark, raw_client):
    data = (REQUEST + "\n").encode()
    line = benchmark(raw_client.line, data)
    assert line.startswith(b'{"res":{')
    record("cnc_info_round_trip.reference", benchmark)


def test_cnc_info_round_trip(benchmark, link):
    reply = benchmark(link._MachineLink__send_command, REQUEST)
    assert reply.startswith('{"res":{')
    record("cnc_info_round_trip", benchmark)
