"""get_cnc_info records per second against a raw socket client that sends the same request and runs json.loads on
the reply, same live server: the ratio is the cost of filling the record's 97 attributes."""

import json

from conftest import record


def test_cnc_info_record_reference(benchmark, raw_client):
    data = b'{"get":"cnc.info"}\n'
    reply = benchmark(lambda: json.loads(raw_client.line(data)))
    assert "units.mode" in reply["res"]
    record("cnc_info_record.reference", benchmark)


def test_cnc_info_record(benchmark, link):
    info = benchmark(link.get_cnc_info)
    assert info.has_data
    record("cnc_info_record", benchmark)
