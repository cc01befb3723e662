"""A scripted server on the other end of a socket pair: it answers the client's request lines with the given
replies, in order, and records every request line it receives."""

import json
import pathlib
import socket
import threading

import machine_link as ml
import velmora_job as vj


class Scripted:
    def __init__(self, replies=(), connected=True):
        self.link = ml.MachineLink()
        self.client, self.server = socket.socketpair()
        client = self.client
        self.link.ipc = self.link.socket = client
        self.link.is_connected = connected
        self.requests = []
        self.replies = list(replies)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        buffer = b""
        while True:
            try:
                part = self.server.recv(65536)
            except OSError:
                return
            if not part:
                return
            buffer += part
            while b"\n" in buffer:
                line, _, buffer = buffer.partition(b"\n")
                self.requests.append(line.decode("utf-8"))
                if self.replies:
                    reply = self.replies.pop(0)
                    try:
                        self.server.sendall(reply if isinstance(reply, bytes) else reply.encode() + b"\n")
                    except OSError:
                        return

    def finish(self):
        """Ends the exchange and returns the request lines received."""
        self.link.close()
        self.client.close()
        self.thread.join(5)
        self.server.close()
        return self.requests


GOLDEN = pathlib.Path(vj.ROOT) / "tests/python/golden"


def golden_replies(state):
    """The first (metric) reply to each request of a golden file of the server's queries."""
    replies = {}
    lines = (GOLDEN / f"api_queries_{state}.txt").read_text(encoding="utf-8").splitlines()
    for request, reply in zip(lines[::2], lines[1::2]):
        replies.setdefault(request[2:], reply[2:].replace('"{GUID}"', '"{0F0E0D0C-0B0A-0908-0706-050403020100}"')
                           .replace('"{LIBRARY}"', '"1.0.0"'))
    return replies


def key_paths(value, path=()):
    """Every key of the reply's objects, also inside arrays of objects, as paths under "res"."""
    if isinstance(value, dict):
        for key, inner in value.items():
            yield path + (key,)
            yield from key_paths(inner, path + (key,))
    elif isinstance(value, list):
        for index, inner in enumerate(value):
            yield from key_paths(inner, path + (index,))


def without(reply, path):
    parsed = json.loads(reply)
    target = parsed["res"]
    for key in path[:-1]:
        target = target[key]
    del target[path[-1]]
    return json.dumps(parsed)


def fetch(getter, args, replies):
    server = Scripted(replies)
    record = getattr(server.link, getter)(*args)
    return record, server.finish()
