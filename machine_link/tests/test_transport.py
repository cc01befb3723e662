"""machine_link's module set-up, conversions, record comparison, connection and transport: tables, framing that a
real server never sends (over a socket pair), and the live program on the board emulator (TCP, TLS, in-process)."""

import ast
import inspect
import json
import logging
import math
import os
import pathlib
import socket
import ssl
import subprocess
import sys
import threading
import time
import types
from datetime import datetime, timedelta, timezone

import machine_link as ml
import pytest
import velmora_job as vj
from live_job import ROOT, STANDIN, needs_build, set_service_values
from server_process import ServerProcess
from scripted import Scripted
from tls_certificates import make_certificates, openssl

ML = ml.MachineLink
send = ML._MachineLink__send_command
send_raw = ML._MachineLink__send_command_raw
execute = ML._MachineLink__execute_request
evaluate = ML._MachineLink__evaluate_response

API_TEST_SERVER = vj.BUILD / "velmoracnc/services/tests/api_test_server"


# ---------------------------------------------------------------------------------------------------------------------
# Module set-up and conversions
# ---------------------------------------------------------------------------------------------------------------------


def test_module_set_up_outside_the_embedding_program():
    assert ml.cnc_direct_access_available is False and not hasattr(ml, "cda")
    # The runtime services the operations look up by name.
    import base64, math, statistics, time, typing
    assert (ml.ssl, ml.math, ml.json, ml.time, ml.base64, ml.socket) == (ssl, math, json, time, base64, socket)
    assert (ml.Any, ml.List, ml.median) == (typing.Any, typing.List, statistics.median)
    assert (ml.datetime, ml.timedelta, ml.import_module) == (datetime, timedelta, __import__("importlib").import_module)
    assert ml.__version__ == "1.5.3"
    assert ml.__doc__.splitlines()[0].startswith("API client of VelmoraCNC")
    # Values whose spelling or numbering is easy to get wrong.
    assert (ml.SD_STOPPED, ml.SP_STOPPED, ml.ST_STOPPED) == (1, 0, 0)
    assert (ml.KM_TILTING_HEAD_CB_CUSTOM, ml.AT_GANTRY_3, ml.WO_ST_DO_NOT_EXITS) == (100, 7, 8)
    assert (ml.UID_ID_FIRST, ml.UID_ID_LAST) == (1, 12)
    # One numbering with the server: 7 opens the macros manager, 8 changes the board's address.
    assert (ml.UID_ID_MACROS_MANAGEMENT, ml.UID_ID_CHANGE_BOARD_IP) == (7, 8)
    assert [ml.FS_NM_AUX_01, ml.FS_NM_AUX_32] == [40, 71]
    assert ml.X2C_AXIS_MASK == 63 and ml.U_AXIS_MASK == 64


def test_no_name_is_looked_up_through_globals_or_its_private_class_form():
    """Module names are read as names, and the module's functions reach the transport through its own object rather
    than through the client's private methods."""
    tree = ast.parse(pathlib.Path(ml.__file__).read_text(encoding="utf-8"))
    calls = [node.func.id for node in ast.walk(tree) if isinstance(node, ast.Call) and isinstance(node.func, ast.Name)]
    assert "globals" not in calls
    assert not [node.attr for node in ast.walk(tree) if isinstance(node, ast.Attribute)
                and node.attr.startswith("_MachineLink__")]


def test_allowed_function_state_pairs():
    combo = ml.FS_ALLOWED_COMBO
    assert list(combo) == [0, 1, 10, 11, 20, 21, 30, *range(40, 72)]
    for name, modes in combo.items():
        assert modes == ({3, 4, 5} if name == ml.FS_NM_JOG_MODE else {0, 1, 2}), name
    assert {2, 31, 72}.isdisjoint(combo)


@pytest.mark.parametrize(
    "reply, result",
    [
        ('{"res":true}', True),
        ('{"res":"TRUE"}', True),
        ('{"res":false}', False),
        ('{"res":null}', False),
        ('{"res":1}', False),
        ("", False),
        ("not json", False),
        ("[true]", False),
        ('{"other":true}', False),
        ('"res"', False),
    ],
)
def test_evaluate_response(reply, result):
    assert evaluate(reply) is result


def test_conversions():
    b, i, s = ML._MachineLink__b, ML._MachineLink__i, ML._MachineLink__s
    for value, want in ((None, False), ("", False), ([], False), ("false", True), ("0", True), (0.0, False)):
        assert b(value) is want, value
    for value, want in (("12", 12), (" -7 ", -7), (-3.9, -3), (True, 1), (5, 5)):
        assert i(value) == want and type(i(value)) is int, value
    for value in (None, "1.5", float("nan"), [1]):
        with pytest.raises((TypeError, ValueError)):
            i(value)
    for value, want in ((None, "None"), (True, "True"), (1.5, "1.5"), (10, "10"), ("x", "x")):
        assert s(value) == want
    for fn, bad in ((evaluate, b"{}"), (ML.create_compact_json_request, None), (execute, None)):
        with pytest.raises(TypeError):
            fn(ML(), bad) if fn is execute else fn(bad)


def test_compact_json_request():
    make = ML.create_compact_json_request
    assert make({}) == "{}"
    assert make({"get": "toolpath.data", "mode": 1}) == '{"get":"toolpath.data","mode":1}'
    assert make({"t": "é😀", "n": float("nan"), "z": None, "b": False}) == (
        '{"t":"\\u00e9\\ud83d\\ude00","n":NaN,"z":null,"b":false}'
    )
    from collections import OrderedDict

    for bad in (OrderedDict(), [], None):
        with pytest.raises(TypeError):
            make(bad)
    with pytest.raises(TypeError):
        make({"when": datetime(2024, 1, 1)})


@pytest.mark.parametrize(
    "value, filetime",
    [
        (datetime(1601, 1, 1), 0),
        (datetime(1601, 1, 1, 0, 0, 1), 10000000),
        (datetime(1601, 1, 2), 864000000000),
        (datetime(1970, 1, 1), 116444736000000000),
        (datetime(2024, 1, 1), 133485408000000000),
        # An aware value is taken to UTC first: 10:00 at +02:00 is 08:00 UTC.
        (datetime(2024, 1, 1, 10, tzinfo=timezone(timedelta(hours=2))), 133485408000000000 + 8 * 36000000000),
        (datetime(1600, 12, 31, 23, 59, 59, 999999), -10),
    ],
)
def test_datetime_to_filetime(value, filetime):
    assert ML.datetime_to_filetime(value) == filetime
    naive = value.astimezone(timezone.utc).replace(tzinfo=None) if value.tzinfo else value
    assert ML._MachineLink__d(filetime) == naive


@pytest.mark.parametrize(
    "filetime, value",
    [
        (0, datetime(1601, 1, 1)),
        (9, datetime(1601, 1, 1)),
        (10, datetime(1601, 1, 1, 0, 0, 0, 1)),
        (-1, datetime(1600, 12, 31, 23, 59, 59, 999999)),
        (116444736000000000, datetime(1970, 1, 1)),
        (116444736000000000.7, datetime(1970, 1, 1)),
        (10**20, datetime.min),
        (True, datetime(1601, 1, 1)),
    ],
)
def test_filetime_to_datetime(filetime, value):
    assert ML._MachineLink__d(filetime) == value


def test_filetime_refuses_what_is_no_number():
    for bad in (None, "0"):
        with pytest.raises(TypeError, match="Argument 'filetime' has incorrect type"):
            ML._MachineLink__d(bad)


class Rec(ml.APIComparableMixin):
    def __init__(self, **values):
        self.__dict__.update(values)


class SubRec(Rec):
    pass


class Entry:
    def __init__(self, text):
        self.text = text


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (1, 1.0, False),
        (1, True, False),
        ([1, 2], [2, 1], False),
        ([1, 2], (1, 2), False),
        ([], [], True),
        ({"a": 1, "b": 2}, {"b": 2, "a": 1}, True),
        ({"a": 1}, {"a": 1, "b": 2}, False),
        (float("nan"), float("nan"), False),
        ([Entry("x")], [Entry("x")], True),
        ([Entry("x")], [Entry("y")], False),
        (datetime(2024, 1, 1), datetime(2024, 1, 1), True),
        (None, None, True),
        ((Entry("x"),), (Entry("x"),), False),  # a tuple compares its members by their own equality
    ],
)
def test_deep_compare(a, b, equal):
    assert ml._deep_compare(a, b) is equal


def test_record_comparison():
    a, b = Rec(x=1.0, items=[Entry("a")]), Rec(x=1.0, items=[Entry("a")])
    assert a.is_equal(b) and ml.APIComparableMixin.are_equal(a, b) and a != b
    assert not a.is_equal(Rec(x=1, items=[Entry("a")]))
    assert ml.APIComparableMixin.are_equal(None, None)
    assert not ml.APIComparableMixin.are_equal(a, None) and not ml.APIComparableMixin.are_equal(None, a)
    assert not a.is_equal(None)
    sub = SubRec(x=1.0, items=[Entry("a")])
    assert a.is_equal(sub) and not sub.is_equal(a) and not Rec.are_equal(a, sub)
    b.extra = 1
    assert not a.is_equal(b)
    assert not Rec(x=float("nan")).is_equal(Rec(x=float("nan")))


# ---------------------------------------------------------------------------------------------------------------------
# Framing over a socket pair
# ---------------------------------------------------------------------------------------------------------------------


class Peer:
    """The server's end of a socket pair: reads one request line, then writes the scripted chunks."""

    def __init__(self, chunks, close=False, delay=0.01):
        self.link = ML()
        client, self.server = socket.socketpair()
        self.link.ipc = self.link.socket = client
        self.link.is_connected = True
        self.requests = []
        self.unsent = 0
        self.thread = threading.Thread(target=self.serve, args=(chunks, close, delay), daemon=True)
        self.thread.start()

    def serve(self, chunks, close, delay):
        data = b""
        while not data.endswith(b"\n"):
            try:
                part = self.server.recv(65536)
            except OSError:
                return
            if not part:
                return
            data += part
        self.requests.append(data)
        for sent, chunk in enumerate(chunks):
            try:
                self.server.sendall(chunk)
            except OSError:  # the client gave up and closed
                self.unsent = len(chunks) - sent
                return
            time.sleep(delay)
        if close:
            self.server.close()

    def finish(self):
        self.thread.join(5)
        if self.server.fileno() >= 0:
            self.server.close()


REPLY = b'{"res":{"code":"\xc3\xa9"}}'


@pytest.mark.parametrize(
    "chunks, close, reply, open_after",
    [
        ([REPLY + b"\n"], False, REPLY.decode(), True),
        ([bytes([c]) for c in REPLY + b"\n"], False, REPLY.decode(), True),  # split at every byte
        ([REPLY + b"\nand more"], False, REPLY.decode(), True),  # what follows the LF is dropped
        ([b'{"res":true}\r\n'], False, '{"res":true}\r', True),  # a CR stays
        ([b"\n"], False, "", True),
        ([b'{"res":'], True, "", False),  # the server closes in the middle of the reply
        ([b"x" * 300 + b"\n"], False, "", False),  # a line above the cap
        ([b"x" * 200, b"x" * 200], False, "", False),  # a line growing above the cap without its end
    ],
)
def test_text_framing(chunks, close, reply, open_after):
    peer = Peer(chunks, close)
    peer.link.max_reply_size = 256
    assert send(peer.link, '{"get":"x"}') == reply
    peer.finish()
    assert peer.requests == [b'{"get":"x"}\n']
    assert peer.link.is_connected is open_after
    if not open_after:
        assert peer.link.ipc is None and peer.link.connection_port == 0


def test_text_framing_bad_utf8_is_raised_and_keeps_the_connection():
    peer = Peer([b'{"res":"\xff"}\n'])
    with pytest.raises(UnicodeDecodeError):
        send(peer.link, '{"get":"x"}\n')
    peer.finish()
    assert peer.requests == [b'{"get":"x"}\n'] and peer.link.is_connected  # an LF already there stays single


HEADER = b'{"res":{"data_size":5}}\n'


@pytest.mark.parametrize(
    "chunks, payload, open_after",
    [
        ([HEADER + b"abcde"], b"abcde", True),  # payload in the header chunk
        ([HEADER, b"ab", b"cde"], b"abcde", True),
        ([b'{"res":{"data', b'_size":5}}\nab', b"cdeXYZ"], b"abcde", True),  # header split, bytes beyond cut
        ([b'{"res":{"data_size": \t5}}\nabcde'], b"abcde", True),  # blanks and tabs before the digits
        ([b'{"res":{"data_size":0}}\nabc'], b"", True),
        ([b'{"res":{"data_size":-5}}\n'], None, True),
        ([b'{"res":{"data_size":"5"}}\n'], None, True),
        ([b'{"res":false}\n'], None, True),
        ([b'{"res":{"data_size":1000}}\n'], None, False),  # above the cap
        ([HEADER + b"ab"], None, False),  # the server closes before the whole payload
    ],
)
def test_binary_framing(chunks, payload, open_after):
    peer = Peer(chunks, close=not open_after)
    peer.link.max_reply_size = 256
    result = send_raw(peer.link, '{"get":"toolpath.data","mode":1}')
    peer.finish()
    if payload is None:
        assert result is None
    else:
        assert type(result) is bytearray and result == payload
    assert peer.link.is_connected is open_after


def test_transport_arguments_and_a_closed_client():
    link = ML()
    for bad in (None, b"x", type("S", (str,), {})("x")):
        with pytest.raises(TypeError):
            send(link, bad)
    with pytest.raises(TypeError):
        send(link, "x", None)
    with pytest.raises(TypeError):
        send_raw(link, "x", chunk_timeout="2")
    assert send(link, '{"get":"cnc.info"}') == "" and send_raw(link, "x") is None
    assert execute(link, '{"cmd":"cnc.stop"}') is False
    # An empty request sends nothing even while connected.
    peer = Peer([b'{"res":true}\n'])
    assert send(peer.link, "") == "" and send_raw(peer.link, "") is None
    peer.link.close()
    peer.finish()


def test_a_first_time_out_of_zero_closes():
    """A reply that is not there at once: the read would block, which ends the connection."""
    peer = Peer([b"", b'{"res":true}\n'], delay=0.5)  # the reply comes half a second after the request
    assert send(peer.link, '{"get":"x"}', 0) == ""
    assert not peer.link.is_connected
    peer.finish()


@pytest.mark.parametrize("call", [send, send_raw])
def test_a_reply_that_trickles_in_ends_at_the_request_deadline(monkeypatch, call):
    """A byte every 0.3 s for half a minute, each inside the wait for the next part: the request still ends, at its
    first time-out plus the deadline, and closes the link."""
    monkeypatch.setattr(ml, "_REPLY_DEADLINE", 1.0)
    peer = Peer([b"{"] + [b" "] * 100, delay=0.3)
    assert call(peer.link, '{"get":"x"}', 0.5) in ("", None)
    assert not peer.link.is_connected
    peer.finish()
    assert peer.unsent > 0  # the call ended while the server was still sending


class Waiting:
    """A connection whose bytes are all waiting already, however a kernel would cut them up; each request written
    puts its scripted answer behind them."""

    def __init__(self, waiting, answers):
        self.waiting, self.answers, self.sent, self.timeout = bytearray(waiting), list(answers), [], None

    def settimeout(self, timeout):
        self.timeout = timeout

    def recv(self, size):
        if not self.waiting:
            raise BlockingIOError() if self.timeout == 0.0 else socket.timeout()
        chunk = bytes(self.waiting[:size])
        del self.waiting[:size]
        return chunk

    def sendall(self, data):
        self.sent.append(data)
        self.waiting += self.answers.pop(0)

    def close(self):
        pass


# Sixteen bytes a line, so that the drain's reads end between lines and what is left starts with a whole one.
TRUE_LINE = b'{"res":true}   \n'


@pytest.mark.parametrize("lines, result, open_after", [
    (1000, False, True),  # 16 kB left behind: drained, the request gets its own answer
    (1536 * 64, False, False),  # 1.5 MiB: more than the drain takes, and its rest must not become the answer
])
def test_bytes_left_after_a_reply(lines, result, open_after):
    for call, expected in ((execute, result), (send_raw, None)):
        link = ML()
        link.ipc = link.socket = Waiting(TRUE_LINE * lines, [b'{"res":false}\n'])
        link.is_connected = True
        assert call(link, '{"cmd":"cnc.stop"}') is expected
        assert link.is_connected is open_after
        assert len(link.ipc.sent if link.ipc else []) == int(open_after)


def infinite_geometry():
    record = ml.APIVMGeometryInfo()
    record.name, record.x = "base", math.inf
    return record


@pytest.mark.parametrize(
    "replies, call, result, line",
    [
        (["not json"], lambda link: execute(link, '{"cmd":"cnc.stop"}'), False,
         "a reply read as false: JSONDecodeError("),
        (['{"res":{}}'], lambda link: link.get_cnc_info().has_data, False, "APICncInfo: no data: KeyError("),
        (['{"res":{"data":"abc"}}'], lambda link: link.get_toolpath_data().has_data, False,
         "APIToolpathData: no data: Error("),
        (['{"res":[]}'], lambda link: link.get_vm_geometry_info(["base"]), None,
         "APIVMGeometryInfo: no data: IndexError("),
        ([], lambda link: link.set_vm_geometry_info([infinite_geometry()]), False,
         "MachineLink.set_vm_geometry_info gives False: ValueError('a geometry value is not finite')"),
    ],
)
def test_a_failure_turned_into_a_result_leaves_a_debug_line(caplog, replies, call, result, line):
    caplog.set_level(logging.DEBUG, logger="machine_link")
    server = Scripted(replies)
    assert call(server.link) == result
    server.finish()
    lines = debug_lines(caplog)
    assert len(lines) == 1 and lines[0].startswith(line), lines


def debug_lines(caplog):
    return [r.getMessage() for r in caplog.records if r.name == "machine_link" and r.levelno == logging.DEBUG]


def test_a_refused_connect_and_a_closed_stream_leave_debug_lines(caplog):
    caplog.set_level(logging.DEBUG, logger="machine_link")
    (port,) = vj.free_ports(1)
    assert ML().connect("127.0.0.1", port) is False
    peer = Peer([b'{"res":'], close=True)
    assert send(peer.link, '{"get":"x"}') == "" and not peer.link.is_connected
    peer.finish()
    lines = debug_lines(caplog)
    assert len(lines) == 2 and lines[0].startswith(f"connecting to 127.0.0.1:{port} failed: ")
    assert lines[1] == "request failed, the connection is closed: the server closed the connection"


# ---------------------------------------------------------------------------------------------------------------------
# The live program
# ---------------------------------------------------------------------------------------------------------------------


def connected(live):
    link = ML()
    assert link.connect("127.0.0.1", live.port) is True
    return link


def ask(link, request):
    return json.loads(send(link, json.dumps(request)))["res"]


def board_idle(link):
    """The program connected to the emulator, the machine idle (tests of a module share one job)."""
    if ask(link, {"get": "cnc.info"})["connection.state"] != ml.CCS_CONNECTED:
        assert link.cnc_connection_open() is True
    vj.wait_for(lambda: ask(link, {"get": "cnc.info"})["state.machine"] == ml.SM_IDLE, what="idle")


@needs_build
def test_connect_and_open_the_board_link(live):
    link = ML()
    assert (link.is_connected, link.close(), link.connection_clone()) == (False, True, None)
    assert link.connect("127.0.0.1", live.port) is True
    assert (link.connection_host, link.connection_port, link.connection_use_ssl, link.socket_ssl_info) == (
        "127.0.0.1", live.port, False, "")
    assert link.connect("localhost", 1) is True and link.connection_port == live.port  # already connected
    assert link.connect_direct() is True and not link.use_cnc_direct_access
    assert link.cnc_connection_open(use_ui=1) is True
    vj.wait_for(lambda: ask(link, {"get": "cnc.info"})["connection.state"] == ml.CCS_CONNECTED, what="connected")
    assert link.close() is True and not link.is_connected
    assert link.cnc_connection_close() is False  # closed: nothing sent

    refused = ML()
    assert refused.connect("127.0.0.1", vj.free_ports(1)[0]) is False
    assert (refused.connection_host, refused.connection_port, refused.ipc) == ("", 0, None)
    with pytest.raises(TypeError):
        refused.connect(b"127.0.0.1", live.port)
    with pytest.raises(TypeError):
        refused.connect("127.0.0.1", "8000")


@needs_build
def test_function_state_reaches_the_board_and_a_refused_pair_sends_nothing(live):
    link = connected(live)
    board_idle(link)
    since = live.control(cmd="records", kind="write")["last_seq"]
    assert link.cnc_change_function_state_mode(ml.FS_NM_SPINDLE_CW, ml.FS_MD_ON) is True

    def spindle_written():
        return any(r.get("symbol") == "INTFMON.SpindleCW" and r.get("values") == [1]
                   for r in live.records("write", since))

    vj.wait_for(spindle_written, what="the spindle write at the board")
    for name, mode in ((ml.FS_NM_JOG_MODE, ml.FS_MD_ON), (ml.FS_NM_AUX_05, ml.FS_MD_JOG_MODE_TOGGLE), (22, 1),
                       (ml.FS_NM_SPINDLE_CW, ml.FS_MD_JOG_MODE_DEFAULT)):
        assert link.cnc_change_function_state_mode(name, mode) is False
    assert link.cnc_change_function_state_mode(ml.FS_NM_SPINDLE_CW, ml.FS_MD_OFF) is True
    logged = [r for r in live.logged_requests('"name": 0, "mode": 0') if "function.state" in r]
    assert logged[-2:] == ['{"cmd": "cnc.change.function.state.mode", "name": 0, "mode": 1}',
                           '{"cmd": "cnc.change.function.state.mode", "name": 0, "mode": 0}']
    link.close()


@needs_build
def test_a_megabyte_program_arrives_whole(live):
    link = connected(live)
    lines = [f"G1 X{i % 100}.5 Y{i % 37} (line {i} é)" for i in range(40000)]
    text = "\n".join(lines)
    assert len(json.dumps(text)) > 1_000_000
    assert execute(link, json.dumps({"cmd": "program.gcode.set.text", "text": text})) is True
    assert ask(link, {"get": "program.info"})["code"] == text
    link.close()


class ReplyTimesOut:
    """A link's socket whose first read of a reply times out, however soon the reply came (a loaded host may
    answer before any short wait has run out)."""

    def __init__(self, sock):
        self.sock, self.sent, self.timed_out = sock, False, False

    def sendall(self, data):
        self.sent = True
        return self.sock.sendall(data)

    def recv(self, size):
        if self.sent and not self.timed_out:
            self.timed_out = True
            raise socket.timeout("timed out")
        return self.sock.recv(size)

    def __getattr__(self, name):
        return getattr(self.sock, name)


@needs_build
def test_a_time_out_closes_and_a_new_connection_gets_its_own_replies(live):
    link = connected(live)
    assert execute(link, json.dumps({"cmd": "program.gcode.set.text", "text": "G0 X1\n" * 200000})) is True
    link.ipc = ReplyTimesOut(link.ipc)
    assert send(link, '{"get":"program.info"}') == ""
    assert not link.is_connected and link.ipc is None
    assert link.connect("127.0.0.1", live.port) is True
    for _ in range(3):
        assert set(ask(link, {"get": "compile.info"})) == {"code", "code.line", "file.line", "file.name", "message",
                                                            "state"}
        assert "units.mode" in ask(link, {"get": "cnc.info"})
    link.close()


@needs_build
def test_clones_are_independent(live):
    link = connected(live)
    clone = link.connection_clone()
    assert clone is not None and clone is not link and clone.ipc is not link.ipc
    assert clone.connection_port == live.port
    assert link.close() is True
    assert clone.is_connected and "state" in ask(clone, {"get": "compile.info"})
    clone.close()


@pytest.fixture
def test_server():
    if not API_TEST_SERVER.exists():
        pytest.skip(f"{API_TEST_SERVER} is not built")
    servers = []

    def start(*args):
        server = ServerProcess([API_TEST_SERVER, *args])
        assert server.ready["ready"] is True, server.ready
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()


def test_a_server_stopped_mid_session_resets_the_client(test_server):
    server = test_server()
    link = ML()
    assert link.connect("127.0.0.1", server.port) is True
    assert send(link, '{"get":"cnc.info"}').startswith('{"res":')
    server.stop()
    assert send(link, '{"get":"cnc.info"}') == ""
    assert (link.is_connected, link.ipc, link.connection_host) == (False, None, "")


def test_a_silent_listener_makes_connect_give_up():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)  # takes the connection, never answers the TLS hello
    link = ML()
    started = time.monotonic()
    assert link.connect("127.0.0.1", listener.getsockname()[1], True, timeout=0.5) is False
    assert time.monotonic() - started < 5
    assert (link.is_connected, link.socket, link.socket_ssl) == (False, None, None)
    listener.close()


# ---------------------------------------------------------------------------------------------------------------------
# TLS
# ---------------------------------------------------------------------------------------------------------------------


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    return make_certificates(tmp_path_factory.mktemp("certificates"))


@pytest.fixture
def trust(monkeypatch):
    """Names the CA file that the platform trust roots read."""

    def use(path):
        monkeypatch.setenv("SSL_CERT_FILE", str(path))

    return use


@pytest.fixture(scope="module")
def tls_live(tmp_path_factory, certificates):
    if not vj.BUILT:
        pytest.skip("velmoracnc and boardemu are not built")
    run_dir = tmp_path_factory.mktemp("tls") / "run"

    def prepare(run):
        folder = run / "VelmoraCNC-1/certificates"
        folder.mkdir(parents=True)
        for name in ("root-cert.pem", "server-cert.pem", "server-key.pem"):
            (folder / name).write_bytes((certificates / name).read_bytes())
        set_service_values(run, api_server_security_policy=1)  # TLS 1.2 and up

    from live_job import start_live

    job = start_live(run_dir, prepare)
    yield job
    job.stop()


@needs_build
def test_tls_connects_to_the_program_and_checks_the_server(tls_live, certificates, trust, tmp_path):
    trust(certificates / "root-cert.pem")
    link = ML()
    assert link.connect("localhost", tls_live.port, use_ssl=True) is True
    version, cipher, bits = link.socket_ssl_info.split(" | ")
    assert version == "TLSv1.3" and cipher and int(bits) >= 128
    assert isinstance(link.ipc, ssl.SSLSocket) and link.socket_ssl is link.ipc and link.connection_use_ssl
    assert "state" in ask(link, {"get": "compile.info"})
    clone = link.connection_clone()
    assert clone.socket_ssl_info and "state" in ask(clone, {"get": "compile.info"})
    clone.close()
    link.close()

    plain = ML()  # a plain client on the TLS port gets no answer
    assert plain.connect("127.0.0.1", tls_live.port) is True
    assert send(plain, '{"get":"compile.info"}', 2.0) == ""

    other = make_certificates(tmp_path / "other")
    trust(other / "root-cert.pem")
    wrong_ca = ML()
    assert wrong_ca.connect("localhost", tls_live.port, True) is False
    assert (wrong_ca.is_connected, wrong_ca.socket_ssl_info, wrong_ca.ipc) == (False, "", None)


def certificates_for(folder, names):
    """Root and server certificates whose server names are only those given."""
    folder.mkdir(parents=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root-key.pem", "-out", "root-cert.pem",
            "-days", "2", "-subj", "/CN=Test Root", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server-key.pem", "-out", "server.csr",
            "-subj", "/CN=elsewhere", cwd=folder)
    (folder / "san.ext").write_text(f"subjectAltName={names}\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "root-cert.pem", "-CAkey", "root-key.pem",
            "-CAcreateserial", "-out", "server-cert.pem", "-days", "2", "-extfile", "san.ext", cwd=folder)
    return folder


def test_tls_host_name_and_protocol_policies(test_server, certificates, trust, tmp_path, monkeypatch):
    trust(certificates / "root-cert.pem")
    for policy, version in (("1.2", "TLSv1.3"), ("1.3", "TLSv1.3")):
        server = test_server("--tls", policy, "--certs", str(certificates))
        link = ML()
        assert link.connect("127.0.0.1", server.port, True) is True
        assert link.socket_ssl_info.startswith(version + " | ")
        link.close()

    named = certificates_for(tmp_path / "named", "DNS:elsewhere.test")
    trust(named / "root-cert.pem")
    server = test_server("--tls", "1.2", "--certs", str(named))
    link = ML()
    assert link.connect("127.0.0.1", server.port, True) is False and not link.is_connected

    # A client that speaks TLS 1.2 at most: refused by a 1.3-only server, served by a 1.2 one.
    trust(certificates / "root-cert.pem")
    tls12 = types.SimpleNamespace(**{k: getattr(ssl, k) for k in dir(ssl) if not k.startswith("__")})
    tls12.TLSVersion = types.SimpleNamespace(TLSv1_2=ssl.TLSVersion.TLSv1_2, TLSv1_3=ssl.TLSVersion.TLSv1_2)
    monkeypatch.setattr(ml, "ssl", tls12)
    only13 = test_server("--tls", "1.3", "--certs", str(certificates))
    assert ML().connect("127.0.0.1", only13.port, True) is False
    only12 = test_server("--tls", "1.2", "--certs", str(certificates))
    link = ML()
    assert link.connect("127.0.0.1", only12.port, True) is True
    assert link.socket_ssl_info.startswith("TLSv1.2 | ")
    link.close()


# ---------------------------------------------------------------------------------------------------------------------
# In-process
# ---------------------------------------------------------------------------------------------------------------------

DIRECT_SCRIPT = r"""
import json, pathlib, sys
import machine_link as ml
link = ml.MachineLink()
out = {"available": ml.cnc_direct_access_available, "has_cda": hasattr(ml, "cda")}
out["connect"] = link.connect_direct()
out["again"] = link.connect_direct()
out["clone"] = link.connection_clone() is None
out["reply"] = link._MachineLink__send_command('{"get":"compile.info"}')
out["executed"] = link._MachineLink__execute_request('{"cmd":"program.gcode.set.text","text":"G0 X2"}')
out["raw"] = link._MachineLink__send_command_raw('{"get":"toolpath.data","mode":1}') is None
out["still_connected"] = link.is_connected
pathlib.Path(sys.argv[1]).write_text("quit")
out["after_quit"] = link._MachineLink__execute_request('{"cmd":"program.gcode.set.text","text":"G0 X3"}')
out["reply_after_quit"] = link._MachineLink__send_command('{"get":"compile.info"}')
out["close"] = link.close()
out["closed"] = (link.is_connected, link.use_cnc_direct_access)
print(json.dumps(out))
"""


@needs_build
def test_in_process_connection(live, tmp_path):
    quit_file = tmp_path / "quit"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(STANDIN), str(ROOT / "machine_link/package")]),
               VX_DIRECT_API_PORT=str(live.port), VX_DIRECT_QUIT_FILE=str(quit_file))
    done = subprocess.run([sys.executable, "-c", DIRECT_SCRIPT, str(quit_file)], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout)
    assert out["available"] and out["has_cda"] and out["connect"] and out["again"] and out["clone"]
    assert "state" in json.loads(out["reply"])["res"]
    assert out["executed"] is True and out["raw"] and out["still_connected"]
    assert out["after_quit"] is False and out["reply_after_quit"] == '{"res":null}'
    assert out["close"] is True and out["closed"] == [False, False]
    link = connected(live)
    assert ask(link, {"get": "program.info"})["code"] == "G0 X2"  # the request before the quit reached the program
    link.close()


# The same contract under the program's own OPC UA host: the script stands where the host looks for the OPC UA server
# script, takes the client from the checkout (named by the job's environment), and quits when the host asks it to.
HOSTED_SCRIPT = r"""
import json, os, sys, time
sys.path.insert(0, os.environ["VX_MACHINE_LINK_PACKAGE"])
import machine_link as ml

here = os.path.dirname(__file__)


def record(name, value):
    with open(os.path.join(here, name + ".tmp"), "w") as f:
        json.dump(value, f)
    os.replace(os.path.join(here, name + ".tmp"), os.path.join(here, name))


link = ml.MachineLink()
out = {"available": ml.cnc_direct_access_available, "connect": link.connect_direct()}
out["reply"] = link._MachineLink__send_command('{"get":"compile.info"}')
out["executed"] = link._MachineLink__execute_request('{"cmd":"program.gcode.set.text","text":"G0 X4"}')
out["raw"] = link._MachineLink__send_command_raw('{"get":"toolpath.data","mode":1}') is None
record("before.json", out)
while not ml.cda.request_to_quit():
    time.sleep(0.02)
after = {"after_quit": link._MachineLink__execute_request('{"cmd":"program.gcode.set.text","text":"G0 X5"}'),
         "reply_after_quit": link._MachineLink__send_command('{"get":"compile.info"}')}
record("after.json", after)
"""


@needs_build
def test_in_process_connection_under_the_programs_host(tmp_path):
    run = tmp_path / "run"
    vj.prepare_machine(run)
    (opcua_port,) = vj.free_ports(1)
    set_service_values(run, opcua_server_enabled="true", opcua_server_listen_port=opcua_port)
    scripts = run / "VelmoraCNC-1/python/opcua_server"
    scripts.mkdir(parents=True)
    (scripts / "opcua_server.py").write_text(HOSTED_SCRIPT, encoding="utf-8")
    job = vj.Job(run, env={"VX_MACHINE_LINK_PACKAGE": str(ROOT / "machine_link/package")})
    try:
        vj.wait_for(lambda: (scripts / "before.json").exists(), timeout=30, what="the hosted script's requests")
        out = json.loads((scripts / "before.json").read_text())
        assert out["available"] and out["connect"]
        assert "state" in json.loads(out["reply"])["res"]
        assert out["executed"] is True and out["raw"]
        api = job.api()
        assert api.ask({"get": "program.info"})["code"] == "G0 X4"
        api.close()
    finally:
        job.stop()
    assert job.proc.returncode == 0
    after = json.loads((scripts / "after.json").read_text())
    assert after == {"after_quit": False, "reply_after_quit": '{"res":null}'}


@pytest.mark.parametrize(
    "name, annotations",
    [
        ("connect", {"host": "str", "port": "int", "use_ssl": "bool", "timeout": "float", "return": "bool"}),
        ("connect_direct", {"return": "bool"}),
        ("close", {"return": "bool"}),
        ("connection_clone", {"return": "MachineLink"}),
        ("cnc_change_function_state_mode", {"name": "int", "mode": "int", "return": "bool"}),
        ("cnc_connection_open", {"use_ui": "bool", "use_fast_mode": "bool", "skip_firmware_check": "bool",
                                 "overwrite_cnc_settings": "bool", "return": "bool"}),
        ("_MachineLink__send_command", {"return": "str"}),
        ("_MachineLink__send_command_raw", {"return": "bytearray | None"}),
        ("_MachineLink__execute_request", {"request": "str", "return": "bool"}),
        ("_MachineLink__evaluate_response", {"response": "str", "return": "bool"}),
        ("create_compact_json_request", {"data": "dict", "return": "str"}),
        ("datetime_to_filetime", {"dt": "datetime", "return": "int"}),
        ("_MachineLink__d", {"filetime": "int", "return": "datetime"}),
        ("_MachineLink__b", {"return": "bool"}),
    ],
)
def test_class_table_of_the_connection_and_transport(name, annotations):
    member = getattr(ML, name)
    assert member.__annotations__ == annotations
    static = isinstance(ML.__dict__[name], staticmethod)
    assert static is (name in ("create_compact_json_request", "datetime_to_filetime", "_MachineLink__d",
                               "_MachineLink__b", "_MachineLink__evaluate_response"))
    assert [c.__name__ for c in ML.__mro__] == ["MachineLink", "object"]
    assert inspect.getdoc(ML).splitlines()[1:3] == ["An instance of this class reaches a single API Server.",
                                                  "If you have several CNC to reach you need to instance this class for each server."]
