"""Reads per second of a logged-in client of the gateway while hostile clients run in another process (1000 idle
connections that never open a session, each made again when the server closes it, and 40 loops of log-ins with wrong
passwords, from two other addresses), against the same client alone, in the same run: windows of each in turn, the
median rate of each compared."""

import statistics
import time

from conftest import fixtures, record_value
from plant_gateway_helpers import add_user

WINDOW = 3.0
ROUNDS = 3


def reads_per_second(loop, node):
    count, end = 0, time.perf_counter() + WINDOW
    while time.perf_counter() < end:
        loop.run_until_complete(node.read_value())
        count += 1
    return count / WINDOW


def test_reads_under_floods(loop, job, tmp_path_factory):
    certificates = fixtures.make_certificates(tmp_path_factory.mktemp("flood-certificates"))
    add_user(certificates, fixtures.USER, fixtures.PASSWORD)
    gateway = fixtures.Gateway(certificates, api_port=job.ready["api"])
    c = fixtures.client(gateway.url, watchdog=30.0)
    loop.run_until_complete(c.connect())
    node = c.get_node("ns=2;s=VelmoraCNC.cnc_info.state_machine")
    alone, flooded, counts = [], [], None
    try:
        for _ in range(ROUNDS):
            alone.append(reads_per_second(loop, node))
            flood = fixtures.Flood(gateway.url, "--idle", "1000", "--source", "127.0.0.2", "--reopen", "--loops", "40",
                                   "--loops-source", "127.0.0.3")
            try:
                time.sleep(2.0)  # the loops are under way and the idle connections have met the server's bound
                flooded.append(reads_per_second(loop, node))
                counts = flood.counts()
            finally:
                flood.stop()
    finally:
        loop.run_until_complete(c.disconnect())
        gateway.stop()
    # As times per read, so that the report's ratio (reference time / time) is the flooded rate over the rate alone.
    record_value("read_under_floods.reference", 1 / statistics.median(alone))
    record_value("read_under_floods", 1 / statistics.median(flooded))
    print(f"reads per second alone {alone}, under floods {flooded}; last flood {counts}")
