"""CNC OPC UA Server."""

import os
import sys
import time
import asyncio
import logging
import math
from pathlib import Path

import psutil

from asyncua import Server, ua
from asyncua.crypto.permission_rules import SimpleRoleRuleset

import machine_link as api
import plant_gateway_records
import plant_gateway_typeids
import plant_gateway_helpers
from plant_gateway_records import (NCCompilerStateType, NCStateMachineType, NCToolType, api_server_analog_inputs,
                                   api_server_analog_outputs, api_server_axes_info, api_server_cnc_info,
                                   api_server_compile_info, api_server_digital_inputs, api_server_digital_outputs,
                                   api_server_enabled_commands, api_server_machine_settings,
                                   api_server_scanning_laser_info, api_server_system_info, api_server_work_info)
from plant_gateway_typeids import id_Double, id_Int32, id_String, vt_Double, vt_Int32, vt_String
from plant_gateway_helpers import (USERS_FILE, UserManager, enumeration_add, node_add_variable, node_add_variables,
                                   node_set_status, node_set_values, object_create)
from host_tuning import (is_argument_available, get_argument_value_as_int, get_argument_value_as_str,
                         get_argument_value_as_float)

# Every public name of the records, the type ids and the helpers is a name of this module too.
for _module in (plant_gateway_records, plant_gateway_typeids, plant_gateway_helpers):
    globals().update({name: getattr(_module, name) for name in getattr(_module, "__all__", None) or
                      [n for n in vars(_module) if not n.startswith("_")]})

__version__ = "1.5.3"
DEBUD_NOUNMPWD = False
DEBUG_NAKED = False
DEBUG_LEVEL = logging.CRITICAL
DEBUG_ENABLED = False
API_SERVER_HOST_DEF = "127.0.0.1"
API_SERVER_PORT_DEF = 8000
OPC_UA_ASYNC_SLEEP_TIME = 0.1
OPC_UA_USE_NC_FOLDER = True
OPC_UA_SERVER_NAME_SPACE = "urn:velmoracnc:nc"
OPC_UA_SERVER_CERT_FILE = "gw_node_server_cert.der"
OPC_UA_SERVER_KEY_FILE = "gw_node_server_key.der"
OPC_UA_APPLICATION_URI_DEF = "urn:velmoracnc:opc-ua:bridge"

OPCUA_SP_NO_SECURITY = 1
OPCUA_SP_BASIC128RSA15_SIGN = 2
OPCUA_SP_BASIC128RSA15_SIGN_AND_ENCRYPT = 4
OPCUA_SP_BASIC256_SIGN = 8
OPCUA_SP_BASIC256_SIGN_AND_ENCRYPT = 16
OPCUA_SP_BASIC256SHA256_SIGN = 32
OPCUA_SP_BASIC256SHA256_SIGN_AND_ENCRYPT = 64
OPCUA_SP_AES128_SHA256_RSAOAEP_SIGN = 128
OPCUA_SP_AES128_SHA256_RSAOAEP_SIGN_AND_ENCRYPT = 256
OPCUA_SP_AES256_SHA256_RSAPSS_SIGN = 512
OPCUA_SP_AES256_SHA256_RSAPSS_SIGN_AND_ENCRYPT = 16384

# The mask bits in the order in which their endpoints are offered.
SECURITY_POLICY_BITS = (
    (OPCUA_SP_NO_SECURITY, ua.SecurityPolicyType.NoSecurity),
    (OPCUA_SP_BASIC128RSA15_SIGN, ua.SecurityPolicyType.Basic128Rsa15_Sign),
    (OPCUA_SP_BASIC128RSA15_SIGN_AND_ENCRYPT, ua.SecurityPolicyType.Basic128Rsa15_SignAndEncrypt),
    (OPCUA_SP_BASIC256_SIGN, ua.SecurityPolicyType.Basic256_Sign),
    (OPCUA_SP_BASIC256_SIGN_AND_ENCRYPT, ua.SecurityPolicyType.Basic256_SignAndEncrypt),
    (OPCUA_SP_BASIC256SHA256_SIGN, ua.SecurityPolicyType.Basic256Sha256_Sign),
    (OPCUA_SP_BASIC256SHA256_SIGN_AND_ENCRYPT, ua.SecurityPolicyType.Basic256Sha256_SignAndEncrypt),
    (OPCUA_SP_AES128_SHA256_RSAOAEP_SIGN, ua.SecurityPolicyType.Aes128Sha256RsaOaep_Sign),
    (OPCUA_SP_AES128_SHA256_RSAOAEP_SIGN_AND_ENCRYPT, ua.SecurityPolicyType.Aes128Sha256RsaOaep_SignAndEncrypt),
    (OPCUA_SP_AES256_SHA256_RSAPSS_SIGN, ua.SecurityPolicyType.Aes256Sha256RsaPss_Sign),
    (OPCUA_SP_AES256_SHA256_RSAPSS_SIGN_AND_ENCRYPT, ua.SecurityPolicyType.Aes256Sha256RsaPss_SignAndEncrypt),
)

LINE = "- SERVER     : "
CONTINUATION = " " * 13 + ": "

# The data objects under "data": browse name, description, variable table, getter and record class, in the order
# of creation; the update loop reads them in its own order (enabled commands third).
DATA_OBJECTS = (
    ("analog_inputs", "Values of the analog inputs monitored by the numerical control.", api_server_analog_inputs,
     "get_analog_inputs", "APIAnalogInputs"),
    ("analog_outputs", "Values of the analog outputs controlled by the numerical control.",
     api_server_analog_outputs, "get_analog_outputs", "APIAnalogOutputs"),
    ("axes_info", "Information about the axes of the numerical control.", api_server_axes_info, "get_axes_info",
     "APIAxesInfo"),
    ("cnc_info", "System information of the numerical control.", api_server_cnc_info, "get_cnc_info",
     "APICncInfo"),
    ("compile_info", "Information regarding the most recent analysis performed on the NC program.",
     api_server_compile_info, "get_compile_info", "APICompileInfo"),
    ("digital_inputs", "Status of the digital inputs monitored by the numerical control.",
     api_server_digital_inputs, "get_digital_inputs", "APIDigitalInputs"),
    ("digital_outputs", "Status of the digital outputs controlled by the numerical control.",
     api_server_digital_outputs, "get_digital_outputs", "APIDigitalOutputs"),
    ("enabled_commands", "List of the enablement statuses of CMD requests (commands).", api_server_enabled_commands,
     "get_enabled_commands", "APIEnabledCommands"),
    ("machine_settings", "List of the primary machine settings.", api_server_machine_settings,
     "get_machine_settings", "APIMachineSettings"),
    ("scanning_laser_info", "Values from the scanning laser module of the numerical control.",
     api_server_scanning_laser_info, "get_scanning_laser_info", "APIScanningLaserInfo"),
    ("system_info", "Information about the NC System.", api_server_system_info, "get_system_info",
     "APISystemInfo"),
    ("work_info", "List of work orders managed by the NC control software.", api_server_work_info, "get_work_info",
     "APIWorkInfo"),
)
_BY_NAME = {row[0]: row for row in DATA_OBJECTS}
CYCLE_ORDER = tuple(_BY_NAME[name] for name in (
    "analog_inputs", "analog_outputs", "enabled_commands", "axes_info", "cnc_info", "compile_info",
    "digital_inputs", "digital_outputs", "machine_settings", "scanning_laser_info", "system_info", "work_info"))

SERVER_INFO_VARIABLES = (
    ("api_version", "Machine API Server version.", "", id_String, vt_String),
    ("opc_ua_version", "OPC UA Server version.", "", id_String, vt_String),
    ("sessions", "Active client sessions.", 0, id_Int32, vt_Int32),
    ("time_1", "OPC UA update cycle time (S).", 0.0, id_Double, vt_Double),
    ("time_2", "Machine data update time (S).", 0.0, id_Double, vt_Double),
    ("cpu_usage", "Server CPU usage (0..100%).", 0.0, id_Double, vt_Double),
)


def callback_create_monitored_items(event, dispatcher):
    if not event.response_params:
        print("CB:   Added Item Subscription -> NONE!")
        return
    for i, result in enumerate(event.response_params):
        if result.StatusCode.is_good():
            node_id = event.request_params.ItemsToCreate[i].ItemToMonitor.NodeId
            print(f"CB:   Added Item Subscription -> Node {node_id} was created")


def callback_delete_monitored_items(event, dispatcher):
    print("CB: Deleted Item Subscription")


def callback_modify_monitored_items(event, dispatcher):
    print("CB: modify_monitored_items")


def _folder_text(text):
    text = text.replace("\\", "/")
    return text if text.endswith("/") else text + "/"


def security_policies(mask):
    """The policies the mask chooses, in table order; policy None when it chooses none."""
    chosen = [policy for bit, policy in SECURITY_POLICY_BITS if mask & bit]
    return chosen or [ua.SecurityPolicyType.NoSecurity]


def session_count(server):
    """The number of client sessions the server holds, 0 when the library keeps no count."""
    sessions = getattr(getattr(server, "iserver", None), "_external_sessions", None)
    return len(sessions) if sessions is not None else 0


class PlantGateway:
    """Class which implements OPC UA Server."""

    def __init__(self):
        self.server = None
        self.debug_enabled = DEBUG_ENABLED
        try:
            import cnc_direct_access
            self.cda = cnc_direct_access
            self.cnc_direct_access_available = True
        except ImportError:
            self.cnc_direct_access_available = False
        self.core = api.MachineLink()
        self.file_path = _folder_text(str(Path(__file__).resolve().parent))
        self.opc_ua_application_name = "VelmoraCNC OPC UA Server"
        self.opc_ua_application_uri = OPC_UA_APPLICATION_URI_DEF
        self.opc_ua_product_uri = OPC_UA_APPLICATION_URI_DEF
        self.opc_ua_discovery_url = "opc.tcp://0.0.0.0:4840/"
        self.opc_ua_security_policies_mask = OPCUA_SP_NO_SECURITY
        self.opc_ua_certificates_folder = self.file_path
        self.api_server_host = API_SERVER_HOST_DEF
        self.api_server_port = API_SERVER_PORT_DEF

        value = get_argument_value_as_str("/api_host", "=", True)
        if value is not None:
            self.api_server_host = value
        value = get_argument_value_as_int("/api_port", "=")
        if value is not None:
            self.api_server_port = value
        value = get_argument_value_as_int("/debug", "=")
        if value is not None:
            self.debug_enabled = value != 0
        # The flag is accepted; the node is always built.
        is_argument_available("/show_server_info_node")
        self.show_server_info_node = True

        self.debug_log(LINE + "PATH  = " + self.file_path)
        self.debug_log(LINE + "ARGS  = " + str(len(sys.argv)))
        for number, element in enumerate(sys.argv):
            self.debug_log(CONTINUATION + f"ARG {number} = {element}")

        for argument, attribute in (("/application_name", "opc_ua_application_name"),
                                    ("/application_uri", "opc_ua_application_uri"),
                                    ("/product_uri", "opc_ua_product_uri"),
                                    ("/discovery_url", "opc_ua_discovery_url")):
            value = get_argument_value_as_str(argument, "=", True)
            if value is not None:
                setattr(self, attribute, value)
        value = get_argument_value_as_int("/security_policies_mask", "=")
        if value is not None:
            self.opc_ua_security_policies_mask = value
        value = get_argument_value_as_str("/certificates_folder", "=", True)
        if value is not None:
            self.opc_ua_certificates_folder = _folder_text(value)
        value = get_argument_value_as_float("/sleep_time", "=")
        # A pause that is not a positive finite number would spin the loop or stop it: the default is used instead.
        self.async_sleep_time = (value if value is not None and math.isfinite(value) and value > 0
                                 else OPC_UA_ASYNC_SLEEP_TIME)

    def debug_log(self, text: str) -> None:
        if type(text) is not str:
            raise TypeError(f"text must be str, not {type(text).__name__}")
        if self.debug_enabled:
            print(text, flush=True)

    def start(self):
        """Start OPC UA Server"""
        if sys.platform == "win32" and sys.version_info >= (3, 8, 0):
            asyncio.set_event_loop_policy(asyncio.WindowsSelectorEventLoopPolicy())
        self.debug_log(LINE + "STARTING...")
        logging.basicConfig(level=DEBUG_LEVEL)
        asyncio.run(self.main(), debug=self.debug_enabled)
        self.debug_log(LINE + "FINISHED")

    async def _build_server(self):
        if DEBUD_NOUNMPWD:
            self.server = Server()
        else:
            self.server = Server(user_manager=UserManager(self.opc_ua_certificates_folder + USERS_FILE))
        server = self.server
        await server.init()
        server.set_server_name(self.opc_ua_application_name)
        server.set_endpoint(self.opc_ua_discovery_url)
        await server.set_application_uri(self.opc_ua_application_uri)
        server.product_uri = self.opc_ua_product_uri
        idx = await server.register_namespace(OPC_UA_SERVER_NAME_SPACE)
        server.set_security_policy(security_policies(self.opc_ua_security_policies_mask),
                                   permission_ruleset=SimpleRoleRuleset())
        if not DEBUD_NOUNMPWD:
            # Only users of the users file get a session: no anonymous endpoint token is offered.
            server.set_identity_tokens([ua.UserNameIdentityToken])
        await server.load_certificate(self.opc_ua_certificates_folder + OPC_UA_SERVER_CERT_FILE)
        await server.load_private_key(self.opc_ua_certificates_folder + OPC_UA_SERVER_KEY_FILE)
        return idx

    async def _build_address_space(self, idx):
        parent = self.server.nodes.objects
        if OPC_UA_USE_NC_FOLDER:
            parent = await object_create_folder(idx, parent, "NC", "Exposes NC functionality.")
        enum_root = self.server.nodes.enum_data_type
        await enumeration_add(idx, enum_root, NCCompilerStateType, "NC Compiler State Type")
        state_machine_type = await enumeration_add(idx, enum_root, NCStateMachineType, "NC State Machine Type")
        tool_type = await enumeration_add(idx, enum_root, NCToolType, "NC Tool Type")
        o_machine = await object_create(idx, parent, "machine", "Machine folder.")
        await object_create(idx, o_machine, "commands", "Machine commands.")
        api_server_cnc_info["cnc_info.state_machine"]["datatype"] = state_machine_type.nodeid
        api_server_cnc_info["cnc_info.tool_type"]["datatype"] = tool_type.nodeid
        o_machine_data = await object_create(idx, o_machine, "data", "Machine data.")

        info = {}
        for name, description, table, _, _ in DATA_OBJECTS:
            if name == "system_info" and self.show_server_info_node:
                o_server_info = await object_create(idx, o_machine_data, "server_info",
                                                    "Information regarding the OPC UA Server.")
                for variable, text, value, datatype, varianttype in SERVER_INFO_VARIABLES:
                    info[variable] = await node_add_variable(o_server_info, variable, text, value,
                                                             datatype=datatype, varianttype=varianttype,
                                                             writable=False)
            node = await object_create(idx, o_machine_data, name, description)
            await node_add_variables(node, table)
        return info

    async def main(self):
        self.server = None
        idx = await self._build_server()
        info = {}
        if not DEBUG_NAKED:
            info = await self._build_address_space(idx)
        async with self.server:
            await self._update_loop(info)
        self.debug_log(LINE + "WAITING FOR STOP")
        await self.server.stop()
        self.debug_log(LINE + "STOPPED")

    def _read_group(self, getter):
        return getattr(self.core, getter)()

    async def _publish(self, table, record):
        await node_set_values(table, record)
        if not record.has_data:
            # A failed read: the variables say so until the next good read, rather than showing old values as good.
            await node_set_status(table, ua.StatusCodes.BadCommunicationError)

    async def _update_loop(self, info):
        records = {}

        def set_api_object_default_values():
            for name, _, _, _, record_class in DATA_OBJECTS:
                records[name] = getattr(api, record_class)()

        set_api_object_default_values()
        self.debug_log(LINE + "STARTED")
        proc = psutil.Process(os.getpid())
        ncpu = psutil.cpu_count(logical=True) or 1
        proc.cpu_percent(None)
        cpu_last_t = time.perf_counter()
        cpu_period_s = 1.0
        t1 = t2 = 0.0
        while True:
            try:
                if self.show_server_info_node:
                    t1 = time.perf_counter()
                await asyncio.sleep(self.async_sleep_time)
                if self.show_server_info_node:
                    t2 = time.perf_counter()
                if self.cnc_direct_access_available and self.cda.request_to_quit():
                    self.debug_log(LINE + "STOPPING...")
                    break
                current_connections = session_count(self.server)
                if current_connections == 0:
                    continue
                if not self.core.is_connected:
                    set_api_object_default_values()
                    self.core.close()
                    if self.cnc_direct_access_available:
                        self.core.connect_direct()
                    else:
                        self.core.connect(self.api_server_host, self.api_server_port)
                for name, _, table, getter, _ in CYCLE_ORDER:
                    records[name] = self._read_group(getter)
                    await self._publish(table, records[name])
                if self.show_server_info_node:
                    t3 = time.perf_counter()
                    await info["api_version"].write_value(api.__version__, vt_String)
                    await info["opc_ua_version"].write_value(__version__, vt_String)
                    await info["sessions"].write_value(current_connections, vt_Int32)
                    await info["time_1"].write_value(t3 - t1, vt_Double)
                    await info["time_2"].write_value(t3 - t2, vt_Double)
                    now = time.perf_counter()
                    if info.get("cpu_usage") is not None and now - cpu_last_t >= cpu_period_s:
                        cpu_taskmgr = proc.cpu_percent(None) / ncpu
                        await info["cpu_usage"].write_value(cpu_taskmgr, vt_Double)
                        cpu_last_t = now
            except Exception as error:
                self.debug_log(LINE + str(error))
                set_api_object_default_values()


async def object_create_folder(idx, root_node, name, description):
    """A folder under root_node, with its description."""
    node = await root_node.add_folder(idx, name)
    await node.write_attribute(ua.AttributeIds.Description, ua.DataValue(ua.Variant(ua.LocalizedText(description,
                                                                                                     "en-US"))))
    return node


if __name__ == "__main__":
    develop_test_server = PlantGateway()
    develop_test_server.start()
    develop_test_server = None
