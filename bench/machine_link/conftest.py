"""A live job for the client benchmarks, and the ratio report: each benchmark here is measured against an outside
reference in the same run (a raw socket client of the same server), and the ratio reference/client is printed."""

import json
import socket

import machine_link as ml
import pytest
import velmora_job as vj

RESULTS = {}


@pytest.fixture(scope="session")
def job(tmp_path_factory):
    if not vj.BUILT:
        pytest.skip("velmoracnc and boardemu are not built")
    run_dir = tmp_path_factory.mktemp("bench") / "run"
    vj.prepare_machine(run_dir)
    job = vj.Job(run_dir, env={"LANG": "C.UTF-8", "LANGUAGE": ""})
    yield job
    job.stop()


class RawClient:
    """The reference: a plain socket that sends request bytes and reads up to the LF."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""

    def line(self, request: bytes) -> bytes:
        self.sock.sendall(request)
        while b"\n" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line

    def exactly(self, count):
        while len(self.buffer) < count:
            self.buffer += self.sock.recv(min(65536, count - len(self.buffer)))
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def close(self):
        self.sock.close()


@pytest.fixture
def raw_client(job):
    """The reference client, connected to the job's server."""
    client = RawClient(job.ready["api"])
    yield client
    client.close()


@pytest.fixture
def link(job):
    """The client measured, connected to the job's server."""
    link = ml.MachineLink()
    assert link.connect("127.0.0.1", job.ready["api"])
    yield link
    link.close()


def record(name, benchmark):
    RESULTS[name] = benchmark.stats.stats.median


def pytest_terminal_summary(terminalreporter):
    pairs = [(name[: -len(".reference")], name) for name in RESULTS if name.endswith(".reference")]
    for base, reference in sorted(pairs):
        if base in RESULTS:
            terminalreporter.write_line(
                f"ratio {base}: {RESULTS[reference] / RESULTS[base]:.3f} (median reference time / median client time)")


def ask(port, request):
    client = RawClient(port)
    try:
        return json.loads(client.line(json.dumps(request).encode() + b"\n"))["res"]
    finally:
        client.close()
