"""Test certificates made with the openssl command: a root authority and a server certificate signed by it."""

import pathlib
import ssl
import subprocess


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder: pathlib.Path, bits=2048):
    """A root authority and a server certificate for localhost and 127.0.0.1, signed by it."""
    folder.mkdir(parents=True, exist_ok=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root-key.pem", "-out", "root-cert.pem",
            "-days", "2", "-subj", "/CN=Test Root", cwd=folder)
    openssl("req", "-newkey", f"rsa:{bits}", "-nodes", "-keyout", "server-key.pem", "-out", "server.csr",
            "-subj", "/CN=localhost", cwd=folder)
    (folder / "san.ext").write_text("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "root-cert.pem", "-CAkey", "root-key.pem",
            "-CAcreateserial", "-out", "server-cert.pem", "-days", "2", "-extfile", "san.ext", cwd=folder)
    return folder


def client_context(certs, minimum=None, maximum=None):
    context = ssl.create_default_context(cafile=str(certs / "root-cert.pem"))
    if minimum:
        context.minimum_version = minimum
    if maximum:
        context.maximum_version = maximum
    return context
