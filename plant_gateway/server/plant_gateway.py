"""CNC OPC UA Server."""

import os
import sys
import time
import asyncio
import concurrent.futures
import datetime
import functools
import inspect
import logging
import math
from pathlib import Path

import psutil

from asyncua import ua
from asyncua.common.methods import uamethod
from asyncua.common.structures104 import load_custom_struct, new_struct, new_struct_field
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
from plant_gateway_typeids import (id_Boolean, id_Double, id_Int32, id_String, vt_Boolean, vt_Byte, vt_DateTime,
                                   vt_Double, vt_Int32, vt_String)
from plant_gateway_helpers import (USERS_FILE, UserManager, command_add_ex, enumeration_add, node_add_variable,
                                   node_add_variables, node_set_status, node_set_values, object_create)
from plant_gateway_guard import GuardedServer, LoginGuard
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
# The product's web site, as the namespace URI; the bridge's page on it, as the default application and product URI
# (the program passes the same page).
OPC_UA_SERVER_NAME_SPACE = "https://www.velmoracnc.com"
OPC_UA_SERVER_CERT_FILE = "gw_node_server_cert.der"
OPC_UA_SERVER_KEY_FILE = "gw_node_server_key.der"
OPC_UA_APPLICATION_URI_DEF = "https://www.velmoracnc.com/opc-ua/bridge"
# The maker the server names in its build information, beside the product URI and the application name.
OPC_UA_MANUFACTURER_NAME = "VelmoraCNC"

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


class _StandardOutputLines(logging.Handler):
    """Writes each record's text as one line on the standard output that the process has when the line is written (a
    test's capture, the host's pipe), flushed at once; nothing while there is none."""

    def emit(self, record):
        stream = sys.stdout
        if stream is None:
            return
        try:
            stream.write(self.format(record) + "\n")
            stream.flush()
        except Exception:
            self.handleError(record)


def _standard_output_logger(name):
    """A logger whose records are the lines of the standard output alone: its own handler writes them whatever the
    process's logging set-up is (start() sets the root's level to DEBUG_LEVEL), and they reach no other handler."""
    logger = logging.getLogger(name)
    if not logger.handlers:  # the module may be loaded twice in one process: as the main program and by name
        logger.addHandler(_StandardOutputLines())
    logger.setLevel(logging.INFO)
    logger.propagate = False
    return logger


# The server's own log; the trace lines of debug_log, written while debug_enabled is true; and the lines of the
# subscription callbacks, always written.
_log = logging.getLogger("plant_gateway")
_trace = _standard_output_logger("plant_gateway.trace")
_subscriptions = _standard_output_logger("plant_gateway.subscriptions")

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

# The structure argument of the work-order command; its data type node is made when the server starts.
WORK_ORDER_DATA_TYPE = "NCWorkOrderDataForAdd"
WORK_ORDER_DATA_DESCRIPTION = "Structure of work order data for 'work_order_add' command."
WORK_ORDER_ORDER_FIELDS = (
    ("order_locked", vt_Boolean), ("order_priority", vt_Byte), ("job_order_code", vt_String),
    ("customer_code", vt_String), ("item_code", vt_String), ("material_code", vt_String),
    ("order_notes", vt_String), ("use_deadline_datetime", vt_Boolean), ("deadline_datetime", vt_DateTime))
WORK_ORDER_SLOTS = 8
# The three fields of one file slot, named with the slot's number after them (file_name_1 ... requested_pieces_8).
WORK_ORDER_SLOT_FIELDS = (("file_name", vt_String), ("pieces_per_file", vt_Int32), ("requested_pieces", vt_Int32))
WORK_ORDER_FIELDS = WORK_ORDER_ORDER_FIELDS + tuple(
    (f"{name}_{slot}", varianttype) for slot in range(1, WORK_ORDER_SLOTS + 1)
    for name, varianttype in WORK_ORDER_SLOT_FIELDS)

# The method nodes under "commands", in the order of creation: node name, node description and the inputs (name,
# type, description). Each is served by the handler "api_" + node name; each answers one Boolean "Result".
METHODS = (
    ("cmd_cnc_continue", "Resumes the execution of an NC program/Macro or MDI command from the PAUSE state.", ()),
    ("cmd_cnc_homing", "Executes the HOMING procedure for the required axes.", (("AxesMask", id_Int32, ""),)),
    ("cmd_cnc_jog_command", "Executes a JOG motion command.", (("Command", id_Int32, ""),)),
    ("cmd_cnc_mdi_command", "Executes an MDI command.", (("Command", id_String, ""),)),
    ("cmd_cnc_pause", "Requests the numerical control to enter the PAUSE state.", ()),
    ("cmd_cnc_resume", "Resumes the execution of an NC program after a STOP.", (("Line", id_Int32, ""),)),
    ("cmd_cnc_resume_from_line",
     "Resumes the execution of an NC program after a STOP, starting from a specific line.",
     (("Line", id_Int32, ""),)),
    ("cmd_cnc_resume_from_point",
     "Resumes the execution of an NC program after a STOP, starting from a specific point.",
     (("Point", id_Int32, ""),)),
    ("cmd_cnc_start", "Starts the execution of the NC program.", ()),
    ("cmd_cnc_start_from_line", "Starts the execution of the NC program from a specific line.",
     (("Line", id_Int32, ""),)),
    ("cmd_cnc_start_from_point", "Starts the execution of the NC program from a specific point.",
     (("Point", id_Int32, ""),)),
    ("cmd_cnc_stop", "Stops the execution of the NC code or the ongoing procedure.", ()),
    ("cmd_program_analysis", "Starts the analysis of the NC program.",
     (("Mode", id_String, "Use one of these strings: mt, rt, rf, rv, rz"),)),
    ("cmd_program_analysis_abort", "Aborts the analysis of the NC program.", ()),
    ("cmd_program_gcode_add_text", "Adds a line of text (block) to the NC program.", (("Text", id_String, ""),)),
    ("cmd_program_gcode_clear", "Clears the content of the NC program.", ()),
    ("cmd_program_gcode_set_text", "Sets the content of the NC program.", (("Text", id_String, ""),)),
    ("cmd_program_load", "Loads an NC program from the specified file.", (("FileName", id_String, ""),)),
    ("cmd_program_new", "Creates a new NC program.", ()),
    ("cmd_program_save", "Saves the NC program.", ()),
    ("cmd_program_save_as", "Saves the NC program to the specified file.",
     (("FileName", id_String, "File name, including the full path, where the current NC program will be saved."),)),
    ("cmd_reset_alarms", "Resets the current alarms in the numerical control.", ()),
    ("cmd_reset_alarms_history", "Resets the alarm history in the numerical control.", ()),
    ("cmd_reset_warnings", "Resets the current warnings in the numerical control.", ()),
    ("cmd_reset_warnings_history", "Resets the warning history in the numerical control.", ()),
    ("cmd_work_order_add", "Adds a work order to the list of orders in the control software.",
     (("order_code", id_String, "Work order code to be added."),
      ("data", WORK_ORDER_DATA_TYPE, "Data of work order to be added."))),
    ("cmd_work_order_delete", "Deletes a work order from the list of orders in the control software.",
     (("order_code", id_String, "Work order code to be deleted."),)),
    ("set_localization_units_mode", "", (("Value", id_Int32, ""),)),
    ("set_localization_locale_name", "", (("Value", id_String, ""),)),
    ("set_override_fast", "", (("Value", id_Int32, ""),)),
    ("set_override_feed", "", (("Value", id_Int32, ""),)),
    ("set_override_feed_custom_1", "", (("Value", id_Int32, ""),)),
    ("set_override_feed_custom_2", "", (("Value", id_Int32, ""),)),
    ("set_override_jog", "", (("Value", id_Int32, ""),)),
    ("set_override_plasma_power", "", (("Value", id_Int32, ""),)),
    ("set_override_plasma_voltage", "", (("Value", id_Int32, ""),)),
    ("set_override_spindle", "", (("Value", id_Int32, ""),)),
    ("set_program_position_a", "", (("Value", id_Double, ""),)),
    ("set_program_position_b", "", (("Value", id_Double, ""),)),
    ("set_program_position_c", "", (("Value", id_Double, ""),)),
    ("set_program_position_x", "", (("Value", id_Double, ""),)),
    ("set_program_position_y", "", (("Value", id_Double, ""),)),
    ("set_program_position_z", "", (("Value", id_Double, ""),)),
)
METHOD_RESULT = [["Result", id_Boolean, ""]]


def _type_error(name, expected, value):
    text = f"argument '{name}' must be {expected.__name__}, not {type(value).__name__}"
    if isinstance(value, expected):
        text += "; subclasses of built-in types are refused"
    return TypeError(text)


def _as_int(name, value):
    if type(value) is int:
        return value
    if not any(hasattr(type(value), attribute) for attribute in ("__index__", "__int__", "__float__")):
        raise _type_error(name, int, value)
    # A float loses its fraction toward zero; NaN and the infinities raise int()'s own error.
    return int(value)


def _as_float(name, value):
    if type(value) is float:
        return value
    if not any(hasattr(type(value), attribute) for attribute in ("__index__", "__float__")):
        raise _type_error(name, float, value)
    return float(value)


def _as_str(name, value):
    if type(value) is not str:
        raise _type_error(name, str, value)
    return value


CONVERSIONS = {int: _as_int, float: _as_float, str: _as_str}


def method_handler(function):
    """A method node's handler: its annotated arguments are converted when it is called, before its body runs (a
    wrong count or an unusable value raises, and the call fails with nothing sent); asyncua's adapter hands it the
    plain values of the call and makes its Boolean the call's output."""
    signature = inspect.signature(function)
    conversions = {name: CONVERSIONS[parameter.annotation] for name, parameter in signature.parameters.items()
                   if parameter.annotation in CONVERSIONS}

    @functools.wraps(function)
    async def converting(*args, **kwargs):
        bound = signature.bind(*args, **kwargs)
        for name, convert in conversions.items():
            if name in bound.arguments:
                bound.arguments[name] = convert(name, bound.arguments[name])
        return await function(*bound.args, **bound.kwargs)

    return uamethod(converting)


def callback_create_monitored_items(event, dispatcher):
    if not event.response_params:
        _subscriptions.info("CB:   Added Item Subscription -> NONE!")
        return
    for i, result in enumerate(event.response_params):
        if result.StatusCode.is_good():
            node_id = event.request_params.ItemsToCreate[i].ItemToMonitor.NodeId
            _subscriptions.info("CB:   Added Item Subscription -> Node %s was created", node_id)


def callback_delete_monitored_items(event, dispatcher):
    _subscriptions.info("CB: Deleted Item Subscription")


def callback_modify_monitored_items(event, dispatcher):
    _subscriptions.info("CB: modify_monitored_items")


def _folder_text(text):
    text = text.replace("\\", "/")
    return text if text.endswith("/") else text + "/"


def security_policies(mask):
    """The policies the mask chooses, in table order; policy None when it chooses none."""
    chosen = [policy for bit, policy in SECURITY_POLICY_BITS if mask & bit]
    return chosen or [ua.SecurityPolicyType.NoSecurity]


def session_count(server):
    """The number of client sessions the server holds, 0 when the library keeps no count. A session counts once a
    log-in activated it: clients without one neither start the reads of the remote API nor show in "sessions"."""
    sessions = getattr(getattr(server, "iserver", None), "_external_sessions", None)
    return sum(1 for session in list(sessions.values()) if session.is_activated()) if sessions else 0


class GatewayStartError(Exception):
    """A file the server needs is unusable: the text names the file and the reason, and the server does not start."""


def _public_key(key):
    from cryptography.hazmat.primitives import serialization
    return key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)


def check_key_matches_certificate(certificate, private_key, certificate_file, key_file):
    """Raises GatewayStartError when the private key is not the key of the certificate: every client of an
    encrypted endpoint would fail to open its channel, with no word from the server."""
    if _public_key(private_key.public_key()) != _public_key(certificate.public_key()):
        raise GatewayStartError(f"{key_file}: the private key does not belong to the certificate {certificate_file}")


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
        self._api_thread = None
        self.login_guard = None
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
            _trace.info(text)

    def _api_call(self, function, *args):
        """Queues one MachineLink call on the gateway's one API thread: the event loop goes on serving clients while
        the call waits for its reply, and the calls of the handlers and the update loop take turns on the one
        connection, in the order they were queued."""
        if self._api_thread is None:
            self._api_thread = concurrent.futures.ThreadPoolExecutor(1, thread_name_prefix="machine-link")
        return asyncio.get_running_loop().run_in_executor(self._api_thread, function, *args)

    async def _api(self, function, *args):
        return await self._api_call(function, *args)

    def _link_wanted(self):
        """A log-in succeeded: the link to the remote API is opened now, ahead of anything the new session asks,
        rather than at the update loop's next cycle."""
        if not self.core.is_connected:
            self._api_call(self._connect)

    # Command handlers: one MachineLink call each, on the API thread.

    @method_handler
    async def api_cmd_cnc_continue(self, parent) -> bool:
        return await self._api(self.core.cnc_continue)

    @method_handler
    async def api_cmd_cnc_homing(self, parent, axes_mask: int) -> bool:
        return await self._api(self.core.cnc_homing, axes_mask)

    @method_handler
    async def api_cmd_cnc_jog_command(self, parent, command: int) -> bool:
        return await self._api(self.core.cnc_jog_command, command)

    @method_handler
    async def api_cmd_cnc_mdi_command(self, parent, command: str) -> bool:
        return await self._api(self.core.cnc_mdi_command, command)

    @method_handler
    async def api_cmd_cnc_pause(self, parent) -> bool:
        return await self._api(self.core.cnc_pause)

    @method_handler
    async def api_cmd_cnc_resume(self, parent, line: int) -> bool:
        return await self._api(self.core.cnc_resume, line)

    @method_handler
    async def api_cmd_cnc_resume_from_line(self, parent, line: int) -> bool:
        return await self._api(self.core.cnc_resume_from_line, line)

    @method_handler
    async def api_cmd_cnc_resume_from_point(self, parent, point: int) -> bool:
        return await self._api(self.core.cnc_resume_from_point, point)

    @method_handler
    async def api_cmd_cnc_start(self, parent) -> bool:
        return await self._api(self.core.cnc_start)

    @method_handler
    async def api_cmd_cnc_start_from_line(self, parent, line: int) -> bool:
        return await self._api(self.core.cnc_start_from_line, line)

    @method_handler
    async def api_cmd_cnc_start_from_point(self, parent, point: int) -> bool:
        return await self._api(self.core.cnc_start_from_point, point)

    @method_handler
    async def api_cmd_cnc_stop(self, parent) -> bool:
        return await self._api(self.core.cnc_stop)

    @method_handler
    async def api_cmd_program_analysis(self, parent, mode: str) -> bool:
        return await self._api(self.core.program_analysis, mode)

    @method_handler
    async def api_cmd_program_analysis_abort(self, parent) -> bool:
        return await self._api(self.core.program_analysis_abort)

    @method_handler
    async def api_cmd_program_gcode_add_text(self, parent, text: str) -> bool:
        return await self._api(self.core.program_gcode_add_text, text)

    @method_handler
    async def api_cmd_program_gcode_clear(self, parent) -> bool:
        return await self._api(self.core.program_gcode_clear)

    @method_handler
    async def api_cmd_program_gcode_set_text(self, parent, text: str) -> bool:
        return await self._api(self.core.program_gcode_set_text, text)

    @method_handler
    async def api_cmd_program_load(self, parent, file_name) -> bool:
        return await self._api(self.core.program_load, file_name)

    @method_handler
    async def api_cmd_program_new(self, parent) -> bool:
        return await self._api(self.core.program_new)

    @method_handler
    async def api_cmd_program_save(self, parent) -> bool:
        return await self._api(self.core.program_save)

    @method_handler
    async def api_cmd_program_save_as(self, parent, file_name: str) -> bool:
        return await self._api(self.core.program_save_as, file_name)

    @method_handler
    async def api_cmd_reset_alarms(self, parent) -> bool:
        return await self._api(self.core.reset_alarms)

    @method_handler
    async def api_cmd_reset_alarms_history(self, parent) -> bool:
        return await self._api(self.core.reset_alarms_history)

    @method_handler
    async def api_cmd_reset_warnings(self, parent) -> bool:
        return await self._api(self.core.reset_warnings)

    @method_handler
    async def api_cmd_reset_warnings_history(self, parent) -> bool:
        return await self._api(self.core.reset_warnings_history)

    @method_handler
    async def api_cmd_work_order_add(self, parent, order_code: str, data) -> bool:
        try:
            record = api.APIWorkOrderDataForAdd()
            for name, _ in WORK_ORDER_ORDER_FIELDS:
                setattr(record, name, getattr(data, name))
            for slot, entry in enumerate(record.files, start=1):
                for name, _ in WORK_ORDER_SLOT_FIELDS:
                    setattr(entry, name, getattr(data, f"{name}_{slot}"))
            return await self._api(self.core.work_order_add, order_code, record)
        except Exception as error:
            # A value that is not the work-order structure, or any failure of the copy, is a refused request.
            _log.debug("work_order_add refused: %r", error)
            return False

    @method_handler
    async def api_cmd_work_order_delete(self, parent, order_code: str) -> bool:
        return await self._api(self.core.work_order_delete, order_code)

    # Setter handlers.
    @method_handler
    async def api_set_localization_units_mode(self, parent, units_mode: int) -> bool:
        return await self._api(self.core.set_localization, units_mode, None)

    @method_handler
    async def api_set_localization_locale_name(self, parent, locale_name: str) -> bool:
        return await self._api(self.core.set_localization, None, locale_name)

    @method_handler
    async def api_set_override_fast(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_fast, value)

    @method_handler
    async def api_set_override_feed(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_feed, value)

    @method_handler
    async def api_set_override_feed_custom_1(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_feed_custom_1, value)

    @method_handler
    async def api_set_override_feed_custom_2(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_feed_custom_2, value)

    @method_handler
    async def api_set_override_jog(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_jog, value)

    @method_handler
    async def api_set_override_plasma_power(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_plasma_power, value)

    @method_handler
    async def api_set_override_plasma_voltage(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_plasma_voltage, value)

    @method_handler
    async def api_set_override_spindle(self, parent, value: int) -> bool:
        return await self._api(self.core.set_override_spindle, value)

    @method_handler
    async def api_set_program_position_a(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_a, value)

    @method_handler
    async def api_set_program_position_b(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_b, value)

    @method_handler
    async def api_set_program_position_c(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_c, value)

    @method_handler
    async def api_set_program_position_x(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_x, value)

    @method_handler
    async def api_set_program_position_y(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_y, value)

    @method_handler
    async def api_set_program_position_z(self, parent, value: float) -> bool:
        return await self._api(self.core.set_program_position_z, value)

    def start(self):
        """Start OPC UA Server"""
        if sys.platform == "win32" and sys.version_info >= (3, 8, 0):
            asyncio.set_event_loop_policy(asyncio.WindowsSelectorEventLoopPolicy())
        self.debug_log(LINE + "STARTING...")
        logging.basicConfig(level=DEBUG_LEVEL)
        asyncio.run(self.main(), debug=self.debug_enabled)
        self.debug_log(LINE + "FINISHED")

    async def _build_server(self):
        users = None if DEBUD_NOUNMPWD else UserManager(self.opc_ua_certificates_folder + USERS_FILE)
        self.login_guard = LoginGuard(users, self.debug_log)
        self.login_guard.on_login = self._link_wanted
        if users is None:
            self.server = GuardedServer(self.login_guard)
        else:
            self.server = GuardedServer(self.login_guard, user_manager=users)
        server = self.server
        await server.init()
        server.set_server_name(self.opc_ua_application_name)
        server.set_endpoint(self.opc_ua_discovery_url)
        await server.set_application_uri(self.opc_ua_application_uri)
        server.product_uri = self.opc_ua_product_uri
        server.manufacturer_name = OPC_UA_MANUFACTURER_NAME
        await server.set_build_info(self.opc_ua_product_uri, OPC_UA_MANUFACTURER_NAME, self.opc_ua_application_name,
                                    __version__, __version__, _build_date())
        idx = await server.register_namespace(OPC_UA_SERVER_NAME_SPACE)
        server.set_security_policy(security_policies(self.opc_ua_security_policies_mask),
                                   permission_ruleset=SimpleRoleRuleset())
        if not DEBUD_NOUNMPWD:
            # Only users of the users file get a session: no anonymous endpoint token is offered.
            server.set_identity_tokens([ua.UserNameIdentityToken])
        certificate_file = self.opc_ua_certificates_folder + OPC_UA_SERVER_CERT_FILE
        key_file = self.opc_ua_certificates_folder + OPC_UA_SERVER_KEY_FILE
        await server.load_certificate(certificate_file)
        await server.load_private_key(key_file)
        # Refused here, before anything listens: a server nobody can use must not start.
        check_key_matches_certificate(server.iserver.certificate, server.iserver.private_key, certificate_file,
                                      key_file)
        if users is not None:
            try:
                users.check_file()
            except plant_gateway_helpers.UsersFileError as error:
                raise GatewayStartError(str(error)) from None
        return idx

    async def _build_address_space(self, idx, work_order_type):
        parent = self.server.nodes.objects
        if OPC_UA_USE_NC_FOLDER:
            parent = await object_create_folder(idx, parent, "NC", "Exposes NC functionality.")
        enum_root = self.server.nodes.enum_data_type
        await enumeration_add(idx, enum_root, NCCompilerStateType, "NC Compiler State Type")
        state_machine_type = await enumeration_add(idx, enum_root, NCStateMachineType, "NC State Machine Type")
        tool_type = await enumeration_add(idx, enum_root, NCToolType, "NC Tool Type")
        o_machine = await object_create(idx, parent, "machine", "Machine folder.")
        o_commands = await object_create(idx, o_machine, "commands", "Machine commands.")
        for name, description, inputs in METHODS:
            iargs = [[arg_name, work_order_type.nodeid if datatype == WORK_ORDER_DATA_TYPE else datatype, text]
                     for arg_name, datatype, text in inputs]
            await command_add_ex(o_commands, getattr(self, "api_" + name), name, description, iargs=iargs,
                                 oargs=METHOD_RESULT)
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
        try:
            await self._main()
        finally:
            if self._api_thread is not None:
                self._api_thread.shutdown(wait=True)
                self._api_thread = None

    async def _main(self):
        idx = await self._build_server()

        async def define_work_order_data_for_add_datatype():
            fields = [new_struct_field(name, varianttype) for name, varianttype in WORK_ORDER_FIELDS]
            node, _ = await new_struct(self.server, idx, WORK_ORDER_DATA_TYPE, fields)
            await node.write_attribute(ua.AttributeIds.Description, ua.DataValue(ua.Variant(ua.LocalizedText(
                WORK_ORDER_DATA_DESCRIPTION, "en-US"))))
            # The server decodes a client's value of the type with its own codec: the class and its decoder are
            # made from the definition just written.
            await load_custom_struct(node)
            return node

        work_order_type = await define_work_order_data_for_add_datatype()
        info = {}
        if not DEBUG_NAKED:
            info = await self._build_address_space(idx, work_order_type)
        async with self.server:
            await self._update_loop(info)
        self.debug_log(LINE + "WAITING FOR STOP")
        await self.server.stop()
        self.debug_log(LINE + "STOPPED")

    def _read_groups(self):
        return {name: getattr(self.core, getter)() for name, _, _, getter, _ in CYCLE_ORDER}

    def _connect(self):
        if self.core.is_connected:
            return
        self.core.close()
        if self.cnc_direct_access_available:
            self.core.connect_direct()
        else:
            self.core.connect(self.api_server_host, self.api_server_port)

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
                    await self._api(self._connect)
                # The twelve reads of a cycle in one turn of the API thread, then their twelve objects written.
                records.update(await self._api(self._read_groups))
                for name, _, table, _, _ in CYCLE_ORDER:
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


def _build_date():
    """When this module was last changed, as the build date of the server's build information."""
    try:
        return datetime.datetime.fromtimestamp(os.stat(__file__).st_mtime, datetime.timezone.utc)
    except OSError:
        return datetime.datetime.now(datetime.timezone.utc)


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
