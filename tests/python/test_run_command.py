"""The README's run command: scripts/main-job.sh starts the board emulator and velmoracnc headless, a client drives the
machine over the remote API, and Ctrl+C (SIGINT) ends velmoracnc normally, then the emulator, with exit code 0.

The job runs on free ports with its own user-data folder, so that it does not meet a run of the user's.
"""

import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

import pytest

import velmora_job as vj

SAMPLE = vj.ROOT / "examples/sample.ngc"

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child of the job that ended but was not reaped yet counts as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


def test_the_run_command_serves_the_api_and_ctrl_c_ends_both_normally(job):
    api = job.api()
    try:
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        info = api.ask({"get": "cnc.info"})
        assert info["connection.state"] == 2
        assert info["tool"]["id"] in (0, 1)
        axes = api.ask({"get": "axes.info"})
        assert len(axes["machine.position"]) == 6
        assert api.ask({"cmd": "program.load", "name": str(SAMPLE)}) is True
        assert api.ask({"cmd": "log.add", "text": "from the run command test"}) is True
    finally:
        api.close()

    proc = job.proc
    started = time.monotonic()
    proc.send_signal(signal.SIGINT)
    assert proc.wait(10) == 0
    assert time.monotonic() - started < 10
    assert not alive(job.ready["velmoracnc"])
    assert not alive(job.ready["boardemu"])
    log = (job.machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")
    assert "from the run command test" in log
    assert log.rstrip().endswith("Session STOP")  # velmoracnc ended through its own shutdown


def test_a_client_killed_mid_jog_stops_the_axis(job):
    api = job.api()
    try:
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        assert api.ask({"cmd": "cnc.homing", "axes.mask": 257}) is False  # checked whole, not read as X
        assert api.ask({"cmd": "cnc.homing", "axes.mask": 7}) is True
        deadline = time.monotonic() + 60
        while not api.ask({"get": "axes.info"})["homing.done"]:
            assert time.monotonic() < deadline, "homing did not end"
            time.sleep(0.2)

        # Another client starts a continuous jog of X forward and is killed without a word.
        client = subprocess.Popen(
            [
                "python3",
                "-c",
                "import socket,sys,time\n"
                f"s=socket.create_connection(('127.0.0.1',{job.ready['api']}))\n"
                "s.sendall(b'{\"cmd\":\"cnc.jog.command\",\"command\":2}\\n')\n"
                "print(s.makefile('rb').readline().decode().strip(),flush=True)\n"
                "time.sleep(60)\n",
            ],
            stdout=subprocess.PIPE,
            text=True,
        )
        assert client.stdout.readline().strip() == '{"res":true}'
        x = lambda: api.ask({"get": "axes.info"})["machine.position"][0]  # noqa: E731
        start = x()
        deadline = time.monotonic() + 10
        while x() == start:
            assert time.monotonic() < deadline, "the jog did not move X"
            time.sleep(0.05)
        client.kill()
        client.wait(10)

        # The axis comes to rest at once, far from the end of its travel (300 mm), and stays there.
        deadline = time.monotonic() + 2
        last = x()
        while True:
            time.sleep(0.2)
            now = x()
            if now == last:
                break
            assert time.monotonic() < deadline, "X went on moving after its client was killed"
            last = now
        time.sleep(0.5)
        assert x() == last
        assert last < 200
        assert api.ask({"get": "axes.info"})["actual.velocity"][0] == 0
    finally:
        api.close()


def test_the_sample_program_is_loaded_started_and_run_over_the_api(job):
    api = job.api()
    try:
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        assert api.ask({"cmd": "cnc.homing", "axes.mask": 7}) is True
        deadline = time.monotonic() + 60
        while not api.ask({"get": "axes.info"})["homing.done"]:
            assert time.monotonic() < deadline, "homing did not end"
            time.sleep(0.2)
        # An MDI command of the idle machine runs on the board.
        assert api.ask({"cmd": "cnc.mdi.command", "command": "G90 G0 X5 Y7"}) is True
        deadline = time.monotonic() + 30
        while api.ask({"get": "axes.info"})["program.position"][:2] != [5.0, 7.0]:
            assert time.monotonic() < deadline, "the MDI move did not reach X5 Y7"
            time.sleep(0.2)
        vj.wait_for(lambda: idle(api), 10, "the MDI job to end")  # the board ends the job after its last sample
        assert api.ask({"cmd": "program.load", "name": str(SAMPLE)}) is True  # queued
        deadline = time.monotonic() + 60
        while api.ask({"cmd": "cnc.start"}) is not True:  # false while the program is analysed
            assert time.monotonic() < deadline, "the sample never started"
            time.sleep(0.2)
        # The machine follows the pocket's outline: X and Y both travel.
        seen = set()
        deadline = time.monotonic() + 60
        while not any(x > 20 and y > 20 for x, y in seen):
            assert time.monotonic() < deadline, f"the machine did not move along the program: {sorted(seen)}"
            position = api.ask({"get": "axes.info"})["machine.position"]
            seen.add((position[0], position[1]))
            time.sleep(0.2)
        assert len(seen) > 3
        # The running job pauses, continues once the board reports the pause, and stops.
        assert api.ask({"cmd": "cnc.pause"}) is True
        deadline = time.monotonic() + 10
        while api.ask({"cmd": "cnc.continue"}) is not True:
            assert time.monotonic() < deadline, "the paused job did not continue"
            time.sleep(0.1)
        assert api.ask({"cmd": "cnc.stop"}) is True
        deadline = time.monotonic() + 10
        while api.ask({"get": "axes.info"})["actual.velocity"][:3] != [0, 0, 0]:
            assert time.monotonic() < deadline, "the stopped job went on moving"
            time.sleep(0.1)
    finally:
        api.close()


def processes_naming(text):
    """Pids of the live processes whose command line holds text."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if text.encode() in f.read() and alive(int(entry)):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def read_log(folder):
    return (folder / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")


def test_a_taken_api_port_stops_the_job_with_its_reason_and_leaves_no_process(tmp_path):
    run_dir = tmp_path / "run"
    env = vj.job_environment(run_dir)
    other = socket.socket()
    other.bind(("127.0.0.1", 0))
    other.listen()
    env["VX_API_PORT"] = str(other.getsockname()[1])
    try:
        done = subprocess.run(
            ["bash", str(vj.ROOT / "scripts/main-job.sh")], env=env, capture_output=True, text=True, timeout=60
        )
    finally:
        other.close()
    assert done.returncode != 0
    assert '"ready":true' not in done.stdout
    assert f"127.0.0.1:{env['VX_API_PORT']} is already served by another program" in done.stderr
    assert processes_naming(str(run_dir)) == []


def test_command_line_mistakes_are_reported_on_the_error_output_and_in_the_log(tmp_path):
    # Through the job: the log of the session names every argument that gave no switch.
    job = vj.Job(tmp_path / "run", switches=["/bogus", "--asp=1234", "/machine"])
    job.stop()
    log = read_log(job.machine)
    assert "[ERROR] Command line: unknown switch /bogus is ignored" in log
    assert '[ERROR] Command line: --asp=1234 is ignored: switches start with "/" (/asp=1234)' in log
    assert "[ERROR] Command line: /machine is ignored: an earlier /machine decides" in log

    # The headless switch without its "=" starts the windowed program, which says why before anything else.
    env = vj.job_environment(tmp_path / "run")
    env["QT_QPA_PLATFORM"] = "offscreen"
    program = subprocess.Popen(
        [str(vj.VELMORACNC), "/raapis", "/hsv", f"/user_data_path={tmp_path / 'run'}", "/machine=sample"],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        first = program.stderr.readline()
    finally:
        program.send_signal(signal.SIGINT)
        program.wait(30)
    assert first.startswith('velmoracnc: /raapis is ignored: it lacks its "="'), first


def test_a_second_instance_names_the_holder_and_the_lock_file(job):
    user_data = job.env["VX_RUN_DIR"]
    switches = ["/raapis=", f"/asp={vj.free_ports(1)[0]}", f"/user_data_path={user_data}", "/machine=sample"]
    second = subprocess.run(
        [str(vj.VELMORACNC), *switches],
        env=job.env,
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert second.returncode != 0
    holder = job.ready["velmoracnc"]
    lock_file = os.path.join(job.env["XDG_RUNTIME_DIR"], "")  # the job's own runtime folder
    reason = f"Not started: process {holder} (velmoracnc on "
    assert reason in second.stderr and lock_file in second.stderr, second.stderr
    assert "Application already running" in second.stderr
    log = read_log(job.machine)
    assert "[ERROR] " + reason in log
    assert 'already runs the machine "sample"; it holds the lock file ' + lock_file in log
    # The first instance goes on serving.
    api = job.api()
    try:
        assert api.ask({"get": "cnc.info"})["connection.state"] in (0, 1, 2)
    finally:
        api.close()


def home(api):
    assert api.ask({"cmd": "cnc.connection.open"}) is True
    assert api.ask({"cmd": "cnc.homing", "axes.mask": 7}) is True
    vj.wait_for(lambda: api.ask({"get": "axes.info"})["homing.done"], 60, "homing")
    vj.wait_for(lambda: idle(api), 10, "the machine at rest after homing")


def idle(api):
    return api.ask({"get": "cnc.info"})["state.machine"] == IDLE


IDLE, RUN, PAUSE = 5, 8, 9  # "state.machine" of "cnc.info"


def offered(api, command, what="the resume offered"):
    """Waits until "enabled.commands" offers the command: a resume only once the compile-runtime thread has taken the
    end of the stopped job over."""
    vj.wait_for(lambda: api.ask({"get": "enabled.commands"})[command], 30, what)


def test_mdi_pairs_the_tool_in_the_spindle_and_the_tools_library_across_a_job(job):
    api, second = job.api(), job.api()
    try:
        home(api)
        vj.wait_for(lambda: api.ask({"cmd": "cnc.mdi.command", "command": "T1 M6"}), 10, "the first MDI")
        # A second MDI right behind the first is refused and changes nothing: the first runs to its end.
        assert second.ask({"cmd": "cnc.mdi.command", "command": "T9 M6"}) is False
        vj.wait_for(lambda: idle(api), 20, "the tool change to end")
        # The tool the MDI changed is in the spindle, as the board reports it.
        assert api.ask({"get": "cnc.info"})["tool"]["id"] == 1
        cases = [("G0 X20 Y20", "G1 X", [20.0, 20.0]), ("G0 X5 Y7", "G1 X", [5.0, 7.0])]
        for first, refused, reached in cases:
            vj.wait_for(lambda: api.ask({"cmd": "cnc.mdi.command", "command": first}), 10, first)
            assert second.ask({"cmd": "cnc.mdi.command", "command": refused}) is False
            vj.wait_for(
                lambda: idle(api) and api.ask({"get": "axes.info"})["machine.position"][:2] == reached,
                20,
                f"{first} to reach {reached}",
            )

        # A tool added to the library while a job runs is still there after the job's end.
        control = job.control()
        control(cmd="machine", parameters_update_allowed=True)
        assert api.ask({"cmd": "cnc.mdi.command", "command": "G1 X40 F300"}) is True
        assert api.ask({"get": "cnc.info"})["state.machine"] == RUN
        assert api.ask({"cmd": "tools.lib.add", "id": 7, "slot": 7}) is True
        vj.wait_for(lambda: idle(api), 30, "the MDI move to end")
        # A compile request is served only after the job end has been taken over: a second MDI, with nothing to move,
        # comes after the end that hands the tables over.
        assert api.ask({"cmd": "cnc.mdi.command", "command": "G90"}) is True
        vj.wait_for(lambda: idle(api) and api.ask({"get": "enabled.commands"})["cnc.mdi.command"], 30, "the MDI")
        tools = (job.machine / "velmoracnc1.ctf").read_text(encoding="utf-8-sig")
        assert 'tool_id="7"' in tools and 'tool_id="1"' in tools
    finally:
        api.close()
        second.close()


def test_a_program_pauses_continues_stops_and_resumes_where_it_stopped(job, tmp_path):
    # The program changes tools before its stops, so a resume must check the tool in the spindle now.
    program = tmp_path / "stops.ngc"
    program.write_text("G21 G90 G17 G54\nT1 M6\nG0 X10 Y0 Z5\nM0\nG1 X20 F600\nM0\nG1 X30\nM30\n")
    api = job.api()
    try:
        home(api)
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}), 60, "the start")
        x = lambda: api.ask({"get": "axes.info"})["machine.position"][0]  # noqa: E731
        state = lambda: api.ask({"get": "cnc.info"})["state.machine"]  # noqa: E731
        vj.wait_for(lambda: state() == PAUSE, 30, "the first program stop")
        assert x() == 10.0
        assert api.ask({"get": "cnc.info"})["gcode.line"] == 4  # the line of the program stop in the file
        vj.wait_for(lambda: api.ask({"cmd": "cnc.continue"}), 10, "the continue")
        vj.wait_for(lambda: state() == PAUSE and x() == 20.0, 30, "the second program stop")
        assert api.ask({"cmd": "cnc.stop"}) is True
        vj.wait_for(lambda: state() == IDLE, 10, "the stop")
        offered(api, "cnc.resume")
        assert api.ask({"cmd": "cnc.resume"}) is True, api.ask({"get": "compile.info"})
        # The resumed job starts again at the command it stopped in, the program stop of line 6, without moving.
        vj.wait_for(lambda: state() == PAUSE, 30, "the resumed job at its program stop")
        assert api.ask({"get": "cnc.info"})["gcode.line"] == 6
        assert x() == 20.0
        vj.wait_for(lambda: api.ask({"cmd": "cnc.continue"}), 10, "the continue")
        vj.wait_for(lambda: state() == IDLE and x() == 30.0, 30, "the resumed program to end")
        assert api.ask({"get": "cnc.info"})["tool"]["id"] == 1
    finally:
        api.close()


def test_after_a_subprogram_of_the_same_file_the_lines_shown_and_resumed_from_are_the_editors(job, tmp_path):
    # Line 2 runs lines 11 and 12 first: the stream's command ids count them, the lines the board reports are the file's.
    program = tmp_path / "called.ngc"
    program.write_text(
        "G21 G90 G17 G54\nM98 P100\nG0 X10 Y0 Z5\nM0\nG1 X20 F600\nM0\nG1 X30\nM0\nM30\nO100\nG0 X5 Y0 Z5\nM99\n"
    )
    api = job.api()
    try:
        home(api)
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}), 60, "the start")
        x = lambda: api.ask({"get": "axes.info"})["machine.position"][0]  # noqa: E731
        state = lambda: api.ask({"get": "cnc.info"})["state.machine"]  # noqa: E731
        line = lambda: api.ask({"get": "cnc.info"})["gcode.line"]  # noqa: E731
        vj.wait_for(lambda: state() == PAUSE, 30, "the first program stop")
        assert (x(), line()) == (10.0, 4)
        vj.wait_for(lambda: api.ask({"cmd": "cnc.continue"}), 10, "the continue")
        vj.wait_for(lambda: state() == PAUSE and x() == 20.0, 30, "the second program stop")
        stopped_at = line()
        assert stopped_at == 6
        assert api.ask({"cmd": "cnc.stop"}) is True
        vj.wait_for(lambda: state() == IDLE, 10, "the stop")
        # A resume from the line the board showed goes on after it: line 7's move, then the program stop of line 8. It
        # is offered once the compile-runtime thread has taken over the job's end.
        offered(api, "cnc.resume.from.line")
        assert api.ask({"cmd": "cnc.resume.from.line", "line": stopped_at}) is True
        vj.wait_for(lambda: state() == PAUSE and x() == 30.0, 30, "the resumed job at the program stop of line 8")
        assert line() == 8
        vj.wait_for(lambda: api.ask({"cmd": "cnc.continue"}), 10, "the continue")
        vj.wait_for(lambda: state() == IDLE, 30, "the resumed program to end")
    finally:
        api.close()


def stop_a_feed_move(api, tmp_path):
    """Homes, starts a long feed move and stops it on the way; answers where the machine stood."""
    program = tmp_path / "long.ngc"
    program.write_text("G21 G90 G17 G54\nG0 X0 Y0 Z5\nG1 X200 F1200\nG0 Y10\nM30\n")
    home(api)
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}), 60, "the start")
    vj.wait_for(lambda: position(api)[0] > 20, 30, "the feed move under way")
    assert api.ask({"cmd": "cnc.stop"}) is True
    vj.wait_for(lambda: idle(api), 10, "the stop")
    stopped = position(api)
    assert 20 < stopped[0] < 200
    return stopped


def position(api):
    return api.ask({"get": "axes.info"})["machine.position"]


def resumed_to_the_end(api, stopped):
    # The move goes on from the stop point towards its end; it never goes back to where the line began.
    seen = []
    vj.wait_for(lambda: seen.append(position(api)) or (idle(api) and seen[-1][1] == 10.0), 60, "the program's end")
    assert min(p[0] for p in seen) >= stopped[0] - 0.001, seen
    assert seen[-1][:3] == [200.0, 10.0, 5.0]


def test_a_stop_in_the_middle_of_a_feed_move_resumes_from_where_the_machine_stands(job, tmp_path):
    api = job.api()
    try:
        stopped = stop_a_feed_move(api, tmp_path)
        offered(api, "cnc.resume")
        assert position(api) == stopped
        assert api.ask({"cmd": "cnc.resume"}) is True, api.ask({"get": "compile.info"})
        resumed_to_the_end(api, stopped)
    finally:
        api.close()


@pytest.mark.parametrize("attempt", range(3))
def test_a_resume_asked_at_once_after_the_stop_is_taken_only_when_offered(job, tmp_path, attempt):
    # The end of the stopped job is taken over by the compile-runtime thread some time after the machine shows idle.
    # A resume asked in between is refused, with its reason in the log, and not offered; once offered, it is taken and
    # goes on from the stop point.
    api = job.api()
    try:
        stopped = stop_a_feed_move(api, tmp_path)
        was_offered = api.ask({"get": "enabled.commands"})["cnc.resume"]
        if not api.ask({"cmd": "cnc.resume"}):
            assert not was_offered
            refusal = re.compile(r"API cnc\.resume refused: \w")
            vj.wait_for(lambda: refusal.search(read_log(job.machine)), 10, "the reason of the refusal in the log")
            offered(api, "cnc.resume")
            assert api.ask({"cmd": "cnc.resume"}) is True, api.ask({"get": "compile.info"})
        resumed_to_the_end(api, stopped)
    finally:
        api.close()


def test_the_headless_run_fills_the_tool_path_store(job):
    api = job.api()
    try:
        assert api.ask({"cmd": "cnc.connection.open"}) is True
        assert api.ask({"cmd": "program.load", "name": str(SAMPLE)}) is True
        vj.wait_for(lambda: api.ask({"get": "cnc.info"})["toolpath.id"] != "", 60, "a tool path in the store")
    finally:
        api.close()


def test_a_compile_error_names_the_line_of_the_operators_file_and_is_logged_once(job, tmp_path):
    program = tmp_path / "faulty.ngc"
    program.write_text("%\n(a pocket)\nG21 G90\nG0 X1\nG1 X\nM30\n%\n")  # line 5 lacks its value
    api = job.api()
    try:
        home(api)
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        vj.wait_for(lambda: api.ask({"get": "compile.info"})["code"] not in (0, None), 30, "the analysis")
        info = api.ask({"get": "compile.info"})
        assert (info["code.line"], info["file.line"], info["file.name"]) == (5, 5, str(program)), info
        assert "in line 5 - " in info["message"], info
        for _ in range(10):  # a client retrying the start
            assert api.ask({"cmd": "cnc.start"}) is False
        log = (job.machine / "velmoracnc1.log").read_text(encoding="utf-8-sig", errors="replace")
        assert log.count(f"Compile Error with Code:{info['code']},") == 1, log
    finally:
        api.close()


# A program that runs past the simulator's 10 hours, and one whose fourth line does not compile (the lines before it
# still make a tool path).
LONG_PROGRAM = "G21 G90\nG0 X0 Y0 Z5\nG1 X10 F1000\nG4 P36001\nG1 X0\nM30\n"
BROKEN_PROGRAM = "G21 G90\nG0 X0 Y0 Z5\nG1 X10 F1000\nG1 X\nM30\n"
EARLIER_SESSION = "a line from an earlier session"


class SessionSeen:
    """What a headless session left behind: the machine's run folder, its CNC log and whether the simulator could
    start."""

    def __init__(self, machine, simulator_start):
        self.run = machine / "run"
        self.log = read_log(machine)
        self.simulator_start = simulator_start

    def files(self, pattern):
        return list(self.run.glob(pattern))


# Every switch whose effect a headless session shows, by its long and short name, and how the effect shows.
SWITCH_EFFECTS = [
    ("/create_gcode_can_file", "/cgcf", lambda s: s.files("*.can")),
    ("/create_gcode_err_file", "/cgef", lambda s: s.files("board.err")),
    ("/create_gcode_hex_file", "/cghf", lambda s: s.files("board.hex")),
    ("/create_canon_hex_file", "/cchf", lambda s: s.files("data*.txt")),
    ("/simulator_unlimited_time", "/sut", lambda s: s.simulator_start),
    ("/log_api_server_activity", "/lasa", lambda s: "API REQ [" in s.log),
    ("/log_compile_timing", "/lct", lambda s: " · g-code file compiling... Done in " in s.log),
    ("/log_program_load", "/lpl", lambda s: "Begin program loading:" in s.log),
    ("/log_machining_info", "/lmi", lambda s: " · machining info:" in s.log),
    ("/log_milliseconds_in_timestamps", "/lmit", lambda s: re.search(r"^\S+ \d\d:\d\d:\d\d\.\d{3}  \[", s.log, re.M)),
    ("/log_clean_at_start", "/lcas", lambda s: EARLIER_SESSION not in s.log),
]


@pytest.mark.parametrize("names", ["long", "short", "none"])
def test_every_switch_acts_by_its_long_and_its_short_name(tmp_path, names):
    run_dir = tmp_path / "run"
    machine = vj.prepare_machine(run_dir)
    (machine / "velmoracnc1.log").write_text(EARLIER_SESSION + "\r\n", encoding="utf-8-sig")
    switches = {"long": [row[0] for row in SWITCH_EFFECTS], "short": [row[1] for row in SWITCH_EFFECTS], "none": []}
    job = vj.Job(run_dir, switches=switches[names])
    try:
        api = job.api()
        broken, long = tmp_path / "broken.ngc", tmp_path / "long.ngc"
        broken.write_text(BROKEN_PROGRAM)
        long.write_text(LONG_PROGRAM)
        assert api.ask({"cmd": "program.load", "name": str(broken)}) is True
        vj.wait_for(lambda: api.ask({"get": "compile.info"})["state"] == 2, 30, "the broken program's analysis")
        assert api.ask({"cmd": "program.load", "name": str(long)}) is True
        vj.wait_for(lambda: api.ask({"get": "compile.info"})["state"] == 7, 30, "the long program's analysis")
        simulator_start = api.ask({"get": "enabled.commands"})["simulator.start"]
        api.close()
    finally:
        job.stop()
    seen = SessionSeen(machine, simulator_start)
    effects = {row[0]: bool(row[2](seen)) for row in SWITCH_EFFECTS}
    assert effects == {row[0]: names != "none" for row in SWITCH_EFFECTS}


def test_without_a_desktop_no_dialog_is_offered(job):
    api = job.api()
    try:
        # A client that asks first is not told that a dialog could open where none can.
        assert api.ask({"get": "enabled.commands"})["show.ui.dialog"] is False
        assert api.ask({"cmd": "show.ui.dialog", "uid_id": 1}) is False
    finally:
        api.close()


@pytest.mark.parametrize("cause", ["address", "taken"])
def test_the_api_servers_failure_box_names_the_port_tried_and_the_true_cause(tmp_path, cause):
    run_dir = tmp_path / "run"
    machine = vj.prepare_machine(run_dir)
    desktop = machine / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8-sig")
    if cause == "address":
        text, count = re.subn(r'api_server_listen_address="[^"]*"', 'api_server_listen_address="nowhere"', text)
        assert count == 1
    desktop.write_text(text, encoding="utf-8")
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen()
    port = holder.getsockname()[1] if cause == "taken" else vj.free_ports(1)[0]
    env = dict(vj.job_environment(run_dir), QT_QPA_PLATFORM="offscreen")
    program = subprocess.Popen(
        [str(vj.VELMORACNC), "/raapis=", f"/asp={port}", f"/user_data_path={run_dir}", "/machine=sample"],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
    )
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(program.stderr), daemon=True)
    reader.start()
    try:
        vj.wait_for(lambda: any("Important Message" in line for line in lines), 60, "the failure box")
    finally:
        program.send_signal(signal.SIGINT)
        program.wait(30)
        holder.close()
    reader.join(10)
    box = "".join(lines)
    if cause == "address":
        assert f'cannot start the API Server on port {port}: the listen address "nowhere"' in box, box
        assert "already in use" not in box
    else:
        assert f"cannot bind the API Server listening port 127.0.0.1:{port} because it is already in use" in box, box


def test_an_mdi_sent_as_soon_as_the_last_one_is_idle_is_taken(job):
    api = job.api()
    try:
        home(api)
        for target in ([10.0, 5.0, 5.0], [20.0, 10.0, 5.0], [5.0, 7.0, 5.0]):
            move = "G90 G0 X{} Y{} Z{}".format(*target)
            vj.wait_for(lambda: api.ask({"cmd": "cnc.mdi.command", "command": move}), 30, move)
            # The client waits for the idle state of the move's end and sends the next MDI at once.
            vj.wait_for(lambda: idle(api) and api.ask({"get": "axes.info"})["machine.position"][:3] == target, 30,
                        f"{move} to end")
            assert api.ask({"cmd": "cnc.mdi.command", "command": "T1 M6"}) is True, api.ask({"get": "compile.info"})
        vj.wait_for(lambda: idle(api), 30, "the last tool change to end")
    finally:
        api.close()


def work_offset_file(job):
    return (job.machine / "velmoracnc1.cpf").read_bytes()


def test_a_program_position_the_machine_cannot_hold_is_refused_and_nothing_changes(job):
    api = job.api()
    try:
        home(api)
        offsets, saved = api.ask({"get": "axes.info"})["working.offset"], work_offset_file(job)
        # Beyond the board's 32-bit thousandths, or beyond the lengths a compile can hand to the board; a request
        # with one such axis changes none of the others.
        for data in ({"x": 1e10}, {"x": sys.float_info.max}, {"y": -sys.float_info.max}, {"x": 5e5},
                     {"x": 1.0, "z": 1e300}):
            assert api.ask({"set": "program.position", "data": data}) is False, data
            assert api.ask({"get": "axes.info"})["working.offset"] == offsets, data
            assert work_offset_file(job) == saved, data
        # Taken once the machine state allows it (after the homing, with the next refresh of the features).
        vj.wait_for(lambda: api.ask({"get": "enabled.commands"})["set.program.position"] & 1, 30,
                    "the program position of X allowed")
        assert api.ask({"set": "program.position", "data": {"x": 12.5}}) is True
        vj.wait_for(lambda: api.ask({"get": "axes.info"})["program.position"][0] == 12.5, 10, "the position shown")
        assert work_offset_file(job) != saved
        # Programs still compile and run with the offset that was taken.
        assert api.ask({"cmd": "cnc.mdi.command", "command": "G90 G0 X20"}) is True, api.ask({"get": "compile.info"})
        vj.wait_for(lambda: idle(api) and api.ask({"get": "axes.info"})["program.position"][0] == 20.0, 30,
                    "the move in the new offset")
    finally:
        api.close()


def test_a_program_position_is_refused_while_a_job_runs(job, tmp_path):
    program = tmp_path / "long.ngc"
    program.write_text("G21 G90 G17 G54\nG0 X0 Y0 Z5\nG1 X200 F600\nM30\n")
    api = job.api()
    try:
        home(api)
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        vj.wait_for(lambda: api.ask({"cmd": "cnc.start"}), 60, "the start")
        vj.wait_for(lambda: api.ask({"get": "cnc.info"})["state.machine"] == RUN, 30, "the job under way")
        vj.wait_for(lambda: api.ask({"get": "enabled.commands"})["set.program.position"] == 0, 10,
                    "the program positions locked")
        offsets, saved = api.ask({"get": "axes.info"})["working.offset"], work_offset_file(job)
        assert api.ask({"set": "program.position", "data": {"x": 117.0}}) is False
        assert api.ask({"get": "axes.info"})["working.offset"] == offsets
        assert work_offset_file(job) == saved
        assert api.ask({"get": "cnc.info"})["state.machine"] == RUN
        assert api.ask({"cmd": "cnc.stop"}) is True
    finally:
        api.close()
