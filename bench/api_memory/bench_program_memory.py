"""Resident memory of velmoracnc headless after a 100 MB generated program is loaded over the remote API, against the
program file's size in the same run (aim: at most 3 times the file), and its peak during the load. The program ends on
its second line, so that the analysis that follows the load stops at once and the figure is the load's own: the text in
the editor and what the load and the compile's input copy keep of it. Then, for the same text: the peak during
"program.info" and the time of its answer against a plain transfer of as many bytes over a loopback connection in the
same run, and the peak during "program.gcode.set.text".

Run: .venv/bin/python -m pytest -s bench/api_memory/bench_program_memory.py (prints the figures; nothing is checked)."""

import pathlib
import socket
import threading
import time

import pytest
import velmora_job as vj

SIZE = 100 * 1024 * 1024


def status(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise AssertionError(field)


def generate(path):
    line = b"G1 X123.456 Y-78.9 Z1.5 F1200 (a generated move of the memory benchmark)\n"
    with open(path, "wb") as f:
        f.write(b"G0 X0\nM30\n")
        written = 10
        block = line * 4096
        while written + len(block) <= SIZE:
            f.write(block)
            written += len(block)
        f.write(line[: max(0, SIZE - written - 1)] + b"\n")
    return path.stat().st_size


@pytest.mark.skipif(not vj.BUILT, reason="velmoracnc and boardemu are not built")
def test_resident_memory_after_loading_a_large_program(tmp_path):
    program = tmp_path / "large.ngc"
    size = generate(program)
    job = vj.Job(tmp_path / "run")
    try:
        pid = job.ready["velmoracnc"]
        api = job.api()
        api.ask({"get": "cnc.info"})
        before = status(pid, "VmRSS")
        pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")  # the peak from here on
        assert api.ask({"cmd": "program.load", "name": str(program)}) is True
        log = job.machine / "velmoracnc1.log"
        done = f'"program.load" of "{program}" FINISHED'
        deadline = time.monotonic() + 600
        while done not in log.read_text(encoding="utf-8-sig", errors="replace"):
            assert time.monotonic() < deadline, "the load did not finish"
            time.sleep(0.5)
        after = status(pid, "VmRSS")
        peak = status(pid, "VmHWM")
        grown, peaked = after - before, peak - before
        print(
            f"\nprogram file {size / 2**20:.0f} MiB: resident +{grown / 2**20:.0f} MiB after the load "
            f"({grown / size:.2f}x the file), peak +{peaked / 2**20:.0f} MiB ({peaked / size:.2f}x)"
        )

        api.sock.settimeout(600)
        before = status(pid, "VmRSS")
        pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")
        start = time.monotonic()
        answer = api.line({"get": "program.info"})
        elapsed = time.monotonic() - start
        peaked = status(pid, "VmHWM") - before
        reference = loopback_transfer(len(answer))
        print(
            f"program.info: {len(answer) / 2**20:.0f} MiB answered in {elapsed:.2f} s, "
            f"{elapsed / reference:.1f}x a plain loopback transfer of as many bytes ({reference:.2f} s); "
            f"peak +{peaked / 2**20:.0f} MiB ({peaked / size:.2f}x the file)"
        )
        text = answer[answer.index(b'"code":"') + 8: -3].decode()  # still escaped: sent back as it is
        del answer
        request = b'{"cmd":"program.gcode.set.text","text":"' + text.encode() + b'"}'
        del text
        before = status(pid, "VmRSS")
        pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")
        assert api.ask(request) is True
        peaked = status(pid, "VmHWM") - before
        print(f"program.gcode.set.text: peak +{peaked / 2**20:.0f} MiB ({peaked / size:.2f}x the file)")
        api.close()
    finally:
        job.stop()


def loopback_transfer(count):
    """Seconds to send count bytes from one loopback socket to another and read them all."""
    server = socket.create_server(("127.0.0.1", 0))
    payload = b"x" * count

    def send():
        connection, _ = server.accept()
        with connection:
            connection.sendall(payload)

    sender = threading.Thread(target=send)
    sender.start()
    start = time.monotonic()
    with socket.create_connection(server.getsockname()) as client:
        received = 0
        while received < count:
            chunk = client.recv(1 << 20)
            if not chunk:
                break
            received += len(chunk)
    elapsed = time.monotonic() - start
    sender.join()
    server.close()
    return elapsed
