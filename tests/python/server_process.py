"""A stand-alone test server program (api_test_server, ftp_test_server) run for one test.

The program prints one ready line, {"ready": true, "port": N, "pid": N} or {"ready": false, "error": "..."}, and
serves until its standard input closes.
"""

import json
import subprocess


class ServerProcess:
    """One test server process; closing its standard input stops it."""

    def __init__(self, command, stderr_file=None, env=None):
        self.stderr = open(stderr_file, "wb") if stderr_file else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            [str(part) for part in command],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=env,
        )
        self.ready = json.loads(self.proc.stdout.readline())
        self.port = self.ready.get("port")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                raise
        if self.stderr is not subprocess.DEVNULL:
            self.stderr.close()
        return self.proc.returncode
