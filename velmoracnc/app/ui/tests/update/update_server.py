"""Serves a folder of a test update over HTTP and FTP on loopback, on free ports.

Prints "HTTP <port>" and "FTP <port>" once both listen, then one line per file asked for ("GET <path>" over HTTP,
"RETR <path>" over FTP), and ends when its standard input closes. The FTP user is "update" with the password "secret".
"""

import functools
import http.server
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def say(line):
    print(line, flush=True)


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        say(f"GET {self.path}")
        super().do_GET()

    def log_message(self, *args):
        pass


class Retrieval(FTPHandler):
    def on_file_sent(self, file):
        say(f"RETR {file}")


def main():
    folder = sys.argv[1]
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    authorizer = DummyAuthorizer()
    authorizer.add_user("update", "secret", folder, perm="elr")
    Retrieval.authorizer = authorizer
    ftpd = FTPServer(("127.0.0.1", 0), Retrieval)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    threading.Thread(target=ftpd.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
    say(f"HTTP {httpd.server_address[1]}")
    say(f"FTP {ftpd.address[1]}")
    sys.stdin.read()
    httpd.shutdown()
    ftpd.close_all()


if __name__ == "__main__":
    main()
