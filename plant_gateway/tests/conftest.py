"""Fixtures of the gateway tests: the server's certificate, key and users, and a client certificate."""

import subprocess

import pytest

from gateway_support import PASSWORD, USER, make_certificates
from plant_gateway_helpers import add_user


@pytest.fixture(scope="session")
def certificates(tmp_path_factory):
    folder = make_certificates(tmp_path_factory.mktemp("certificates"))
    add_user(folder, USER, PASSWORD)
    return folder


@pytest.fixture(scope="session")
def client_certificates(tmp_path_factory):
    """The client's own certificate and key (PEM), for the signed and encrypted endpoints."""
    folder = tmp_path_factory.mktemp("client")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(folder / "key.pem"),
                    "-out", str(folder / "cert.pem"), "-days", "30", "-subj", "/CN=test client",
                    "-addext", "subjectAltName=URI:urn:velmoracnc:test:client"],
                   check=True, capture_output=True)
    return folder
