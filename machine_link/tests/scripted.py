"""A scripted server on the other end of a socket pair: it answers the client's request lines with the given
replies, in order, and records every request line it receives."""

import socket
import threading

import machine_link as ml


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
