import os
import pathlib
import subprocess
import sys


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
