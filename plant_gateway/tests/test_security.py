"""Endpoints, security policies, users and a failed start of `python -m plant_gateway`, with no machine behind it."""

import pytest
from asyncua import ua
from asyncua.crypto import security_policies as sp
from asyncua.ua.uaerrors import BadUserAccessDenied, BadIdentityTokenInvalid, BadIdentityTokenRejected

from gateway_support import Gateway, client, make_certificates, port_is_free, run

P = ua.SecurityPolicyType
MODE = ua.MessageSecurityMode
POLICY_CLASSES = {
    sp.SecurityPolicyBasic128Rsa15.URI: sp.SecurityPolicyBasic128Rsa15,
    sp.SecurityPolicyBasic256.URI: sp.SecurityPolicyBasic256,
    sp.SecurityPolicyBasic256Sha256.URI: sp.SecurityPolicyBasic256Sha256,
    sp.SecurityPolicyAes128Sha256RsaOaep.URI: sp.SecurityPolicyAes128Sha256RsaOaep,
    sp.SecurityPolicyAes256Sha256RsaPss.URI: sp.SecurityPolicyAes256Sha256RsaPss,
}
NONE = (sp.SecurityPolicyNone.URI, MODE.None_)
ALL = [NONE,
       (sp.SecurityPolicyBasic128Rsa15.URI, MODE.Sign), (sp.SecurityPolicyBasic128Rsa15.URI, MODE.SignAndEncrypt),
       (sp.SecurityPolicyBasic256.URI, MODE.Sign), (sp.SecurityPolicyBasic256.URI, MODE.SignAndEncrypt),
       (sp.SecurityPolicyBasic256Sha256.URI, MODE.Sign), (sp.SecurityPolicyBasic256Sha256.URI, MODE.SignAndEncrypt),
       (sp.SecurityPolicyAes128Sha256RsaOaep.URI, MODE.Sign),
       (sp.SecurityPolicyAes128Sha256RsaOaep.URI, MODE.SignAndEncrypt),
       (sp.SecurityPolicyAes256Sha256RsaPss.URI, MODE.Sign),
       (sp.SecurityPolicyAes256Sha256RsaPss.URI, MODE.SignAndEncrypt)]


async def endpoints(url):
    c = client(url)
    found = await c.connect_and_get_server_endpoints()
    return [(e.SecurityPolicyUri, e.SecurityMode) for e in found]


async def read_under(url, policy_uri, mode, client_certificates, server_certificate):
    c = client(url)
    if policy_uri != sp.SecurityPolicyNone.URI:
        await c.set_security(POLICY_CLASSES[policy_uri], str(client_certificates / "cert.pem"),
                             str(client_certificates / "key.pem"), server_certificate=str(server_certificate),
                             mode=mode)
    async with c:
        return await c.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value()


@pytest.mark.parametrize("mask, expected", [
    (0, [NONE]),
    (1024, [NONE]),
    (6, ALL[1:3]),
    (16384, [ALL[10]]),
    (16385, [NONE, ALL[10]]),
    (17407, ALL),
])
@pytest.mark.slow
def test_mask_gives_its_endpoints_in_table_order_and_each_reads(certificates, client_certificates, mask, expected):
    gateway = Gateway(certificates, f"/security_policies_mask={mask}")
    try:
        assert run(endpoints(gateway.url)) == expected
        if mask in (16385, 17407):
            for policy_uri, mode in expected:
                value = run(read_under(gateway.url, policy_uri, mode, client_certificates,
                                       certificates / "gw_node_server_cert.der"))
                assert value is False, (policy_uri, mode)
    finally:
        gateway.stop()


@pytest.mark.slow
def test_only_known_users_get_a_session(certificates):
    gateway = Gateway(certificates)

    async def attempt(user, password):
        async with client(gateway.url, user, password) as c:
            return await c.get_node("ns=2;s=VelmoraCNC.cnc_info.has_data").read_value()

    try:
        assert run(attempt("operator", "s3cret-for-tests")) is False
        for user, password in (("operator", "wrong"), ("nobody", "s3cret-for-tests"), (None, None)):
            with pytest.raises((BadUserAccessDenied, BadIdentityTokenInvalid, BadIdentityTokenRejected)):
                run(attempt(user, password))
    finally:
        log = gateway.finish_after_stop()
    assert "s3cret-for-tests" not in log and "wrong" not in log


def test_a_missing_key_file_fails_the_start_and_binds_nothing(tmp_path, certificates):
    (tmp_path / "gw_node_server_cert.der").write_bytes((certificates / "gw_node_server_cert.der").read_bytes())
    gateway = Gateway(tmp_path, wait=False)
    log = gateway.finish()
    assert gateway.proc.returncode != 0
    assert "gw_node_server_key.der" in log and "STARTED" not in log and "FINISHED" not in log
    assert port_is_free(gateway.port)


def unusable_key(folder, certificates):
    """The key of another certificate."""
    other = make_certificates(folder / "other")
    (folder / "gw_node_server_key.der").write_bytes((other / "gw_node_server_key.der").read_bytes())
    return "gw_node_server_key.der", "does not belong to the certificate"


def damaged_users(folder, certificates):
    (folder / "gw_node_users.json").write_text('{"users": {"operator": ')
    return "gw_node_users.json", "not JSON"


def missing_users(folder, certificates):
    (folder / "gw_node_users.json").unlink()
    return "gw_node_users.json", "no such file"


@pytest.mark.parametrize("damage", [unusable_key, damaged_users, missing_users])
def test_a_server_nobody_could_use_does_not_start(tmp_path, certificates, damage):
    for name in ("gw_node_server_cert.der", "gw_node_server_key.der", "gw_node_users.json"):
        (tmp_path / name).write_bytes((certificates / name).read_bytes())
    file_name, reason = damage(tmp_path, certificates)
    gateway = Gateway(tmp_path, wait=False)
    log = []
    for line in gateway.proc.stdout:
        log.append(line)
        if "STARTED" in line:
            gateway.stop()
    gateway.proc.wait(60)
    log = "".join(log)
    assert gateway.proc.returncode != 0 and "STARTED" not in log
    assert f"{tmp_path / file_name}: " in log and reason in log
    assert port_is_free(gateway.port)


def test_build_information_names_the_product_and_its_maker(certificates):
    gateway = Gateway(certificates, '/application_name="Cell 4"', "/product_uri=urn:example:cell-4")

    async def build_info():
        async with client(gateway.url) as c:
            return await c.get_node(ua.NodeId(ua.ObjectIds.Server_ServerStatus_BuildInfo)).read_value()

    try:
        info = run(build_info())
    finally:
        gateway.stop()
    assert (info.ProductUri, info.ProductName, info.ManufacturerName, info.SoftwareVersion) == (
        "urn:example:cell-4", "Cell 4", "VelmoraCNC", "1.5.3")
