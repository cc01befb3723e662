"""Resident memory of velmoracnc headless after a 100 MB generated program is loaded over the remote API, against the
program file's size in the same run (aim: at most 3 times the file). The program ends on its second line, so that the
analysis that follows the load stops at once and the figure is the load's own: the text in the editor and what the
load and the compile's input copy keep of it.

Run: .venv/bin/python -m pytest -s bench/api_memory (prints the figures; nothing is timed)."""

import pathlib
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
        api.close()
    finally:
        job.stop()
    grown, peaked = after - before, peak - before
    print(
        f"\nprogram file {size / 2**20:.0f} MiB: resident +{grown / 2**20:.0f} MiB after the load "
        f"({grown / size:.2f}x the file), peak +{peaked / 2**20:.0f} MiB ({peaked / size:.2f}x)"
    )
