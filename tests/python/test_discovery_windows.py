"""The board discovery window and the EtherCAT monitor in the real program, headless on the board emulator, opened by
"show.ui.dialog" and found on an Xvfb display. The program's emulator answers discovery broadcasts, so the scenario
runs inside a private network namespace of its own (scripts/in-netns.sh); where none can be made it is skipped.
"""

import os
import subprocess
import sys

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SKIPPED = 77  # in-netns.sh: no namespace could be made


def test_discovery_and_ethercat_windows_open_on_the_display(tmp_path):
    scenario = vj.ROOT / "tests/python/discovery_windows_scenario.py"
    result = subprocess.run(["bash", str(vj.ROOT / "scripts/in-netns.sh"), sys.executable, str(scenario),
                             str(tmp_path)], capture_output=True, text=True, timeout=300,
                            env=dict(os.environ, PYTHONPATH=str(vj.ROOT / "tests/python")))
    if result.returncode == SKIPPED:
        pytest.skip(result.stderr.strip())
    assert result.returncode == 0, result.stdout + result.stderr
    assert "discovery window shown" in result.stdout
    assert "EtherCAT monitor shown and read" in result.stdout
