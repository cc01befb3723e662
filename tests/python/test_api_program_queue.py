"""The program operations of the remote API (load, new, the editor's text) against a running job and against a client
that floods the server, through velmoracnc headless on the board emulator: a running job keeps its program, the queue
of accepted loads has a bound, a stop signal ends the program between two operations, and after clients have sent
random commands for a while the board connection opens at once and a program runs.
"""

import json
import os
import random
import signal
import threading
import time

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SM_RUN = 8
QUEUE_BOUND = 8  # the program operations accepted and not yet finished at most


def long_program(path, lines):
    """A zig-zag of short feed moves: a job of many blocks that runs for minutes on the emulator."""
    body = ["G21 G90 G17", "G0 X0 Y0 Z0", "F600"]
    body += [f"G1 X{(i % 2) * 5} Y{i * 0.01:.2f}" for i in range(lines)]
    body.append("M30")
    path.write_text("\n".join(body) + "\n")
    return path


def read_log(job):
    return (job.machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")


def connect_and_home(api, control):
    assert api.ask({"cmd": "cnc.connection.open"}) is True
    control(cmd="machine", homed=True)


def start(api, program):
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    # False while the loaded program is analysed.
    vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}) is True, timeout=60, what="the job's start")
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_RUN, timeout=30, what="the run state")


def moving(api):
    first = api.ask({"get": "axes.info"})["machine.position"]
    vj.wait_for(lambda: api.ask({"get": "axes.info"})["machine.position"] != first, what="the machine to move")
    return True


def test_a_running_job_keeps_its_program(job, tmp_path):
    api, control = job.api(), job.control()
    connect_and_home(api, control)
    start(api, long_program(tmp_path / "job.ngc", 20000))
    other = long_program(tmp_path / "other.ngc", 10)
    # Each of these would take the blocks from under the job: the machine stood mid-path for ever.
    refused = (
        {"cmd": "program.load", "name": str(other)},
        {"cmd": "program.new"},
        {"cmd": "program.gcode.set.text", "text": "G0 X1"},
        {"cmd": "program.gcode.add.text", "text": "G0 X1"},
        {"cmd": "program.gcode.clear"},
    )
    for request in refused:
        assert api.ask(request) is False, request
    assert moving(api)
    assert api.ask({"get": "program.info"})["file.name"] == str(tmp_path / "job.ngc")
    assert api.ask({"cmd": "cnc.stop"}) is True
    api.close()
    control.close()
    job.stop()
    # The client sees false; the log says which request was refused and by which rule.
    log = read_log(job)
    for request in refused:
        assert f"API {request['cmd']} refused: a job runs, and the program is not edited or loaded until it has " \
               "ended" in log, request


def test_the_queue_of_loads_is_bounded_and_a_stop_signal_ends_the_program_between_two(job, tmp_path):
    program = long_program(tmp_path / "load.ngc", 20000)
    api = job.api()
    request = json.dumps({"cmd": "program.load", "name": str(program)}).encode() + b"\n"
    api.sock.sendall(request * 200)
    answers = [json.loads(api.file.readline())["res"] for _ in range(200)]
    accepted = answers.count(True)
    assert 1 <= accepted <= QUEUE_BOUND and answers.count(False) == 200 - accepted
    # While the accepted loads run, the program still takes a stop signal: it ends after the load that runs.
    os.kill(job.ready["velmoracnc"], signal.SIGINT)
    vj.wait_for(lambda: job.proc.poll() is not None, timeout=30, what="the program's end")
    assert job.proc.returncode == 0
    log = read_log(job)
    assert log.rstrip().endswith("Session STOP")
    assert f"API program.load refused: {QUEUE_BOUND} program operations (load, save, analysis) are waiting or " \
           "running, the most that are kept" in log


# The commands of the soak: everything a client may send, the harmless and the disruptive, valid or not.
def soak_requests(program):
    return [
        {"get": "cnc.info"},
        {"get": "axes.info"},
        {"get": "enabled.commands"},
        {"get": "compile.info"},
        {"get": "program.info"},
        {"get": "alarms.current.list"},
        {"cmd": "program.load", "name": str(program)},
        {"cmd": "program.new"},
        {"cmd": "program.analysis"},
        {"cmd": "program.gcode.set.text", "text": "G0 X1\nM30"},
        {"cmd": "cnc.connection.open"},
        {"cmd": "cnc.connection.close"},
        {"cmd": "cnc.start"},
        {"cmd": "cnc.stop"},
        {"cmd": "cnc.jog.command", "command": 1},
        {"cmd": "cnc.jog.command", "command": 0},
        {"cmd": "cnc.homing", "axes.mask": 7},
        {"cmd": "cnc.mdi.command", "command": "G0 X1"},
        {"set": "override", "name": "feed", "value": 80},
        {"cmd": "no.such.command"},
    ]


SOAK_CLIENTS = 8
SOAK_SECONDS = 30


@pytest.mark.slow
def test_after_a_soak_of_random_commands_the_board_connects_at_once_and_a_program_runs(job, tmp_path):
    program = long_program(tmp_path / "soak.ngc", 2000)
    requests = soak_requests(program)
    stop = time.monotonic() + SOAK_SECONDS
    counts = [0] * SOAK_CLIENTS
    failures = []

    def client(index):
        rnd = random.Random(index)
        try:
            c = vj.API(job.ready["api"])
            while time.monotonic() < stop:
                c.ask(rnd.choice(requests))
                counts[index] += 1
            c.close()
        except (OSError, ValueError, AssertionError) as e:
            failures.append(f"client {index}: {e!r}")

    threads = [threading.Thread(target=client, args=(i,)) for i in range(SOAK_CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(SOAK_SECONDS + 60)
    assert not failures and all(counts), (failures, counts)

    api, control = job.api(), job.control()
    # The clients' last loads may still run: the connection is refused only while one compiles, never behind the
    # whole queue of them.
    api.ask({"cmd": "cnc.stop"})
    api.ask({"cmd": "cnc.jog.command", "command": 0})
    if api.ask({"get": "cnc.info"})["connection.state"] != 0:
        vj.wait_for(lambda: api.ask({"cmd": "cnc.connection.close"}) is True, timeout=30, what="the close")
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["connection.state"] == 0, timeout=30, what="the disconnection")
    vj.wait_for(lambda: api.ask({"cmd": "cnc.connection.open"}) is True, timeout=30, what="the connection")
    control(cmd="machine", homed=True)
    # What the random commands left is still there after the reconnection: a job a client started as the link dropped
    # (held paused by the board, the machine's setting for a lost link), an alarm the board raised for a move it
    # refused, program operations that fill the queue's bound. As an operator would: stop, reset the alarms, load
    # once the queue has room, start.
    sample = str(vj.ROOT / "examples/sample.ngc")

    def tidied(request, *tidying):
        if api.ask(request) is True:
            return True
        for command in tidying:
            api.ask({"cmd": command})
        return False

    load = {"cmd": "program.load", "name": sample}
    vj.wait_for(lambda: tidied(load, "cnc.stop", "reset.alarms"), timeout=120, what="the load")
    # False while the loaded program is analysed, which a stop would end.
    vj.wait_for(lambda: tidied({"cmd": "cnc.start"}, "reset.alarms"), timeout=60, what="the job's start")
    vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == SM_RUN, timeout=30, what="the run state")
    assert moving(api)
    api.close()
    control.close()
