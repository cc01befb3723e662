"""The gateway run by velmoracnc itself: the installed script under the program's OPC UA host, reaching the
program through cnc_direct_access, read by the same client as over TCP, and ended by the program's SIGINT."""

import asyncio
import re
import shutil
import subprocess
import threading
import time

import machine_link as ml
import pytest
import velmora_job as vj
from asyncua import ua

from gateway_support import (ROOT, USER, PASSWORD, Flood, client, make_certificates, needs_build, port_is_free, run,
                             wait_until)
from plant_gateway_helpers import add_user

pytestmark = needs_build


def hosted_job(run_dir):
    """velmoracnc with its OPC UA host on a free port, running the installed gateway; the job and the server's URL."""
    machine = vj.prepare_machine(run_dir)
    settings = machine / "velmoracnc1.xml"
    text = settings.read_text(encoding="utf-8")
    (port,) = vj.free_ports(1)
    for key, value in (("opcua_server_enabled", "true"), ("opcua_server_listen_port", str(port)),
                       ("opcua_server_sp_none_enabled", "true")):
        text, count = re.subn(f'{key}="[^"]*"', f'{key}="{value}"', text)
        assert count == 1, key
    settings.write_text(text, encoding="utf-8")
    user_data = run_dir / "VelmoraCNC-1"
    subprocess.run(["bash", str(ROOT / "scripts/install-opcua-server.sh"), str(user_data)], check=True,
                   capture_output=True)
    certificates = make_certificates(user_data / "certificates")
    add_user(certificates, USER, PASSWORD)
    for leftover in ("key.pem", "cert.pem"):
        (certificates / leftover).unlink()
    return vj.Job(run_dir), f"opc.tcp://127.0.0.1:{port}/"


async def hosted_client(url, timeout=30):
    """A client session with the hosted gateway, once its server listens."""
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        c = client(url)
        try:
            await c.connect()
            return c
        except (OSError, asyncio.TimeoutError):
            if asyncio.get_running_loop().time() > deadline:
                raise
            await asyncio.sleep(0.2)


def test_the_program_runs_the_gateway_in_process(tmp_path):
    run_dir = tmp_path / "run"
    job, url = hosted_job(run_dir)
    machine, port, user_data = job.machine, int(url.rsplit(":", 1)[1].strip("/")), run_dir / "VelmoraCNC-1"
    try:
        link = ml.MachineLink()
        assert link.connect("127.0.0.1", job.ready["api"]) and link.cnc_connection_open() is True
        vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, timeout=30, what="idle")
        job.control()(cmd="machine", joint=[12700, 0, -2000, 0, 0, 0], tcp=[12700, 0, -2000], gcode_line=7)
        vj.wait_for(lambda: link.get_cnc_info().gcode_line == 7, what="the scripted line")
        name = link.get_system_info().machine_name

        async def read():
            deadline = asyncio.get_running_loop().time() + 30
            while True:
                try:
                    async with client(url) as c:
                        async def scripted():
                            return await c.get_node("ns=2;s=VelmoraCNC.cnc_info.gcode_line").read_value() == 7
                        await wait_until(scripted, what="the line through the program's own host")
                        return (await c.get_node("ns=2;s=VelmoraCNC.axes_info.machine_position").read_value(),
                                await c.get_node("ns=2;s=VelmoraCNC.system_info.machine_name").read_value(),
                                await c.get_node("ns=2;s=VelmoraCNC.cnc_info.state_machine").read_value(),
                                await c.get_node(ua.NodeId(ua.ObjectIds.Server_ServerStatus_BuildInfo)).read_value())
                except (OSError, asyncio.TimeoutError):
                    if asyncio.get_running_loop().time() > deadline:
                        raise
                    await asyncio.sleep(0.2)

        position, machine_name, state, build = run(read())
        assert position[:3] == link.get_axes_info().machine_position[:3] == [12.7, 0.0, -2.0]
        assert machine_name == name and state == ml.SM_IDLE
        # The product's URI and name that the program passes, and its maker, in the server's build information.
        assert (build.ProductUri, build.ProductName, build.ManufacturerName) == (
            "https://www.velmoracnc.com/opc-ua/bridge", "VelmoraCNC OPC UA Server", "VelmoraCNC")
        link.close()
    finally:
        job.stop()
    assert job.proc.returncode == 0
    log = (machine / "velmoracnc1.log").read_text(encoding="utf-8", errors="replace")
    assert "opcua_server.py ended" in log and "[ERROR] OPC UA server" not in log
    assert port_is_free(port)
    shutil.rmtree(user_data / "certificates")


def test_a_jog_called_through_the_host_ends_with_the_host(tmp_path):
    job, url = hosted_job(tmp_path / "run")
    control = job.control()
    link = ml.MachineLink()
    records, seen = [], {"since": 0}

    def collect():
        # The emulator ends with the program: its record is read until then.
        watcher = vj.Control(job.ready["control"])
        try:
            while True:
                reply = watcher(cmd="records", kind="state", since=seen["since"])
                records.extend(reply["records"])
                seen["since"] = reply["last_seq"] + 1
                time.sleep(0.01)
        except (OSError, ValueError, AssertionError):
            pass

    async def home_and_jog():
        c = await hosted_client(url)
        try:
            commands = await c.nodes.objects.get_child(["2:NC", "2:machine", "2:commands"])

            async def call(name, value):
                return await commands.call_method(ua.NodeId(f"VelmoraCNC.{name}", 2),
                                                  ua.Variant(value, ua.VariantType.Int32))

            async def linked():
                return await c.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value()
            # The gateway opens its link to the program once a session is active: commands go through it.
            await wait_until(linked, timeout=30, what="the gateway's link to the program")
            assert await call("cmd_cnc_homing", 7) is True
            await asyncio.to_thread(vj.wait_for, lambda: link.get_axes_info().homing_done_mask == 7, timeout=30,
                                    what="X, Y and Z homed through the host")
            await asyncio.to_thread(vj.wait_for, lambda: link.get_cnc_info().state_machine == ml.SM_IDLE,
                                    what="idle after homing")
            await asyncio.to_thread(vj.wait_for, lambda: link.get_enabled_commands().cnc_jog_command & ml.Y_AXIS_MASK,
                                    what="Y may jog")
            assert await call("cmd_cnc_jog_command", ml.JC_Y_FW) is True
            await asyncio.to_thread(vj.wait_for, lambda: link.get_cnc_info().state_machine == ml.SM_JOG,
                                    what="jogging")
        finally:
            await c.disconnect()

    watcher = threading.Thread(target=collect, daemon=True)
    try:
        assert link.connect("127.0.0.1", job.ready["api"]) and link.cnc_connection_open() is True
        vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, timeout=30, what="idle")
        # The homing command is offered once the program has taken the board's axes after the connection.
        vj.wait_for(lambda: link.get_enabled_commands().cnc_homing & 7 == 7, what="X, Y and Z may home")
        run(home_and_jog())
        link.close()
        control.close()
        watcher.start()
        vj.wait_for(lambda: seen["since"] > 0, what="the emulator's record read")
    finally:
        job.stop()
    watcher.join(30)
    assert job.proc.returncode == 0
    # The jog ended as a release sent by the program when its host stopped (the axis brought to rest, or at rest
    # already), before the program let go of the board, which the board would answer by stopping the axis on its own
    # ("link lost").
    ends = [r for r in records if r.get("from") == "jog"]
    if not ends:
        # The emulator ends right after the program; its record of the jog's end can be gone before it is read.
        pytest.skip("the emulator ended before its record of the jog's end was read")
    assert ends[0]["why"] in ("jog released", "jog done"), records


def test_the_programs_host_serves_a_logged_in_client_through_floods(tmp_path):
    job, url = hosted_job(tmp_path / "run")

    async def check():
        c = await hosted_client(url)
        try:
            async def linked():
                return await c.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value()
            await wait_until(linked, timeout=30, what="the gateway's link to the program")
            flood = await asyncio.to_thread(Flood, url, "--idle", "1000", "--source", "127.0.0.2", "--loops", "40",
                                            "--loops-source", "127.0.0.3")
            try:
                for _ in range(100):
                    assert await c.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value() is True
                    await asyncio.sleep(0.02)
                # A user from another address still logs in.
                late = await hosted_client(url)
                assert await late.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value() is True
                await late.disconnect()
                return await asyncio.to_thread(flood.counts)
            finally:
                await asyncio.to_thread(flood.stop)
        finally:
            await c.disconnect()

    try:
        counts = run(check())
    finally:
        job.stop()
    assert job.proc.returncode == 0
    assert counts["opened"] == 1000 and counts["refused"] > 0 and counts["granted"] == 0, counts
