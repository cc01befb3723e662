"""The live fixture of the client tests: headless velmoracnc on the board emulator (velmora_job.Job), with the
server's request log on, one per test module."""

import pytest
import velmora_job as vj
from live_job import Live, start_live


@pytest.fixture(scope="module")
def live(tmp_path_factory):
    if not vj.BUILT:
        pytest.skip("velmoracnc and boardemu are not built")
    job = start_live(tmp_path_factory.mktemp("live") / "run")
    yield job
    job.stop()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        for name, value in getattr(item, "funcargs", {}).items():
            if isinstance(value, Live):
                report.sections.append((f"velmoracnc1.log of {name}", value.log_text()[-20000:]))
