"""Session checks of the Python tests. Modules that need a built program skip when it is missing, so that a developer
can run the pure-Python ones without a build; under CI=true a missing program fails the whole run instead, with the
list of what is missing, so that a broken build never passes as skipped modules."""

import os
import pathlib

import pytest
import velmora_job as vj

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("VX_BUILD_DIR", "build")

# The programs the modules start: name, path below the build folder, environment variable that may name another one.
BUILT_PROGRAMS = (
    ("velmoracnc", "velmoracnc/app/velmoracnc", None),
    ("boardemu", "boardemu/boardemu", None),
    ("api_test_server", "velmoracnc/services/tests/api_test_server", "VX_API_TEST_SERVER"),
    ("ftp_test_server", "velmoracnc/services/tests/ftp_test_server", "VX_FTP_TEST_SERVER"),
)


def missing_programs():
    missing = []
    for name, below_build, variable in BUILT_PROGRAMS:
        path = pathlib.Path(os.environ.get(variable, BUILD / below_build)) if variable else BUILD / below_build
        if not path.is_file():
            missing.append(f"{name} ({path})")
    return missing


def pytest_sessionstart(session):
    if os.environ.get("CI", "").lower() != "true":
        return
    missing = missing_programs()
    if missing:
        pytest.exit(
            "CI=true and programs the tests need are not built: "
            + ", ".join(missing)
            + ". Build them first (scripts/build.sh build ...) or set VX_BUILD_DIR to the build folder.",
            returncode=pytest.ExitCode.TESTS_FAILED,
        )


@pytest.fixture
def job(tmp_path):
    """The main job on the sample machine in a run folder of the test's own; a module that prepares its machine first
    has a job fixture of its own."""
    job = vj.Job(tmp_path / "run")
    yield job
    job.stop()
