"""The live fixture of the client tests: headless velmoracnc on the board emulator (velmora_job.Job), with the
server's request log on, one per test module, and a client of it."""

import machine_link as ml
import pytest
import velmora_job as vj
from live_job import Live, live_fixture

live = live_fixture("live")


@pytest.fixture(scope="module")
def link(live):
    """A client of the module's job, connected, the board link open and the machine idle."""
    link = ml.MachineLink()
    assert link.connect("127.0.0.1", live.port)
    assert link.cnc_connection_open() is True
    vj.wait_for(lambda: link.get_cnc_info().state_machine == ml.SM_IDLE, what="idle")
    yield link
    link.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        for name, value in getattr(item, "funcargs", {}).items():
            if isinstance(value, Live):
                report.sections.append((f"velmoracnc1.log of {name}", value.log_text()[-20000:]))
