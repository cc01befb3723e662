"""The raw reference client: a plain socket that sends request bytes and reads up to the LF."""

import socket


class RawClient:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""

    def line(self, request: bytes) -> bytes:
        self.sock.sendall(request)
        while b"\n" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line

    def close(self):
        self.sock.close()
