"""What the gateway tests share: DER certificate and key made by openssl, a users file, gateway processes on free
ports, and one live job (velmoracnc headless on the board emulator) per module that asks for it."""

import asyncio
import json
import os
import pathlib
import re
import socket
import subprocess
import sys
import threading
import time

import pytest
import velmora_job as vj


ROOT = pathlib.Path(__file__).resolve().parents[2]
PYTHON = pathlib.Path(sys.executable)
USER, PASSWORD = "operator", "s3cret-for-tests"
APPLICATION_URI = "https://www.velmoracnc.com/opc-ua/bridge"

needs_build = pytest.mark.skipif(not vj.BUILT, reason="velmoracnc and boardemu are not built")


def make_certificates(folder):
    """A self-signed server certificate and its key in DER form, as the gateway loads them."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    pem_key, pem_cert = folder / "key.pem", folder / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(pem_key), "-out",
                    str(pem_cert), "-days", "30", "-subj", "/CN=plant gateway test",
                    "-addext", f"subjectAltName=URI:{APPLICATION_URI},DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-in", str(pem_cert), "-outform", "DER", "-out",
                    str(folder / "gw_node_server_cert.der")], check=True, capture_output=True)
    subprocess.run(["openssl", "pkey", "-in", str(pem_key), "-outform", "DER", "-out",
                    str(folder / "gw_node_server_key.der")], check=True, capture_output=True)
    return folder


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


class Gateway:
    """`python -m plant_gateway` on a free port with the given arguments."""

    def __init__(self, certificates, *arguments, api_port=1, wait=True):
        (self.port,) = vj.free_ports(1)
        self.url = f"opc.tcp://127.0.0.1:{self.port}/"
        self.log = []
        self.drain = None
        args = [str(PYTHON), "-m", "plant_gateway", f"/discovery_url={self.url}",
                f'/certificates_folder="{certificates}"', f"/api_port={api_port}", "/debug=1", *arguments]
        self.proc = subprocess.Popen(args, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     env=dict(os.environ, PYTHONUNBUFFERED="1"))
        if wait:
            for line in self.proc.stdout:
                self.log.append(line)
                if "- SERVER     : STARTED" in line:
                    break
            else:
                raise AssertionError("the gateway did not start:\n" + "".join(self.log))
            # Its trace goes on: read it all the time, so that a full pipe never blocks the server.
            self.drain = threading.Thread(target=self._drain, daemon=True)
            self.drain.start()

    def _drain(self):
        for line in self.proc.stdout:
            self.log.append(line)

    def finish(self, timeout=60):
        if self.drain is None:
            out, _ = self.proc.communicate(timeout=timeout)
            self.log.append(out)
        else:
            self.proc.wait(timeout)
            self.drain.join(timeout)
        return "".join(self.log)

    def finish_after_stop(self):
        self.stop()
        return self.finish()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Flood:
    """flood.py against a server: hostile clients in a process of their own, which has made its idle connections
    once this returns."""

    def __init__(self, url, *arguments):
        self.proc = subprocess.Popen([str(PYTHON), str(pathlib.Path(__file__).with_name("flood.py")), url,
                                      *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if line.strip() != "ready":
            self.stop()
            raise AssertionError(f"the flood did not start: {line!r}")

    def counts(self):
        self.proc.stdin.write("\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def stop(self):
        try:
            self.proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()


def client(url, user=USER, password=PASSWORD, watchdog=1.0):
    """A client of the gateway; watchdog is the period of its health probe, which also bounds the probe's wait."""
    from asyncua import Client
    c = Client(url, timeout=10, watchdog_intervall=watchdog)
    if user is not None:
        c.set_user(user)
        c.set_password(password)
    return c


def run(coroutine):
    return asyncio.run(coroutine)


async def wait_until(condition, timeout=10.0, what="condition"):
    """Awaits condition() (a coroutine function) until it gives a true value."""
    deadline = time.monotonic() + timeout
    while True:
        value = await condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        await asyncio.sleep(0.05)


class Live:
    """A running job with the server's request log on."""

    def __init__(self, run_dir, env=None):
        self.run_dir = pathlib.Path(run_dir)
        self.job = vj.Job(self.run_dir, env={"LANG": "C.UTF-8", "LANGUAGE": "", **(env or {})},
                          switches=["/log_api_server_activity"])
        self.api_port = self.job.ready["api"]
        self.control = self.job.control()

    def log_text(self):
        try:
            return (self.job.machine / "velmoracnc1.log").read_text(encoding="utf-8", errors="replace")
        except OSError:
            return ""

    def requests_since(self, mark):
        return re.findall(r"API REQ \[[^\]]*\] -> (.*)", self.log_text()[mark:])

    def stop(self):
        self.control.close()
        self.job.stop()
