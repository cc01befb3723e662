"""The program text of velmoracnc headless, held by its hidden G-code editor, through the remote API: a program file
is read byte for byte as Windows-1252 text, shown whole by "program.info", extended by "program.gcode.add.text" and
written back by "program.save" with every byte it had. NUL characters, bytes that name no Windows-1252 character, and
CR-only and CR LF lines are kept.
"""

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

# A comment with NUL characters, an unassigned byte (0x81), the euro sign (0x80) and u-umlaut, then CR LF and CR lines.
RAW = b"(a\x00b \x81\x80\xfc)\r\nG0 X1\rM30"


def windows_1252(raw):
    """The text the program reads from the bytes: an unassigned byte stands for the character of its own code."""
    chars = []
    for b in raw:
        try:
            chars.append(bytes([b]).decode("cp1252"))
        except UnicodeDecodeError:
            chars.append(chr(b))
    return "".join(chars)


@pytest.fixture
def job(tmp_path):
    job = vj.Job(tmp_path / "run")
    api = job.api()
    yield api
    api.close()
    job.stop()


def test_program_text_keeps_every_byte_from_load_to_save(job, tmp_path):
    api = job
    program = tmp_path / "odd.ngc"
    program.write_bytes(RAW)
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True  # queued

    def code():
        return api.ask({"get": "program.info"})["code"]

    want = windows_1252(RAW)
    vj.wait_for(lambda: code() == want, what="the loaded program in program.info")
    # One more line, with a NUL character of its own, after the CR-less last line.
    assert api.ask({"cmd": "program.gcode.add.text", "text": "G1 Y2\x00;"}) is True
    assert code() == want + "\nG1 Y2\x00;"

    assert api.ask({"cmd": "program.save"}) is True  # queued
    vj.wait_for(lambda: program.read_bytes() == RAW + b"\nG1 Y2\x00;", what="the saved program")
