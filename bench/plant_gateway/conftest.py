"""A live job and a gateway in front of it for the gateway benchmarks, and the ratio report: each benchmark is
measured against an outside reference in the same run, and the ratio reference/gateway is printed."""

import asyncio
import importlib.util
import pathlib
import subprocess
import sys

import pytest
import velmora_job as vj
from plant_gateway_helpers import add_user

ROOT = pathlib.Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location("gateway_fixtures", ROOT / "plant_gateway/tests/gateway_support.py")
fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fixtures)

RESULTS = {}

# The reference: asyncua's minimal server publishing one Int32 and one trivial Boolean method, anonymous and without
# security.
MINIMAL_SERVER = r"""
import asyncio, sys
from asyncua import Server, ua

async def main():
    server = Server()
    await server.init()
    server.set_endpoint(sys.argv[1])
    idx = await server.register_namespace("urn:bench")
    await server.nodes.objects.add_variable(ua.NodeId("value", idx), "value", ua.Variant(5, ua.VariantType.Int32))

    async def ok(parent, value):
        return [ua.Variant(True, ua.VariantType.Boolean)]

    await server.nodes.objects.add_method(ua.NodeId("ok", idx), "ok", ok, [ua.VariantType.Int32],
                                          [ua.VariantType.Boolean])
    async with server:
        print("ready", flush=True)
        while True:
            await asyncio.sleep(3600)

asyncio.run(main())
"""


@pytest.fixture(scope="session")
def loop():
    loop = asyncio.new_event_loop()
    yield loop
    loop.close()


@pytest.fixture(scope="session")
def job(tmp_path_factory):
    if not vj.BUILT:
        pytest.skip("velmoracnc and boardemu are not built")
    run_dir = tmp_path_factory.mktemp("bench") / "run"
    vj.prepare_machine(run_dir)
    job = vj.Job(run_dir, env={"LANG": "C.UTF-8", "LANGUAGE": ""})
    yield job
    job.stop()


@pytest.fixture(scope="session")
def gateway(tmp_path_factory, job):
    certificates = fixtures.make_certificates(tmp_path_factory.mktemp("certificates"))
    add_user(certificates, fixtures.USER, fixtures.PASSWORD)
    gateway = fixtures.Gateway(certificates, api_port=job.ready["api"])
    yield gateway
    gateway.stop()


@pytest.fixture(scope="session")
def minimal_server():
    (port,) = vj.free_ports(1)
    url = f"opc.tcp://127.0.0.1:{port}/"
    proc = subprocess.Popen([sys.executable, "-c", MINIMAL_SERVER, url], stdout=subprocess.PIPE, text=True)
    assert proc.stdout.readline().strip() == "ready"
    yield url
    proc.terminate()
    proc.wait(10)


def record(name, benchmark):
    RESULTS[name] = benchmark.stats.stats.median


def record_value(name, value):
    RESULTS[name] = value


def pytest_terminal_summary(terminalreporter):
    pairs = [(name[: -len(".reference")], name) for name in RESULTS if name.endswith(".reference")]
    for base, reference in sorted(pairs):
        if base in RESULTS:
            terminalreporter.write_line(
                f"ratio {base}: {RESULTS[reference] / RESULTS[base]:.3f} (median reference time / median gateway time)")
    if "call" in RESULTS and "call.machine_link" in RESULTS:
        terminalreporter.write_line(
            f"share call.machine_link: {RESULTS['call.machine_link'] / RESULTS['call']:.3f} (median time of the setter "
            "through MachineLink alone / median time of the same setter called through the gateway)")
    for name in sorted(RESULTS):
        if name.startswith("call"):
            terminalreporter.write_line(f"{name}: {1 / RESULTS[name]:.0f} calls per second")
