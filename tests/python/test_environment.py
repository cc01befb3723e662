import os
import pathlib
import signal
import subprocess
import sys

import velmora_job as vj


def test_python_is_debian_311():
    # The embedded interpreter of the program is Debian's CPython 3.11;
    # the helper modules must run on that same version.
    assert sys.version_info[:2] == (3, 11)


def test_a_missing_program_fails_the_run_under_ci(tmp_path):
    # An empty build folder: without CI the modules that need the programs skip; with CI=true the run fails at once
    # and names what is missing.
    test = tmp_path / "test_nothing.py"
    test.write_text("def test_nothing():\n    pass\n")
    conftest = pathlib.Path(__file__).resolve().parent / "conftest.py"
    (tmp_path / "conftest.py").write_text(conftest.read_text())
    for ci, code, says in (("", 0, ""), ("true", 1, "velmoracnc (")):
        # The copied conftest takes the test helpers from this folder, as the repository's pytest.ini has it do.
        here = str(pathlib.Path(__file__).resolve().parent)
        env = dict(os.environ, CI=ci, VX_BUILD_DIR=str(tmp_path / "no-build"),
                   PYTHONPATH=os.pathsep.join(filter(None, [here, os.environ.get("PYTHONPATH", "")])))
        for variable in ("VX_API_TEST_SERVER", "VX_FTP_TEST_SERVER"):
            env.pop(variable, None)
        run = subprocess.run(
            [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(test)],
            cwd=tmp_path,
            env=env,
            capture_output=True,
            text=True,
        )
        assert run.returncode == code, run.stdout + run.stderr
        assert says in run.stdout + run.stderr


def run_inner_tests(test, *options, **popen):
    """Runs the test file in a pytest run of its own, in its folder, under the project's root conftest; it must pass."""
    folder = test.parent
    shared = pathlib.Path(__file__).resolve().parents[2] / "conftest.py"
    (folder / "conftest.py").write_text(shared.read_text())
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *options, str(test)],
        cwd=folder,
        capture_output=True,
        text=True,
        **popen,
    )
    assert run.returncode == 0, run.stdout + run.stderr


def test_the_programs_a_test_starts_take_sigint_when_the_run_was_started_ignoring_it(tmp_path):
    # A run started in the background inherits SIGINT ignored; the programs its tests start must not, or a SIGINT that
    # comes early in their start is lost. The test of this inner run reads its child's ignored signals.
    test = tmp_path / "test_child.py"
    test.write_text(
        "import subprocess\n"
        "def test_child():\n"
        "    status = subprocess.run(['cat', '/proc/self/status'], capture_output=True, text=True).stdout\n"
        "    ignored = next(line for line in status.splitlines() if line.startswith('SigIgn:')).split()[1]\n"
        "    assert not int(ignored, 16) & (1 << (2 - 1)), 'SIGINT ignored'\n"
    )
    run_inner_tests(test, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))


def test_a_parallel_run_starts_its_slow_tests_on_different_workers(tmp_path):
    # The slow tests head the run; xdist's plain scheduler handed the first worker a block of the first tests, so they
    # all ran there one after the other while the other workers ended early.
    test = tmp_path / "test_spread.py"
    test.write_text(
        "import os, pathlib, pytest\n"
        "def record(name):\n"
        "    pathlib.Path(name).write_text(os.environ['PYTEST_XDIST_WORKER'])\n"
        "@pytest.mark.parametrize('n', range(40))\n"
        "def test_short(n):\n"
        "    pass\n"
        "@pytest.mark.slow\n"
        "@pytest.mark.parametrize('n', range(3))\n"
        "def test_slow(n):\n"
        "    record(f'slow{n}')\n"
    )
    (tmp_path / "pytest.ini").write_text("[pytest]\nmarkers =\n    slow: slow\n")
    run_inner_tests(test, "-n", "3")
    workers = {(tmp_path / f"slow{n}").read_text() for n in range(3)}
    assert len(workers) == 3, workers



def test_the_workers_of_a_parallel_run_pick_ports_from_shares_of_their_own(monkeypatch):
    # Two workers once picked one port within the seconds before the program of the first bound it: the second's
    # program failed to listen. Each worker now has a share of the range, below the ports of outgoing connections.
    monkeypatch.setenv("PYTEST_XDIST_WORKER_COUNT", "4")
    shares = []
    for worker in range(4):
        monkeypatch.setenv("PYTEST_XDIST_WORKER", f"gw{worker}")
        first, low = vj._port_range()
        assert all(first <= port < low for port in vj.free_ports(20))
        shares.append(range(first, low))
    assert all(a.stop <= b.start for a, b in zip(shares, shares[1:]))
    assert shares[-1].stop <= vj._ephemeral_ports()[0] and len(shares[0]) > 1000
    monkeypatch.delenv("PYTEST_XDIST_WORKER")
    monkeypatch.delenv("PYTEST_XDIST_WORKER_COUNT")
    # Alone, a test process picks from the whole range.
    first, low = vj._port_range()
    assert first == shares[0].start and low >= shares[-1].stop

CHURN = """
import sys
import x_display
display = x_display.Display(sys.argv[1])
while True:
    display.churn_windows()
"""


def test_the_window_tree_is_read_while_windows_come_and_go(tmp_path):
    # Windows made and destroyed all the time, as boxes and tooltips of the program are: a window gone while xwininfo
    # walks the tree failed the walk (about one walk in five here).
    display = vj.display_server("xwininfo")
    name = next(display)
    script = tmp_path / "churn.py"
    script.write_text(CHURN)
    here = str(pathlib.Path(__file__).resolve().parent)
    churn = subprocess.Popen([sys.executable, str(script), name], env=dict(os.environ, PYTHONPATH=here))
    try:
        for _ in range(100):
            assert "Root window" in vj.window_tree(name)
    finally:
        churn.kill()
        churn.wait()
        next(display, None)
