"""The OPC UA host of velmoracnc headless: with the OPC UA server enabled in the machine's settings the program runs
the script of its user data folder (python/opcua_server/opcua_server.py) in its embedded interpreter; the script's
requests through cnc_direct_access are answered as over TCP, and SIGINT stops the script before the program ends.
"""

import json
import re
import sys

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

# Records where its packages come from (the OPC UA server needs asyncua, whose C extensions take the interpreter's
# symbols from the process), asks "cnc.info" until the host asks it to quit, writing each answer beside itself
# (written, then renamed), and leaves a mark once it has seen the quit request.
STUB = r"""
import json, os, sys, time
import cnc_direct_access

here = os.path.dirname(__file__)


def record(name, value):
    with open(os.path.join(here, name + ".tmp"), "w") as f:
        json.dump(value, f)
    os.replace(os.path.join(here, name + ".tmp"), os.path.join(here, name))


import asyncua
from cryptography.hazmat.bindings import _rust
record("packages.json", {"prefix": sys.prefix, "asyncua": asyncua.__file__})

answers = []
while not cnc_direct_access.request_to_quit():
    answers.append(cnc_direct_access.api_server_request('{"get":"cnc.info"}\r\n'))
    record("answers.json", answers[-3:])
    time.sleep(0.05)
record("quit.json", cnc_direct_access.api_server_request('{"get":"cnc.info"}'))
"""


def with_script(run, script):
    """The sample machine in run with the OPC UA server enabled and script as its server script; answers the machine's
    folder and the script's."""
    machine = vj.prepare_machine(run)
    settings = machine / "velmoracnc1.xml"
    text = settings.read_text(encoding="utf-8")
    (port,) = vj.free_ports(1)
    for key, value in (("opcua_server_enabled", "true"), ("opcua_server_listen_port", str(port))):
        text, count = re.subn(f'{key}="[^"]*"', f'{key}="{value}"', text)
        assert count == 1, key
    settings.write_text(text, encoding="utf-8")
    scripts = run / "VelmoraCNC-1/python/opcua_server"
    scripts.mkdir(parents=True)
    (scripts / "opcua_server.py").write_text(script, encoding="utf-8")
    return machine, scripts


def test_the_program_runs_the_script_and_stops_it_at_sigint(tmp_path):
    run = tmp_path / "run"
    machine, scripts = with_script(run, STUB)

    job = vj.Job(run)
    try:
        vj.wait_for(lambda: (scripts / "answers.json").exists(), what="the script's answers")
        answers = json.loads((scripts / "answers.json").read_text())
        api = job.api()
        over_tcp = api.ask({"get": "cnc.info"})
        api.close()
        in_process = json.loads(answers[-1])["res"]
        assert isinstance(in_process, dict) and in_process.keys() == over_tcp.keys()
        # The project's environment, as the build recorded it (default: the checkout's .venv).
        packages = json.loads((scripts / "packages.json").read_text())
        assert packages["asyncua"].startswith(packages["prefix"])
        assert packages["prefix"] != sys.base_prefix
    finally:
        job.stop()
    assert job.proc.returncode == 0
    # The script saw the quit request, and its requests were answered null from then on.
    assert json.loads((scripts / "quit.json").read_text()) == '{"res":null}'
    log = (machine / "velmoracnc1.log").read_text(encoding="utf-8", errors="replace")
    assert f"OPC UA server: the script {scripts / 'opcua_server.py'} ended" in log
    assert "[ERROR] OPC UA server" not in log


# Sends a jog command whose "command" is a text, records the answer, and waits to be asked to quit.
JOG_STUB = r"""
import json, os, time
import cnc_direct_access

here = os.path.dirname(__file__)
answer = cnc_direct_access.api_server_request('{"cmd":"cnc.jog.command","command":"1"}')
with open(os.path.join(here, "answer.tmp"), "w") as f:
    json.dump(answer, f)
os.replace(os.path.join(here, "answer.tmp"), os.path.join(here, "answer.json"))
while not cnc_direct_access.request_to_quit():
    time.sleep(0.05)
"""


def test_the_scripts_requests_are_logged_as_the_in_process_hosts(tmp_path):
    run = tmp_path / "run"
    machine, scripts = with_script(run, JOG_STUB)
    job = vj.Job(run, switches=["/lasa"])
    try:
        vj.wait_for(lambda: (scripts / "answer.json").exists(), what="the script's answer")
    finally:
        job.stop()
    # A "command" that is no integer counts as absent: code 0, which ends any jog and needs no feature.
    assert json.loads((scripts / "answer.json").read_text()) == '{"res":true}'
    log = (machine / "velmoracnc1.log").read_text(encoding="utf-8", errors="replace")
    assert 'API REQ [Internal OPCUA Server] -> {"cmd":"cnc.jog.command","command":"1"}' in log
    assert '    RES [Internal OPCUA Server] <- {"res":true}' in log
