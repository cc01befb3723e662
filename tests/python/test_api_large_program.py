"""A large program through the remote API of velmoracnc headless costs a small multiple of its size: a load holds it
once in the editor (text and styles), "program.info" streams it from one shared copy, whatever the number of clients
asking at once, with the bytes it always had, and "program.gcode.set.text" of a large text does not copy it whole again
and again. Memory is read from /proc: the peak resident size from the moment before the request (not timed)."""

import json
import pathlib
import socket
import threading

import pytest

import velmora_job as vj

pytestmark = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc or boardemu is not built")

SIZE = 40 * 2**20
# Non-ASCII Windows-1252 characters and a tab in every line, so that the escape and the conversions are exercised.
LINE = b'G1 X123.456 Y-78.9 F1200 (\xe9t\xe9 "m\xfcller" \\ \x80\t)\n'


def status(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise AssertionError(field)


class Peak:
    """The growth of the peak resident size of the process from now on."""

    def __init__(self, pid):
        self.pid = pid
        pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")
        self.before = status(pid, "VmRSS")

    def growth(self):
        return status(self.pid, "VmHWM") - self.before


def escaped(text):
    """A JSON string's content as the API writes it: the short escapes, other control characters as upper-case
    \\u00XX, everything else as its UTF-8 bytes."""
    short = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}
    return "".join(short.get(c) or (f"\\u{ord(c):04X}" if ord(c) < 0x20 else c) for c in text).encode()


def answer_line(port, request):
    """One whole answer line read by a client of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=300) as s:
        s.sendall(json.dumps(request).encode() + b"\n")
        chunks = []
        while not chunks or not chunks[-1].endswith(b"\r\n"):
            chunk = s.recv(1 << 20)
            assert chunk, "the connection ended before the answer"
            chunks.append(chunk)
        return b"".join(chunks)


@pytest.fixture(scope="module")
def loaded(tmp_path_factory):
    """The job with the large program loaded, and the growth of the peak resident size during the load."""
    folder = tmp_path_factory.mktemp("large")
    program = folder / "large.ngc"
    program.write_bytes(b"G0 X0\nM30\n" + LINE * ((SIZE - 10) // len(LINE)))
    job = vj.Job(folder / "run")
    api = job.api()
    api.sock.settimeout(300)
    api.ask({"get": "cnc.info"})
    peak = Peak(job.ready["velmoracnc"])
    assert api.ask({"cmd": "program.load", "name": str(program)}) is True
    log = job.machine / "velmoracnc1.log"
    done = f'"program.load" of "{program}" FINISHED'
    vj.wait_for(lambda: done in log.read_text(encoding="utf-8-sig", errors="replace"), timeout=300, what="the load")
    yield job, api, program, peak.growth()
    api.close()
    job.stop()


def test_a_loaded_program_costs_at_most_three_times_its_size(loaded):
    # The file's bytes, their text and the editor's copy were held at once: five times the file at the peak.
    _, _, program, growth = loaded
    assert growth <= 3 * program.stat().st_size, f"{growth / program.stat().st_size:.2f} times the file"


@pytest.mark.slow
def test_program_info_streams_one_shared_copy_with_the_bytes_it_always_had(loaded):
    # Each request copied the text five times over (twelve times the file at the peak), so clients asking at once
    # multiplied it; now the text is copied once for all of them and escaped a piece at a time as it is sent.
    job, _, program, _ = loaded
    text = program.read_bytes().decode("cp1252")
    want = b'{"res":{"file.name":"' + escaped(str(program)) + b'","code":"' + escaped(text) + b'"}}\r\n'
    peak = Peak(job.ready["velmoracnc"])
    answers = [None] * 3
    readers = [threading.Thread(target=lambda i=i: answers.__setitem__(i, answer_line(job.ready["api"], {
        "get": "program.info"}))) for i in range(3)]
    for reader in readers:
        reader.start()
    for reader in readers:
        reader.join(300)
    assert all(answer == want for answer in answers)
    assert peak.growth() <= 1.5 * len(text), f"{peak.growth() / len(text):.2f} times the text"


def test_a_line_added_to_a_large_program_does_not_copy_it(loaded):
    # The whole text was read out, extended and set again: five times the program at the peak for one line.
    job, api, program, _ = loaded
    before = api.ask({"get": "program.info"})["code"]
    peak = Peak(job.ready["velmoracnc"])
    assert api.ask({"cmd": "program.gcode.add.text", "text": "G1 Y2 (\u00e9)"}) is True
    growth = peak.growth()
    assert growth <= 0.5 * len(before), f"{growth / len(before):.2f} times the program"
    assert api.ask({"get": "program.info"})["code"] == before + "G1 Y2 (\u00e9)"


@pytest.mark.slow
def test_set_text_of_a_large_text_does_not_copy_it_whole_again_and_again(loaded):
    # The request line, its decoded text, the parsed member, its trimmed copy and the editor's pieces were held at
    # once: nine to eleven times the text at the peak.
    job, api, program, _ = loaded
    text = "  \n" + program.read_bytes().decode("cp1252").replace("G0 X0", "G0 X1", 1) + "\n\t "
    peak = Peak(job.ready["velmoracnc"])
    assert api.ask({"cmd": "program.gcode.set.text", "text": text}) is True
    growth = peak.growth()
    assert growth <= 6 * len(text), f"{growth / len(text):.2f} times the text"
    code = api.ask({"get": "program.info"})["code"]
    assert code == text.strip() and code.startswith("G0 X1\n")
