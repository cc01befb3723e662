"""The gateway run by velmoracnc itself: the installed script under the program's OPC UA host, reaching the
program through cnc_direct_access, read by the same client as over TCP, and ended by the program's SIGINT."""

import asyncio
import re
import shutil
import subprocess

import machine_link as ml
import velmora_job as vj

from gateway_support import ROOT, USER, PASSWORD, client, make_certificates, needs_build, port_is_free, run, wait_until
from plant_gateway_helpers import add_user

pytestmark = needs_build


def test_the_program_runs_the_gateway_in_process(tmp_path):
    run_dir = tmp_path / "run"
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

    job = vj.Job(run_dir)
    url = f"opc.tcp://127.0.0.1:{port}/"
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
                                await c.get_node("ns=2;s=VelmoraCNC.cnc_info.state_machine").read_value())
                except (OSError, asyncio.TimeoutError):
                    if asyncio.get_running_loop().time() > deadline:
                        raise
                    await asyncio.sleep(0.2)

        position, machine_name, state = run(read())
        assert position[:3] == link.get_axes_info().machine_position[:3] == [12.7, 0.0, -2.0]
        assert machine_name == name and state == ml.SM_IDLE
        link.close()
    finally:
        job.stop()
    assert job.proc.returncode == 0
    log = (machine / "velmoracnc1.log").read_text(encoding="utf-8", errors="replace")
    assert "opcua_server.py ended" in log and "[ERROR] OPC UA server" not in log
    assert port_is_free(port)
    shutil.rmtree(user_data / "certificates")
