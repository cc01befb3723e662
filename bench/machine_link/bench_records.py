"""get_cnc_info records per second against a raw socket client that sends the same request and runs json.loads on
the reply, same live server: the ratio is the cost of filling the record's 97 attributes."""

import json

import machine_link as ml
from conftest import RawClient, record


def test_cnc_info_record_reference(benchmark, job):
    client = RawClient(job.ready["api"])
    data = b'{"get":"cnc.info"}\n'
    reply = benchmark(lambda: json.loads(client.line(data)))
    assert "units.mode" in reply["res"]
    record("cnc_info_record.reference", benchmark)
    client.close()


def test_cnc_info_record(benchmark, job):
    link = ml.MachineLink()
    assert link.connect("127.0.0.1", job.ready["api"])
    info = benchmark(link.get_cnc_info)
    assert info.has_data
    record("cnc_info_record", benchmark)
    link.close()
