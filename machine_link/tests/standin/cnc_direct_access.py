"""Stand-in for the in-process API entry that velmoracnc registers in its embedded interpreter, with the same
contract, relaying every request to the program's TCP API (VX_DIRECT_API_PORT). Tests put this folder on the module
path of a child interpreter only; request_to_quit() turns true once the file VX_DIRECT_QUIT_FILE exists.
"""

import os
import socket

_connection = None


def _reader():
    global _connection
    if _connection is None:
        sock = socket.create_connection(("127.0.0.1", int(os.environ["VX_DIRECT_API_PORT"])), timeout=30)
        _connection = (sock, sock.makefile("rb"))
    return _connection


def request_to_quit():
    quit_file = os.environ.get("VX_DIRECT_QUIT_FILE")
    return bool(quit_file) and os.path.exists(quit_file)


def api_server_request(*args):
    """Evaluate an API Server request."""
    if len(args) != 1:
        raise TypeError("Invalid args, is required an only argument.")
    if request_to_quit():
        return '{"res":null}'
    text = args[0].rstrip("\r\n")
    sock, lines = _reader()
    sock.sendall(text.encode("utf-8") + b"\n")
    line = lines.readline()
    if not line:
        raise RuntimeError("the API server closed the connection")
    # The engine's reply text, without its line end; the binary payload of a tool path never comes this way.
    return line.rstrip(b"\r\n").decode("utf-8")
