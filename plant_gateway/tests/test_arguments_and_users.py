"""Process arguments, the policy mask, value conversion and the users file, without a server."""

import datetime
import json
import logging
import os
import stat
import sys
from types import SimpleNamespace

import pytest
from asyncua import ua

import host_tuning as ht
import plant_gateway as pg
import plant_gateway_helpers as helpers
import plant_gateway_records as records


@pytest.mark.parametrize("argv, call, expected", [
    (["s", "/Api_Host='Box'"], lambda: ht.get_argument_value_as_str("/api_host"), "box"),
    (["s", "/Api_Host='Box'"], lambda: ht.get_argument_value_as_str("/api_host", keep_case=True), "Box"),
    (["s", '/name=""a=b" '], lambda: ht.get_argument_value_as_str("/name"), 'a=b" '),
    (["s", "/x=1", "/x=2"], lambda: ht.get_argument_value_as_int("/x"), 1),
    (["s", "/x= -1_000 "], lambda: ht.get_argument_value_as_int("/x"), -1000),
    (["s", "/x=0x10"], lambda: ht.get_argument_value_as_int("/x"), None),
    (["s", "/x=1e-3"], lambda: ht.get_argument_value_as_float("/x"), 0.001),
    (["s", "/xy=1"], lambda: ht.get_argument_value_as_int("/x"), None),
    (["s", "/FLAG"], lambda: ht.is_argument_available("/flag"), True),
    (["s", "/flag"], lambda: ht.is_argument_available("/FLAG"), False),
    (["/api_host=first", "/api_host=second"], lambda: ht.get_argument_value_as_str("/api_host"), "first"),
])
def test_argument_readers(monkeypatch, argv, call, expected):
    monkeypatch.setattr(sys, "argv", argv)
    assert call() == expected


def test_argument_readers_refuse_non_text():
    with pytest.raises(TypeError):
        ht.is_argument_available(1)
    with pytest.raises(TypeError):
        ht.get_argument_value_as_str("/x", value_separator=None)


@pytest.mark.parametrize("arguments, attribute, expected", [
    ([], "api_server_port", 8000),
    (["/API_PORT=9001"], "api_server_port", 9001),
    (["/api_port=nine"], "api_server_port", 8000),
    (["/api_host="], "api_server_host", ""),
    (['/application_name="Cell 4"'], "opc_ua_application_name", "Cell 4"),
    ([], "opc_ua_application_uri", "https://www.velmoracnc.com/opc-ua/bridge"),
    (["/discovery_url=opc.tcp://h:1/"], "opc_ua_discovery_url", "opc.tcp://h:1/"),
    (["/security_policies_mask=16385"], "opc_ua_security_policies_mask", 16385),
    ([r'/certificates_folder="C:\gw"'], "opc_ua_certificates_folder", "C:/gw/"),
    (["/sleep_time=0.25"], "async_sleep_time", 0.25),
    (["/sleep_time=0"], "async_sleep_time", 0.1),
    (["/sleep_time=-1"], "async_sleep_time", 0.1),
    (["/sleep_time=nan"], "async_sleep_time", 0.1),
    (["/sleep_time=inf"], "async_sleep_time", 0.1),
    (["/debug=2"], "debug_enabled", True),
    (["/debug=0"], "debug_enabled", False),
    (["/show_server_info_node"], "show_server_info_node", True),
])
def test_process_arguments(monkeypatch, arguments, attribute, expected):
    monkeypatch.setattr(sys, "argv", ["script.py", *arguments])
    gateway = pg.PlantGateway()
    assert getattr(gateway, attribute) == expected
    assert gateway.cnc_direct_access_available is False and gateway.core.is_connected is False


def test_start_up_trace_and_debug_log(monkeypatch, capsys):
    monkeypatch.setattr(sys, "argv", ["s.py", '/debug=1', '/x="q"'])
    gateway = pg.PlantGateway()
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "- SERVER     : PATH  = " + gateway.file_path and gateway.file_path.endswith("/")
    assert lines[1:] == ["- SERVER     : ARGS  = 3", "             : ARG 0 = s.py",
                         "             : ARG 1 = /debug=1", '             : ARG 2 = /x="q"']
    for wrong in (None, 1, ValueError("x"), type("S", (str,), {})("s")):
        with pytest.raises(TypeError):
            gateway.debug_log(wrong)
    gateway.debug_enabled = False
    gateway.debug_log("quiet")
    assert capsys.readouterr().out == ""


def monitored_items(*good):
    """A CreateMonitoredItems event: one requested item per flag, the flag telling whether it was created."""
    results = [SimpleNamespace(StatusCode=SimpleNamespace(is_good=lambda ok=ok: ok)) for ok in good]
    items = [SimpleNamespace(ItemToMonitor=SimpleNamespace(NodeId=f"ns=2;i={n}")) for n in range(len(good))]
    return SimpleNamespace(response_params=results, request_params=SimpleNamespace(ItemsToCreate=items))


def test_trace_and_subscription_lines_are_log_records_on_standard_output(monkeypatch, capsys):
    """The lines are records of the gateway's loggers, and each is one line of the standard output, whatever level
    the process's logging set-up gives the root (start() gives it DEBUG_LEVEL)."""
    monkeypatch.setattr(sys, "argv", ["s.py", "/debug=1"])
    gateway = pg.PlantGateway()
    capsys.readouterr()
    seen = []
    handler = logging.Handler()
    handler.emit = seen.append
    loggers = [logging.getLogger(name) for name in ("plant_gateway.trace", "plant_gateway.subscriptions")]
    monkeypatch.setattr(logging.getLogger(), "level", pg.DEBUG_LEVEL)
    for logger in loggers:
        logger.addHandler(handler)
    try:
        gateway.debug_log(pg.LINE + "STARTED")
        pg.callback_create_monitored_items(monitored_items(), None)
        pg.callback_create_monitored_items(monitored_items(True, False, True), None)
        pg.callback_delete_monitored_items(None, None)
        pg.callback_modify_monitored_items(None, None)
    finally:
        for logger in loggers:
            logger.removeHandler(handler)
    lines = ["- SERVER     : STARTED", "CB:   Added Item Subscription -> NONE!",
             "CB:   Added Item Subscription -> Node ns=2;i=0 was created",
             "CB:   Added Item Subscription -> Node ns=2;i=2 was created", "CB: Deleted Item Subscription",
             "CB: modify_monitored_items"]
    assert capsys.readouterr() == ("\n".join(lines) + "\n", "")
    assert [record.getMessage() for record in seen] == lines


P = ua.SecurityPolicyType


@pytest.mark.parametrize("mask, policies", [
    (0, [P.NoSecurity]),
    (1024, [P.NoSecurity]),
    (2048 | 4096 | 8192 | 32768, [P.NoSecurity]),
    (6, [P.Basic128Rsa15_Sign, P.Basic128Rsa15_SignAndEncrypt]),
    (16384, [P.Aes256Sha256RsaPss_SignAndEncrypt]),
    (16385, [P.NoSecurity, P.Aes256Sha256RsaPss_SignAndEncrypt]),
    (17407, list(P)),
])
def test_mask_chooses_policies_in_table_order(mask, policies):
    assert pg.security_policies(mask) == policies


def test_record_tables():
    tables = [records.api_server_analog_inputs, records.api_server_analog_outputs, records.api_server_axes_info,
              records.api_server_cnc_info, records.api_server_compile_info, records.api_server_digital_inputs,
              records.api_server_digital_outputs, records.api_server_enabled_commands,
              records.api_server_machine_settings, records.api_server_scanning_laser_info,
              records.api_server_system_info, records.api_server_work_info]
    assert [len(t) for t in tables] == [2, 2, 15, 98, 7, 2, 2, 47, 39, 7, 17, 7]
    for table in tables:
        first = next(iter(table.values()))
        assert first["symbol"] == "has_data" and first["varianttype"] == ua.VariantType.Boolean
        assert all(entry["writable"] is False and entry["node"] is None for entry in table.values())
    axes, cnc = records.api_server_axes_info, records.api_server_cnc_info
    assert len(axes["axes_info.homing_correction_space"]["value"]) == 6
    assert len(axes["axes_info.dynamic_offset"]["value"]) == 3
    assert cnc["cnc_info.current_alarm_datetime"]["value"] == datetime.datetime(1601, 1, 1)
    assert cnc["cnc_info.feed_programmed"]["varianttype"] == ua.VariantType.Double
    assert cnc["cnc_info.gcode_line"]["varianttype"] == ua.VariantType.Int32
    assert cnc["cnc_info.override_jog_max"]["value"] == 100 and cnc["cnc_info.spindle_direction"]["value"] == 1
    assert records.api_server_work_info["work_info.active_work_order_file_index"]["value"] == -1
    assert records.api_server_work_info["work_info.worked_time"]["value"] == "00:00:00"
    assert records.NCStateMachineType(13).description == "CNC Board: SAFETY JOG"
    assert [m.value for m in records.NCToolType] == list(range(11))


class FakeNode:
    def __init__(self):
        self.written = []

    async def write_value(self, value):
        self.written.append(value)


@pytest.mark.parametrize("varianttype, value, expected", [
    (ua.VariantType.Double, 3, 3.0),          # a whole feed decodes as an int
    (ua.VariantType.Double, [1, 2.5], [1.0, 2.5]),
    (ua.VariantType.Int32, 3.0, 3),
    (ua.VariantType.Boolean, 1, True),
    (ua.VariantType.DateTime, datetime.datetime.min, datetime.datetime(1601, 1, 1)),
    (ua.VariantType.DateTime, datetime.datetime(2026, 1, 1), datetime.datetime(2026, 1, 1)),
])
def test_values_are_converted_to_the_variant_type(varianttype, value, expected):
    node = FakeNode()
    table = {"o.v": {"symbol": "v", "node": node, "varianttype": varianttype}}
    helpers_run(helpers.node_set_values(table, type("R", (), {"v": value})()))
    written = node.written[0].Value
    assert written.Value == expected and written.VariantType == varianttype
    assert type(written.Value) is type(expected)


def test_a_value_that_cannot_be_converted_stops_the_writes():
    first, second = FakeNode(), FakeNode()
    table = {"o.a": {"symbol": "a", "node": first, "varianttype": ua.VariantType.Int32},
             "o.b": {"symbol": "b", "node": second, "varianttype": ua.VariantType.Int32}}
    with pytest.raises(ValueError):
        helpers_run(helpers.node_set_values(table, type("R", (), {"a": 2.5, "b": 1})()))
    assert first.written == [] and second.written == []
    with pytest.raises(TypeError):
        helpers_run(helpers.node_set_values([], None))


def helpers_run(coroutine):
    import asyncio
    return asyncio.run(coroutine)


def test_users_file_holds_salted_hashes_only(tmp_path):
    path = helpers.add_user(tmp_path, "anna", "pw one")
    helpers.add_user(tmp_path, "bert", "pw one")
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    text = path.read_text()
    assert "pw one" not in text
    users = json.loads(text)["users"]
    assert users["anna"]["salt"] != users["bert"]["salt"] and users["anna"]["hash"] != users["bert"]["hash"]
    assert sorted(os.listdir(tmp_path)) == ["gw_node_users.json"]  # no temporary file left behind

    manager = helpers.UserManager(str(path))
    user = manager.get_user(None, username="anna", password="pw one")
    assert user.name == "anna" and user.role.name == "User"
    for username, password in (("anna", "pw two"), ("anna", None), (None, None), ("carl", "pw one"), ("", "")):
        assert manager.get_user(None, username=username, password=password) is None
    assert helpers.UserManager(str(tmp_path / "missing.json")).get_user(None, "anna", "pw one") is None
    # A new password replaces the old one.
    helpers.add_user(tmp_path, "anna", "pw two")
    assert manager.get_user(None, username="anna", password="pw one") is None
    assert manager.get_user(None, username="anna", password="pw two") is not None
    for name, password in (("", "x"), ("x", "")):
        with pytest.raises(ValueError):
            helpers.add_user(tmp_path, name, password)


def test_add_user_command(tmp_path):
    import subprocess
    done = subprocess.run([sys.executable, "-m", "plant_gateway_helpers", "add-user", "dora", "--folder",
                           str(tmp_path)], input="pass word\n", capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "pass word" not in done.stdout + done.stderr
    assert helpers.UserManager(str(tmp_path / "gw_node_users.json")).get_user(None, "dora", "pass word")


@pytest.mark.parametrize("content, reason", [
    (b'{"users": {"anna": {"salt": "00"}', "not JSON"),
    (b'{"users": ["anna"]}', "no table of users"),
    (b"[]", "no table of users"),
    (b"\xff\xfe{}", "not UTF-8"),
    (None, "cannot be read"),  # a folder where the file should be
])
def test_add_user_refuses_a_users_file_it_cannot_read(tmp_path, content, reason):
    import subprocess
    path = tmp_path / "gw_node_users.json"
    if content is None:
        path.mkdir()
    else:
        path.write_bytes(content)
    done = subprocess.run([sys.executable, "-m", "plant_gateway_helpers", "add-user", "dora", "--folder",
                           str(tmp_path)], input="pass word\n", capture_output=True, text=True)
    assert done.returncode == 1
    assert str(path) in done.stderr and reason in done.stderr and "nothing changed" in done.stderr
    assert path.is_dir() if content is None else path.read_bytes() == content
    assert sorted(os.listdir(tmp_path)) == ["gw_node_users.json"]


def test_concurrent_writers_keep_every_user(tmp_path):
    import threading
    names = [f"user{n}" for n in range(6)]
    start = threading.Barrier(len(names))

    def add(name):
        start.wait()
        helpers.add_user(tmp_path, name, "pw " + name)

    threads = [threading.Thread(target=add, args=(name,)) for name in names]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    manager = helpers.UserManager(str(tmp_path / "gw_node_users.json"))
    assert all(manager.get_user(None, name, "pw " + name) for name in names)
