"""The remote API server over real sockets, seen by a client of the standard library.

The server under test is api_test_server: the program's server and request engine with test handlers (see
velmoracnc/services/tests/APITestHandlers.h). Certificates are made with the openssl command in each test session.
"""

import json
import os
import pathlib
import socket
import ssl
import time

import pytest
from server_process import ServerProcess
from tls_certificates import client_context, make_certificates

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVER = pathlib.Path(
    os.environ.get(
        "VX_API_TEST_SERVER",
        ROOT / os.environ.get("VX_BUILD_DIR", "build") / "velmoracnc/services/tests/api_test_server",
    )
)

pytestmark = pytest.mark.skipif(not SERVER.exists(), reason=f"{SERVER} is not built")


@pytest.fixture
def start_server():
    servers = []

    def start(*args):
        server = ServerProcess([SERVER, *args])
        servers.append(server)
        return server

    yield start
    for server in servers:
        assert server.stop() in (0, 1)


class Client:
    def __init__(self, port, context=None, timeout=10):
        raw = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock = context.wrap_socket(raw, server_hostname="localhost") if context else raw
        self.file = self.sock.makefile("rb")

    def send(self, data: bytes):
        self.sock.sendall(data)

    def line(self) -> bytes:
        return self.file.readline()

    def ask(self, request) -> dict:
        text = request if isinstance(request, bytes) else json.dumps(request).encode()
        self.send(text + b"\n")
        line = self.line()
        assert line.endswith(b"\r\n"), line
        return json.loads(line)

    def close(self):
        self.file.close()
        self.sock.close()


@pytest.fixture
def client(start_server):
    server = start_server()
    c = Client(server.port)
    yield c
    c.close()


NULL = {"res": None}
FALSE = {"res": False}
MAIN = {"res": {"thread": "main"}}
CALLING = {"res": {"thread": "calling"}}


def test_requests_in_one_segment_are_answered_in_order_one_line_each(client):
    client.send(b'{"get":"cnc.info"}\n{"get":"enabled.commands"}\r\n{"cmd":"cnc.homing","axes.mask":7}\n')
    lines = [client.line() for _ in range(3)]
    assert all(line.endswith(b"\r\n") for line in lines)
    assert [json.loads(line) for line in lines] == [MAIN, CALLING, {"res": {"value": 7}}]


def test_a_request_is_answered_only_after_its_line_feed(client):
    # Had the server answered a piece, the first answer would be a null for that piece.
    for piece in (b'{"get":"cnc.', b'in', b'fo"}'):
        client.send(piece)
    client.send(b"\r")
    client.send(b'\n{"get":"enabled.commands"}\n')
    assert json.loads(client.line()) == MAIN
    assert json.loads(client.line()) == CALLING


@pytest.mark.parametrize(
    "request_line",
    [
        b"",
        b"\r",
        b"{",
        b'{"get":"cnc.info"',
        b'{"get":"cnc.info"} trailing',
        b'[{"get":"cnc.info"}]',
        b'"cnc.info"',
        b"42",
        b'{"get":"CNC.INFO"}',
        b'{"get":"Cnc.info"}',
        b'{"get":"no.such.request"}',
        b'{"get":5}',
        b'{"get":"vm.geometry.info"}',  # a row without a handler in the test server's tables
        b'{"cmd":"cnc.homing"}',  # required argument absent
        b'{"cmd":"cnc.homing","axes.mask":"7"}',
        b'{"cmd":"cnc.homing","axes.mask":7.5}',
        b'{"cmd":"cnc.homing","axes.mask":4294967297}',  # beyond 32 bits: absent, never wrapped to 1
        b'{"cmd":"cnc.homing","axes.mask":-2147483649}',
        b'{"cmd":"cnc.mdi.command","command":5}',
        b'{"get":"\xff\xfe"}',  # not UTF-8
        b"\xc3(",
        b"[" * (1 << 20),  # a megabyte of brackets
    ],
)
def test_what_is_not_a_served_request_answers_null(client, request_line):
    assert client.ask(request_line) == NULL
    assert client.ask({"get": "cnc.info"}) == MAIN  # the connection goes on


def test_arguments_and_group_precedence(client):
    assert client.ask({"cmd": "cnc.homing", "axes.mask": 2147483647}) == {"res": {"value": 2147483647}}
    assert client.ask({"cmd": "cnc.jog.command"}) == {"res": {"value": 0}}  # optional: absent gives 0
    for wrong in (4294967297, 0.5, "1", None, [1]):  # no whole 32-bit integer: as absent, 0
        assert client.ask({"cmd": "cnc.jog.command", "command": wrong}) == {"res": {"value": 0}}, wrong
    assert client.ask({"cmd": "program.analysis"}) == {"res": ""}
    assert client.ask({"cmd": "cnc.homing", "axes.mask": 1, "get": "cnc.info"}) == {"res": {"value": 1}}
    assert client.ask({"cmd": 1, "get": "cnc.info"}) == MAIN  # "cmd" that is no text does not count
    assert client.ask({"get": "cnc.info", "set": "override"}) == MAIN
    assert client.ask({"set": "override"}) == {"res": True}


def test_disabled_groups_answer_null_and_get_is_always_served(start_server):
    c = Client(start_server("--groups", "none").port)
    assert c.ask({"cmd": "cnc.homing", "axes.mask": 1}) == NULL
    assert c.ask({"cmd": "cnc.homing", "axes.mask": 1, "get": "cnc.info"}) == NULL  # "cmd" wins, even when off
    assert c.ask({"set": "override"}) == NULL
    assert c.ask({"set": "server.settings", "unicode.escaped.sequence": True}) == NULL
    assert c.ask({"get": "cnc.info"}) == MAIN
    c.close()


def test_failing_handlers_answer_false_and_the_next_line_is_served(client):
    for name in ("cnc.start", "cnc.stop", "cnc.pause"):  # std exception, silent abort, anything else
        assert client.ask({"cmd": name}) == FALSE
        assert client.ask({"get": "enabled.commands"}) == CALLING
    # A handler that fails after leaving raw bytes: false, and no bytes follow.
    assert client.ask({"get": "toolpath.data", "size": -1}) == FALSE
    assert client.ask({"get": "cnc.info"}) == MAIN


def test_a_feature_tested_first_refuses_without_running_the_handler(start_server):
    without = Client(start_server().port)
    assert without.ask({"cmd": "cnc.continue"}) == FALSE
    without.close()
    with_feature = Client(start_server("--feature", "66").port)  # the feature that lets a paused job continue
    assert with_feature.ask({"cmd": "cnc.continue"}) == {"res": True}
    with_feature.close()


def test_raw_bytes_follow_exactly_as_announced(client):
    for size in (0, 1, 100000):
        client.send(json.dumps({"get": "toolpath.data", "size": size}).encode() + b"\n")
        assert json.loads(client.line()) == {"res": {"data_size": size}}
        data = client.file.read(size)
        assert data == bytes(i % 251 for i in range(size))
        assert client.ask({"get": "cnc.info"}) == MAIN


def test_an_empty_answer_writes_nothing(client):
    client.send(b'{"get":"system.info"}\n{"get":"cnc.info"}\n')
    assert json.loads(client.line()) == MAIN


def test_text_escaping_is_a_setting_of_one_connection(start_server):
    server = start_server()
    a, b = Client(server.port), Client(server.port)
    text = "quote\" back\\ tab\t à 😀"
    plain = {"res": text}
    assert a.ask({"cmd": "cnc.mdi.command", "command": text}) == plain
    assert a.ask({"set": "server.settings"}) == FALSE
    assert a.ask({"set": "server.settings", "unicode.escaped.sequence": 1}) == FALSE
    assert a.ask({"set": "server.settings", "unicode.escaped.sequence": True}) == {"res": True}
    a.send(json.dumps({"cmd": "cnc.mdi.command", "command": text}).encode() + b"\n")
    raw = a.line()
    assert raw == b'{"res":"quote\\" back\\\\ tab\\t \\u00E0 \\uD83D\\uDE00"}\r\n'
    assert json.loads(raw) == plain
    assert b.ask({"cmd": "cnc.mdi.command", "command": text}) == plain  # the other connection is unchanged
    b.send(json.dumps({"cmd": "cnc.mdi.command", "command": "à"}, ensure_ascii=False).encode() + b"\n")
    assert b.line() == '{"res":"à"}\r\n'.encode()
    a.close()
    b.close()


def test_a_line_over_the_limit_closes_the_connection(start_server):
    server = start_server("--max-line", "64")
    c = Client(server.port)
    assert c.ask(b'{"cmd":"program.analysis","mode":"' + b"x" * 20 + b'"}') == {"res": "x" * 20}
    c.send(b"x" * 65)  # no line end yet, already too long
    assert c.line() == b""
    c.close()
    c = Client(server.port)
    c.send(b'{"get":"cnc.info"}' + b" " * 60 + b"\n")
    assert c.line() == b""
    c.close()
    assert Client(server.port).ask({"get": "cnc.info"}) == MAIN  # the server goes on


def test_unserved_bytes_of_all_connections_together_are_bounded(start_server):
    server = start_server("--max-buffered", "1000000")
    a, b = Client(server.port), Client(server.port)
    # Two unfinished lines, each under the bound and under the line limit, together over the bound.
    a.send(b'{"get":"cnc.info","pad":"' + b"x" * 600000)
    assert a.ask(b'"}') == MAIN  # a finished line is served and leaves the count
    a.send(b'{"get":"cnc.info","pad":"' + b"x" * 600000)
    time.sleep(0.2)  # a's bytes are counted before b's arrive
    try:
        b.send(b"y" * 600000)
        closed = b.line() == b""
    except (ConnectionResetError, BrokenPipeError):
        closed = True
    assert closed  # the connection whose bytes went over the bound
    b.close()
    assert a.ask(b'"}') == MAIN  # the other one goes on
    a.close()
    assert Client(server.port).ask({"get": "cnc.info"}) == MAIN


def wait_for_lines(path: pathlib.Path, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        lines = path.read_text(encoding="utf-8-sig").splitlines() if path.exists() else []
        if predicate(lines) or time.monotonic() > deadline:
            return lines
        time.sleep(0.01)


def test_request_log_escapes_client_text_and_cuts_long_answers(start_server, tmp_path):
    log = tmp_path / "cnc.log"
    c = Client(start_server("--log", str(log), "--log-activity").port)
    assert c.ask(b'{"cmd":"program.analysis","mode":"a\x01b"}') == NULL  # a raw control character: no JSON
    whole = c.ask({"get": "cnc.parameters", "length": 1024})
    cut = c.ask({"get": "cnc.parameters", "length": 1025})
    assert len(json.dumps(whole, separators=(",", ":"))) == 1024
    assert len(json.dumps(cut, separators=(",", ":"))) == 1025
    lines = wait_for_lines(log, lambda ls: sum("RES" in line for line in ls) >= 3)
    requests = [line for line in lines if "API REQ" in line]
    answers = [line for line in lines if "    RES " in line]
    assert len(requests) == 3 and len(answers) == 3
    assert "[INFOS]" in requests[0]
    assert '"mode":"a\\x01b"' in requests[0] and "\x01" not in requests[0]
    assert answers[1].endswith('x"}') and len(answers[1].split(" <- ", 1)[1]) == 1024
    assert answers[2].endswith('xxx ... <cutted response> ...}')
    assert len(answers[2].split(" <- ", 1)[1]) == 120 + len(" ... <cutted response> ...}")
    peer = requests[0].split("API REQ ", 1)[1].split(" -> ", 1)[0]
    assert peer.startswith("[      127.0.0.1:") and len(peer) == len("[") + 15 + 1 + 5 + len("]")
    c.close()


# ---------------------------------------------------------------------------------------------------------------------
# TLS


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    return make_certificates(tmp_path_factory.mktemp("certificates"))


@pytest.mark.parametrize("policy", ["1.2", "1.3"])
@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3])
def test_tls_versions_by_policy(start_server, certificates, policy, version):
    server = start_server("--tls", policy, "--certs", str(certificates))
    assert server.ready["ready"] is True
    context = client_context(certificates, minimum=version, maximum=version)
    if policy == "1.3" and version == ssl.TLSVersion.TLSv1_2:
        with pytest.raises((ssl.SSLError, ConnectionError)):
            Client(server.port, context)
        return
    c = Client(server.port, context)
    assert c.sock.version() == {ssl.TLSVersion.TLSv1_2: "TLSv1.2", ssl.TLSVersion.TLSv1_3: "TLSv1.3"}[version]
    assert c.sock.getpeercert()["subject"] == ((("commonName", "localhost"),),)
    assert c.ask({"get": "cnc.info"}) == MAIN
    c.send(b'{"get":"toolpath.data","size":70000}\n{"get":"enabled.commands"}\n')
    assert json.loads(c.line()) == {"res": {"data_size": 70000}}
    assert c.file.read(70000) == bytes(i % 251 for i in range(70000))
    assert json.loads(c.line()) == CALLING
    c.close()


def test_a_plain_client_on_a_tls_port_is_dropped(start_server, certificates):
    server = start_server("--tls", "1.2", "--certs", str(certificates))
    c = Client(server.port)
    c.send(b'{"get":"cnc.info"}\n')
    try:
        received = c.file.read()  # up to the server's close: at most a TLS alert, never an answer
    except ConnectionResetError:
        received = b""
    assert b'"res"' not in received
    c.close()
    # TLS clients are still served.
    assert Client(server.port, client_context(certificates)).ask({"get": "cnc.info"}) == MAIN


def test_a_tls_handshake_that_never_completes_is_dropped(start_server, certificates):
    server = start_server("--tls", "1.2", "--certs", str(certificates), "--handshake-ms", "300")
    c = Client(server.port)  # connects, and never starts TLS
    assert c.file.read() == b""  # closed by the server after its time-out, well before the client's 10 s
    c.close()
    assert Client(server.port, client_context(certificates)).ask({"get": "cnc.info"}) == MAIN


@pytest.mark.slow
def test_tls_start_refuses_weak_or_missing_files(start_server, tmp_path):
    log = tmp_path / "cnc.log"
    weak = make_certificates(tmp_path / "weak", bits=1024)
    server = start_server("--tls", "1.2", "--certs", str(weak), "--log", str(log))
    assert server.ready["ready"] is False
    assert "too small" in server.ready["error"]
    assert server.stop() == 1
    text = log.read_text(encoding="utf-8-sig")
    assert "[ERROR] API server not started:" in text and "too small" in text

    for missing in ("server-cert.pem", "server-key.pem", "root-cert.pem"):
        folder = make_certificates(tmp_path / ("without-" + missing))
        (folder / missing).unlink()
        server = start_server("--tls", "1.3", "--certs", str(folder))
        assert server.ready["ready"] is False and missing in server.ready["error"]

    other = make_certificates(tmp_path / "other")
    mismatched = make_certificates(tmp_path / "mismatched")
    (mismatched / "server-key.pem").write_bytes((other / "server-key.pem").read_bytes())
    server = start_server("--tls", "1.2", "--certs", str(mismatched))
    assert server.ready["ready"] is False and "mismatch" in server.ready["error"]


def test_a_busy_port_fails_the_start(start_server):
    first = start_server()
    second = start_server("--port", str(first.port))
    assert second.ready["ready"] is False
    assert str(first.port) in second.ready["error"]
