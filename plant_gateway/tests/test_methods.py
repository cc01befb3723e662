"""The method nodes of `python -m plant_gateway` called by asyncua's client, over TCP in front of velmoracnc headless
on the board emulator: what the nodes declare, which requests reach the program (read in its request log), what bad
inputs give, work orders as structures, and two clients at once."""

import asyncio
import datetime
import json

import pytest
import machine_link as ml
import velmora_job as vj
from asyncua import ua
from asyncua.ua.uaerrors import UaStatusCodeError

from gateway_support import Gateway, Live, client, needs_build, run, wait_until

pytestmark = needs_build

SLEEP = 0.1
ORDER_FIELDS = ["order_locked", "order_priority", "job_order_code", "customer_code", "item_code", "material_code",
                "order_notes", "use_deadline_datetime", "deadline_datetime"]
SLOT_FIELDS = [f"{name}_{slot}" for slot in range(1, 9)
               for name in ("file_name", "pieces_per_file", "requested_pieces")]


def method(name):
    return ua.NodeId(f"VelmoraCNC.{name}", 2)


class Setup:
    def __init__(self, tmp, certificates):
        run_dir = tmp / "run"
        vj.prepare_machine(run_dir)
        self.live = Live(run_dir)
        self.gateway = Gateway(certificates, f"/sleep_time={SLEEP}", api_port=self.live.api_port)
        self.link = ml.MachineLink()
        assert self.link.connect("127.0.0.1", self.live.api_port) and self.link.cnc_connection_open() is True
        vj.wait_for(lambda: self.link.get_cnc_info().state_machine == ml.SM_IDLE, timeout=30, what="idle")

    def mark(self):
        return len(self.live.log_text())

    def commands_since(self, mark, count=0):
        """The command and setter requests the program logged since mark (the gateway's reads left out), once
        there are at least count of them (the log is written a little after the answer)."""
        def logged():
            return [r for r in self.live.requests_since(mark) if not r.startswith('{"get"')]
        vj.wait_for(lambda: len(logged()) >= count, what=f"{count} requests logged")
        return logged()

    def nothing_sent_since(self, mark):
        """No command went out since mark: a request of the test's own link, logged after anything sent before it,
        is the only one there."""
        assert self.link.set_override_feed(100) is True
        assert self.commands_since(mark, 1) == ['{"set":"override", "name":"feed", "value":100}']


@pytest.fixture(scope="module")
def setup(tmp_path_factory, certificates):
    s = Setup(tmp_path_factory.mktemp("gateway-methods"), certificates)
    yield s
    s.link.close()
    s.gateway.stop()
    s.live.stop()


async def commands_object(c):
    return await c.nodes.objects.get_child(["2:NC", "2:machine", "2:commands"])


async def call(c, name, *values):
    commands = await commands_object(c)
    return await commands.call_method(method(name), *values)


async def arguments(c, name, which="InputArguments"):
    return await (await c.get_node(method(name)).get_child(f"0:{which}")).read_value()


def test_method_nodes_declare_their_arguments(setup):
    async def check():
        async with client(setup.gateway.url) as c:
            names = [(await n.read_browse_name()).Name for n in await (await commands_object(c)).get_children()]
            assert len(names) == 43
            cmd, setters = names[:27], names[27:]
            assert cmd == sorted(cmd) and all(n.startswith("cmd_") for n in cmd)
            assert setters[:4] == ["set_localization_units_mode", "set_localization_locale_name",
                                   "set_override_fast", "set_override_feed"]
            assert setters[-1] == "set_program_position_z" and all(n.startswith("set_") for n in setters)

            (axes,) = await arguments(c, "cmd_cnc_homing")
            assert (axes.Name, axes.DataType, axes.ValueRank, axes.Description) == (
                "AxesMask", ua.NodeId(ua.ObjectIds.Int32), -1, ua.LocalizedText("", "en-US"))
            (result,) = await arguments(c, "cmd_cnc_homing", "OutputArguments")
            assert (result.Name, result.DataType, result.ValueRank) == ("Result", ua.NodeId(ua.ObjectIds.Boolean), -1)
            description = await c.get_node(method("cmd_cnc_homing")).read_description()
            assert description == ua.LocalizedText("Executes the HOMING procedure for the required axes.", "en-US")
            (mode,) = await arguments(c, "cmd_program_analysis")
            assert mode.Description == ua.LocalizedText("Use one of these strings: mt, rt, rf, rv, rz", "en-US")
            for name, datatype in (("set_program_position_x", ua.ObjectIds.Double),
                                   ("set_override_spindle", ua.ObjectIds.Int32),
                                   ("set_localization_locale_name", ua.ObjectIds.String)):
                (value,) = await arguments(c, name)
                assert (value.Name, value.DataType) == ("Value", ua.NodeId(datatype))
            # A setter gets no description of its own: the library's default, without a locale, stays.
            assert (await c.get_node(method("set_override_fast")).read_description()).Locale is None

            code, data = await arguments(c, "cmd_work_order_add")
            assert (code.Name, code.DataType, data.Name) == ("order_code", ua.NodeId(ua.ObjectIds.String), "data")
            structure = c.get_node(data.DataType)
            assert (await structure.read_browse_name()).Name == "NCWorkOrderDataForAdd"
            assert (await structure.read_description()) == ua.LocalizedText(
                "Structure of work order data for 'work_order_add' command.", "en-US")
            definition = await structure.read_data_type_definition()
            assert [f.Name for f in definition.Fields] == ORDER_FIELDS + SLOT_FIELDS
            kinds = {f.Name: f.DataType.Identifier for f in definition.Fields}
            assert (kinds["order_priority"], kinds["deadline_datetime"], kinds["pieces_per_file_8"]) == (3, 13, 6)
            properties = await c.get_node(method("cmd_cnc_stop")).get_properties()
            assert [(await p.read_browse_name()).Name for p in properties] == ["OutputArguments"]

    run(check())


def test_commands_and_setters_reach_the_program(setup):
    link = setup.link

    async def check():
        async with client(setup.gateway.url) as c:
            mark = setup.mark()
            # Refused by the client: no request.
            for name, value in (("cmd_cnc_homing", 0), ("cmd_cnc_homing", 64), ("cmd_cnc_jog_command", 13),
                                ("set_localization_units_mode", 2), ("set_localization_locale_name", "  ")):
                assert await call(c, name, ua.Variant(value, ua.VariantType.String if isinstance(value, str)
                                                      else ua.VariantType.Int32)) is False, name
            setup.nothing_sent_since(mark)

            assert await call(c, "cmd_cnc_homing", ua.Variant(7, ua.VariantType.Int32)) is True
            await asyncio.to_thread(vj.wait_for, lambda: link.get_axes_info().homing_done_mask == 7, timeout=30,
                                    what="X, Y and Z homed")
            await asyncio.to_thread(vj.wait_for, lambda: link.get_cnc_info().state_machine == ml.SM_IDLE,
                                    what="idle after homing")
            await asyncio.to_thread(vj.wait_for, lambda: link.get_enabled_commands().cnc_jog_command & ml.Y_AXIS_MASK,
                                    what="Y may jog")
            assert await call(c, "cmd_cnc_jog_command", ua.Variant(ml.JC_Y_FW, ua.VariantType.Int32)) is True
            await asyncio.to_thread(vj.wait_for, lambda: link.get_cnc_info().state_machine == ml.SM_JOG,
                                    what="jogging")
            assert await call(c, "cmd_cnc_jog_command", ua.Variant(ml.JC_NONE, ua.VariantType.Int32)) is True
            await asyncio.to_thread(vj.wait_for, lambda: link.get_cnc_info().state_machine == ml.SM_IDLE,
                                    what="jog stopped")

            mark = setup.mark()
            for line in (57, 0):
                await call(c, "cmd_cnc_resume", ua.Variant(line, ua.VariantType.Int32))
            assert await call(c, "set_program_position_x", ua.Variant(5, ua.VariantType.Int32)) is True
            # Values of another number type are converted at the call: a fraction is dropped, True is 1.
            assert await call(c, "set_override_feed", ua.Variant(120.9, ua.VariantType.Double)) is True
            assert await call(c, "set_override_jog", ua.Variant(True, ua.VariantType.Boolean)) is True
            assert await call(c, "cmd_program_analysis", "zz") in (True, False)
            await call(c, "cmd_program_load", ua.Variant(5, ua.VariantType.Int32))
            sent = [json.loads(r) for r in setup.commands_since(mark, 7)]
            assert sent == [{"cmd": "cnc.resume", "line": 57}, {"cmd": "cnc.resume"},
                            {"set": "program.position", "data": {"x": 5.0}},
                            {"set": "override", "name": "feed", "value": 120},
                            {"set": "override", "name": "jog", "value": 1},
                            {"cmd": "program.analysis", "mode": "zz"}, {"cmd": "program.load", "name": 5}]
            assert '"x":5.0' in setup.commands_since(mark)[2]
            # A position the machine cannot hold is refused by the program, and its work offset stays.
            offset = link.get_axes_info().working_offset
            assert await call(c, "set_program_position_x", ua.Variant(1e10, ua.VariantType.Double)) is False
            assert link.get_axes_info().working_offset == offset

            feed = c.get_node("ns=2;s=VelmoraCNC.cnc_info.override_feed")

            async def shown():
                return await feed.read_value() == 120
            await wait_until(shown, what="the feed override")
            assert await call(c, "set_override_feed", ua.Variant(100, ua.VariantType.Int32)) is True
            assert await call(c, "set_override_jog", ua.Variant(100, ua.VariantType.Int32)) is True

    run(check())


def test_bad_inputs_fail_the_call_and_send_nothing(setup):
    async def check():
        async with client(setup.gateway.url) as c:
            mark = setup.mark()
            for name, values in (
                    ("cmd_cnc_mdi_command", [ua.Variant(None, ua.VariantType.String)]),
                    ("cmd_cnc_mdi_command", [ua.Variant(5, ua.VariantType.Int32)]),
                    ("cmd_cnc_homing", [ua.Variant("7", ua.VariantType.String)]),
                    ("cmd_cnc_homing", [ua.Variant(7, ua.VariantType.Int32), ua.Variant(1, ua.VariantType.Int32)]),
                    ("cmd_cnc_stop", [ua.Variant(1, ua.VariantType.Int32)]),
                    ("cmd_cnc_homing", []),
                    ("set_override_feed", [ua.Variant(float("nan"), ua.VariantType.Double)]),
                    ("cmd_program_load", [ua.Variant(b"x.nc", ua.VariantType.ByteString)]),
                    ("cmd_program_save_as", [ua.Variant(3, ua.VariantType.Int32)]),
                    ("cmd_work_order_delete", [ua.Variant(None, ua.VariantType.String)])):
                with pytest.raises(UaStatusCodeError):
                    await call(c, name, *values)
            setup.nothing_sent_since(mark)

    run(check())


def work_order(ua_module, priority=1, files=8):
    data = ua_module.NCWorkOrderDataForAdd()
    data.order_locked = False
    data.order_priority = priority
    data.job_order_code, data.customer_code, data.item_code = "JOB-1", "ACME", "ITEM-9"
    data.material_code, data.order_notes = "S235", "from OPC UA"
    data.use_deadline_datetime = True
    data.deadline_datetime = datetime.datetime(2027, 3, 4, 5, 6, 7)
    for slot in range(1, 9):
        used = slot <= files
        setattr(data, f"file_name_{slot}", f"part{slot}.nc" if used else "")
        setattr(data, f"pieces_per_file_{slot}", slot if used else 0)
        setattr(data, f"requested_pieces_{slot}", 10 * slot if used else 0)
    return data


def test_work_orders_as_structures(setup):
    async def check():
        async with client(setup.gateway.url) as c:
            await c.load_data_type_definitions()
            mark = setup.mark()
            assert await call(c, "cmd_work_order_add", "GW-7", work_order(ua, priority=7)) is False
            setup.nothing_sent_since(mark)
            mark = setup.mark()
            assert await call(c, "cmd_work_order_add", "GW-1", work_order(ua)) is True
            order = setup.link.get_work_order_data("GW-1")
            added = setup.commands_since(mark, 1)
            assert await call(c, "cmd_work_order_delete", "GW-1") is True
            # Fewer files than slots: the empty slots carry no pieces, which the order keeps at their defaults.
            assert await call(c, "cmd_work_order_add", "GW-3", work_order(ua, files=3)) is True
            few = setup.link.get_work_order_data("GW-3")
            assert await call(c, "cmd_work_order_delete", "GW-3") is True
            return order, added, setup.link.get_work_order_data("GW-1"), few

    order, added, after, few = run(check())
    assert [(f.file_name, f.pieces_per_file) for f in few.files] == [
        (f"part{slot}.nc", slot) for slot in range(1, 4)] + [("", 1)] * 5
    assert order.has_data and (order.job_order_code, order.customer_code, order.order_priority) == (
        "JOB-1", "ACME", 1)
    assert order.use_deadline_datetime is True and order.deadline_datetime == datetime.datetime(2027, 3, 4, 5, 6, 7)
    assert [(f.file_name, f.pieces_per_file, f.requested_pieces) for f in order.files] == [
        (f"part{slot}.nc", slot, 10 * slot) for slot in range(1, 9)]
    assert json.loads(added[0])["order.code"] == "GW-1"
    assert not after.has_data


def test_two_clients_are_served_one_after_the_other(setup):
    async def one(values):
        async with client(setup.gateway.url) as c:
            return [await call(c, "set_override_feed", ua.Variant(v, ua.VariantType.Int32)) for v in values]

    async def both():
        return await asyncio.gather(one([90, 95, 100]), one([110, 105, 100]))

    mark = setup.mark()
    assert run(both()) == [[True] * 3, [True] * 3]
    sent = [json.loads(r) for r in setup.commands_since(mark, 6)]
    assert sorted(r["value"] for r in sent) == [90, 95, 100, 100, 105, 110]
    # Each request had its own answer: the program logged them one by one, none mixed into another.
    assert all(r == {"set": "override", "name": "feed", "value": r["value"]} for r in sent)


def test_with_the_link_down_every_command_is_false_and_nothing_reconnects(setup):
    async def check():
        async with client(setup.gateway.url) as c:
            await asyncio.to_thread(setup.live.stop)
            results = [await call(c, "cmd_cnc_stop"), await call(c, "cmd_cnc_homing", ua.Variant(7, ua.VariantType.Int32)),
                       await call(c, "set_override_feed", ua.Variant(100, ua.VariantType.Int32)),
                       await call(c, "cmd_work_order_delete", "GW-1")]
            return results

    assert run(check()) == [False] * 4
