"""What the client tests share: the live job (headless velmoracnc on the board emulator, velmora_job.Job, with
the server's request log on) and the helpers around it. A module of its own name, since several test folders have a
conftest of their own in one session."""

import pathlib
import re

import pytest
import velmora_job as vj

ROOT = pathlib.Path(__file__).resolve().parents[2]
STANDIN = pathlib.Path(__file__).resolve().parent / "standin"

needs_build = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc and boardemu are not built")


def set_service_values(run_dir, **values):
    """Changes attributes of the service servers element in the machine's program settings."""
    desktop = vj.machine_folder(run_dir) / "velmoracnc1.xml"
    text = desktop.read_text(encoding="utf-8")
    for key, value in values.items():
        text, count = re.subn(f'{key}="[^"]*"', f'{key}="{value}"', text)
        assert count == 1, key
    desktop.write_text(text, encoding="utf-8")


class Live:
    """One running job and what the tests read of it."""

    def __init__(self, run_dir, switches=("/log_api_server_activity",)):
        self.run_dir = pathlib.Path(run_dir)
        self.job = vj.Job(self.run_dir, env={"LANG": "C.UTF-8", "LANGUAGE": ""}, switches=list(switches))
        self.port = self.job.ready["api"]
        self.control = self.job.control()

    @property
    def log_path(self):
        return self.job.machine / "velmoracnc1.log"

    def log_text(self):
        try:
            return self.log_path.read_text(encoding="utf-8", errors="replace")
        except OSError as error:
            return f"(no log: {error})"

    def log_mark(self):
        return len(self.log_text())

    def requests_since(self, mark):
        """The request lines the server logged after the mark, as received."""
        return re.findall(r"API REQ \[[^\]]*\] -> (.*)", self.log_text()[mark:])

    def logged_requests(self, until):
        """The request lines the server logged, as received, once one holding the text until is among them (the log
        is written behind the replies)."""
        found = []

        def logged():
            found[:] = self.requests_since(0)
            return any(until in line for line in found)

        vj.wait_for(logged, what=f"{until} in the server log")
        return found

    def records(self, kind, since=0):
        return self.control(cmd="records", kind=kind, since=since)["records"]

    def stop(self):
        self.control.close()
        self.job.stop()


def start_live(run_dir, prepare=None, **kwargs):
    vj.prepare_machine(run_dir)
    if prepare:
        prepare(run_dir)
    return Live(run_dir, **kwargs)


def live_fixture(folder, prepare=None):
    """A module's own live fixture: a job started in a fresh folder, on the sample machine as prepare leaves it."""

    @pytest.fixture(scope="module")
    def live(tmp_path_factory):
        if not vj.BUILT:
            pytest.skip("velmoracnc and boardemu are not built")
        job = start_live(tmp_path_factory.mktemp(folder) / "run", prepare)
        yield job
        job.stop()

    return live
