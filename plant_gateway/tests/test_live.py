"""`python -m plant_gateway` over TCP in front of velmoracnc headless on the board emulator, read by asyncua's
client: the address space, values following the emulator, no traffic without a session, and the program stopped
and started again."""

import asyncio
import re

import pytest
import machine_link as ml
import velmora_job as vj
from asyncua import ua
from asyncua.ua.uaerrors import BadUserAccessDenied, BadNotWritable

from gateway_support import Gateway, Live, client, needs_build, run, wait_until

pytestmark = needs_build

DATA = ["analog_inputs", "analog_outputs", "axes_info", "cnc_info", "compile_info", "digital_inputs",
        "digital_outputs", "enabled_commands", "machine_settings", "scanning_laser_info", "server_info",
        "system_info", "work_info"]
SLEEP = 0.1


def node(c, name):
    return c.get_node(f"ns=2;s=VelmoraCNC.{name}")


class Setup:
    """The shared job and gateway; the last test stops and restarts the job on the same API port."""

    def __init__(self, tmp, certificates):
        self.run_dir = tmp / "run"
        vj.prepare_machine(self.run_dir)
        self.live = Live(self.run_dir)
        self.mark = len(self.live.log_text())
        self.gateway = Gateway(certificates, f"/sleep_time={SLEEP}", api_port=self.live.api_port)


@pytest.fixture(scope="module")
def setup(tmp_path_factory, certificates):
    s = Setup(tmp_path_factory.mktemp("gateway-live"), certificates)
    yield s
    s.gateway.stop()
    s.live.stop()


def test_no_session_no_request_then_a_session_reads(setup):
    async def check():
        await asyncio.sleep(8 * SLEEP)
        assert setup.live.requests_since(setup.mark) == []
        async with client(setup.gateway.url) as c:
            await wait_until(lambda: node(c, "cnc_info.has_data").read_value(), what="has_data")
        return setup.live.requests_since(setup.mark)

    requests = run(check())
    assert '{"get":"cnc.info"}' in requests
    # One cycle's order: enabled commands come third, before the axes.
    first = requests.index('{"get":"analog.inputs"}')
    assert [re.sub(r'[{}"]', "", r) for r in requests[first:first + 5]] == [
        "get:analog.inputs", "get:analog.outputs", "get:enabled.commands", "get:axes.info", "get:cnc.info"]


def test_address_space(setup):
    async def check():
        async with client(setup.gateway.url) as c:
            data = await c.nodes.objects.get_child(["2:NC", "2:machine", "2:data"])
            machine = await c.nodes.objects.get_child(["2:NC", "2:machine"])
            assert [(await n.read_browse_name()).Name for n in await machine.get_children()] == ["commands", "data"]
            assert [(await n.read_browse_name()).Name for n in await data.get_children()] == DATA
            cnc = await data.get_child("2:cnc_info")
            assert len(await cnc.get_children()) == 98
            homing = node(c, "axes_info.homing_correction_space")
            assert await homing.read_array_dimensions() == [6]
            assert len(await homing.read_value()) == 6
            description = await (await data.get_child("2:cnc_info")).read_description()
            assert description == ua.LocalizedText("System information of the numerical control.", "en-US")

            state = node(c, "cnc_info.state_machine")
            datatype = c.get_node(await state.read_data_type())
            assert (await datatype.read_browse_name()).Name == "NCStateMachineType"
            assert (await state.read_data_value()).Value.VariantType == ua.VariantType.Int32
            values = await (await datatype.get_child("0:EnumValues")).read_value()
            entry = values[13]
            assert (entry.Value, entry.DisplayName.Text, entry.Description.Text) == (
                13, "SM_SAFETY_IDLE", "CNC Board: SAFETY JOG")
            assert entry.DisplayName.Locale is None
            tool = c.get_node(await node(c, "cnc_info.tool_type").read_data_type())
            assert [v.Value for v in await (await tool.get_child("0:EnumValues")).read_value()] == list(range(11))
            compiler = await c.nodes.enum_data_type.get_child("2:NCCompilerStateType")
            assert (await compiler.read_description()).Text == "NC Compiler State Type"

            for name, value, vt in (("cnc_info.gcode_line", 5, ua.VariantType.Int32),
                                    ("sessions", 9, ua.VariantType.Int32)):
                with pytest.raises((BadUserAccessDenied, BadNotWritable)):
                    await node(c, name).write_value(ua.DataValue(ua.Variant(value, vt)))

    run(check())


def test_values_follow_the_emulator(setup):
    control = setup.live.control

    async def idle():
        async with client(setup.gateway.url) as c:
            async def is_idle():
                return await node(c, "cnc_info.state_machine").read_value() == ml.SM_IDLE
            await wait_until(is_idle, timeout=30, what="the machine idle")

    link = ml.MachineLink()
    assert link.connect("127.0.0.1", setup.live.api_port) and link.cnc_connection_open() is True
    link.close()
    run(idle())
    control(cmd="time", pause=True)
    control(cmd="machine", joint=[25400, -1500, -50000, 0, 0, 0], tcp=[25400, -1500, -50000],
            velocity=[0, 0, 0, 0, 0, 0], gcode_line=42)
    control(cmd="set", symbol="I_O.DigitalInputsState", values=[1, 0, 1])
    control(cmd="set", symbol="I_O.AnalogInputsValue", values=[123, -5])
    control(cmd="alarm", op="raise", code=86, info1=1, info2=0, epoch=1767225600)

    async def check():
        async with client(setup.gateway.url) as c:
            async def scripted():
                return (await node(c, "axes_info.machine_position").read_value())[:3] == [25.4, -1.5, -50.0]
            await wait_until(scripted, what="the scripted position")
            assert await node(c, "cnc_info.gcode_line").read_value() == 42
            assert (await node(c, "digital_inputs.value").read_value())[:3] == [1, 0, 1]
            assert (await node(c, "analog_inputs.value").read_value())[:2] == [12.3, -0.5]
            assert await node(c, "cnc_info.current_alarm_code").read_value() == 86
            alarm_time = await node(c, "cnc_info.current_alarm_datetime").read_value()
            assert (alarm_time.year, alarm_time.month, alarm_time.day) == (2026, 1, 1)
            # A change shows within two cycles of the gateway (plus the emulator's own round).
            control(cmd="machine", joint=[1000, 0, 0, 0, 0, 0], tcp=[1000, 0, 0], gcode_line=43)

            async def moved():
                return await node(c, "cnc_info.gcode_line").read_value() == 43
            await wait_until(moved, what="the new line")
            info = {}
            for name in ("api_version", "opc_ua_version", "sessions", "time_1", "time_2"):
                info[name] = await node(c, name).read_value()
            return info

    try:
        info = run(check())
    finally:
        control(cmd="alarm", op="clear", code=86)
        control(cmd="time", pause=False)
    assert info["api_version"] == info["opc_ua_version"] == "1.5.3"
    assert info["sessions"] >= 1 and info["time_1"] >= SLEEP and 0 <= info["time_2"] < info["time_1"]


def test_program_stopped_then_restarted(setup):
    async def state(c):
        has_data = await node(c, "cnc_info.has_data").read_data_value(raise_on_bad_status=False)
        value = await node(c, "cnc_info.state_machine").read_data_value(raise_on_bad_status=False)
        axes = await node(c, "axes_info.machine_position").read_data_value(raise_on_bad_status=False)
        return has_data, value, axes

    async def check():
        async with client(setup.gateway.url) as c:
            await wait_until(lambda: node(c, "cnc_info.has_data").read_value(), what="has_data")
            setup.live.stop()

            async def down():
                has_data, value, axes = await state(c)
                return has_data.Value.Value is False and value.StatusCode.value == ua.StatusCodes.BadCommunicationError
            await wait_until(down, what="the loss shown")
            has_data, value, axes = await state(c)
            assert has_data.StatusCode.is_good()
            assert axes.StatusCode.value == ua.StatusCodes.BadCommunicationError

            setup.live = Live(setup.run_dir, env={"VX_API_PORT": str(setup.gateway_api_port)})

            async def up():
                has_data, value, axes = await state(c)
                return has_data.Value.Value is True and value.StatusCode.is_good() and axes.StatusCode.is_good()
            await wait_until(up, timeout=30, what="the values read again")

    setup.gateway_api_port = setup.live.api_port
    run(check())
