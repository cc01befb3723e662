"""The variable tables of the gateway's data objects and its enumerations.

Each table maps "<object>.<symbol>" to the entry of one OPC UA variable: the record attribute it shows, its
description, its node once created, its initial value, its data type and variant type, and whether clients may write
it. The tables follow the attributes of machine_link's reply records, in their order, has_data first."""

import datetime

from asyncua import ua

import machine_link as api
from plant_gateway_helpers import UAEnum, UA_DATETIME_MIN
from plant_gateway_typeids import (id_Boolean, id_DateTime, id_Double, id_Int32, id_String, vt_Boolean, vt_DateTime,
                                   vt_Double, vt_Int32, vt_String)

__all__ = ["api_server_analog_inputs", "api_server_analog_outputs", "api_server_axes_info", "api_server_cnc_info",
           "api_server_compile_info", "api_server_digital_inputs", "api_server_digital_outputs",
           "api_server_enabled_commands", "api_server_machine_settings", "api_server_scanning_laser_info",
           "api_server_system_info", "api_server_work_info", "NCCompilerStateType", "NCStateMachineType",
           "NCToolType"]


class NCCompilerStateType(UAEnum):
    CS_INIT = (0, "compiler state: init")
    CS_READY = (1, "compiler state: ready")
    CS_ERROR = (2, "compiler state: error")
    CS_FIRST_STEP = (3, "compiler state: first step")
    CS_FIRST_STEP_RUNNING = (4, "compiler state: first step running")
    CS_WAITING_FOR_DATA = (5, "compiler state: waiting for data")
    CS_WAITING_FOR_DATA_RUNNING = (6, "compiler state: waiting for data running")
    CS_FINISHED = (7, "compiler state: finished")


class NCStateMachineType(UAEnum):
    SM_DISCONNECTED = (0, "Control Software state: internal state : DISCONNECTED")
    SM_SIMULATOR = (1, "Control Software state: internal state : SIMULATOR")
    SM_INIT = (2, "CNC Board: INIT")
    SM_INIT_FIELD_BUS = (3, "CNC Board: INIT FIELD BUS")
    SM_ALARM = (4, "CNC Board: ALARM")
    SM_IDLE = (5, "CNC Board: IDLE")
    SM_HOMING = (6, "CNC Board: HOMING")
    SM_JOG = (7, "CNC Board: JOG")
    SM_RUN = (8, "CNC Board: RUN")
    SM_PAUSE = (9, "CNC Board: PAUSE")
    SM_LIMIT = (10, "CNC Board: LIMIT")
    SM_MEASURE_TOOL = (11, "CNC Board: MEASURE TOOL")
    SM_SCAN_3D = (12, "CNC Board: SCANNING")
    SM_SAFETY_IDLE = (13, "CNC Board: SAFETY JOG")
    SM_CHANGE_TOOL = (14, "CNC Board: CHANGE TOOL")
    SM_SAFETY = (15, "CNC Board: SAFETY")
    SM_WAIT_MAIN_POWER = (16, "CNC Board: WAIT MAIN POWER")
    SM_RETRACT = (17, "CNC Board: RETRACT")


class NCToolType(UAEnum):
    TT_GENERIC = (0, "Generic tool")
    TT_FLAT_END_MILL = (1, "Flat end mill tool")
    TT_BALL_NOSE_END_MILL = (2, "Ball nose end mill tool")
    TT_DRILL = (3, "Drill tool")
    TT_PROBE = (4, "Probe tool")
    TT_SAW = (5, "Saw tool")
    TT_PLASMA = (6, "Plasma cutting tool")
    TT_DRAG_KNIFE = (7, "Drag knife tool")
    TT_LATHE = (8, "Lathe tool")
    TT_LASER = (9, "Laser cutting tool")
    TT_WATER_JET = (10, "Water jet cutting tool")


for _enum in (NCStateMachineType, NCToolType):
    setattr(ua, _enum.__name__, _enum)

# Data type and variant type by the Python type of a record's initial value: a field the API sends as a number with
# a fraction starts as a float, an integer field as an int.
_TYPES = {
    bool: (id_Boolean, vt_Boolean),
    int: (id_Int32, vt_Int32),
    float: (id_Double, vt_Double),
    str: (id_String, vt_String),
    datetime.datetime: (id_DateTime, vt_DateTime),
}

_DESCRIPTIONS = {
    "has_data": "True when the last read of this group from the machine succeeded.",
    "state_machine": "Current state of the CNC state machine (e.g. IDLE, RUN, PAUSE, ALARM, HOMING).",
    "tool_type": "Type of the active tool: 0 = generic, 1 = flat end mill, 2 = ball nose, 3 = drill, 4 = probe, "
                 "5 = saw, 6 = plasma, 7 = drag knife, 8 = lathe, 9 = laser, 10 = water jet.",
}

# The work record starts without values; these are the gateway's initial ones.
_WORK_INFO_INITIAL = {"work_mode": 0, "active_work_order_code": "", "active_work_order_file_index": -1,
                      "file_name": "", "planned_time": "00:00:00", "worked_time": "00:00:00"}


def _initial(value):
    if isinstance(value, datetime.datetime):
        return max(value, UA_DATETIME_MIN)
    if isinstance(value, list):
        return [_initial(v) for v in value]
    return value


def _table(obj, record, initial=None):
    values = dict(vars(record()))
    values.update(initial or {})
    table = {}
    for symbol, value in values.items():
        value = _initial(value)
        sample = value[0] if isinstance(value, list) else value
        datatype, varianttype = _TYPES[type(sample)]
        description = _DESCRIPTIONS.get(symbol, f"{obj.replace('_', ' ').capitalize()}: "
                                                f"{symbol.replace('_', ' ')}.")
        table[f"{obj}.{symbol}"] = {"symbol": symbol, "description": description, "node": None, "value": value,
                                    "datatype": datatype, "varianttype": varianttype, "writable": False}
    return table


api_server_analog_inputs = _table("analog_inputs", api.APIAnalogInputs)
api_server_analog_outputs = _table("analog_outputs", api.APIAnalogOutputs)
api_server_axes_info = _table("axes_info", api.APIAxesInfo)
api_server_cnc_info = _table("cnc_info", api.APICncInfo)
api_server_compile_info = _table("compile_info", api.APICompileInfo)
api_server_digital_inputs = _table("digital_inputs", api.APIDigitalInputs)
api_server_digital_outputs = _table("digital_outputs", api.APIDigitalOutputs)
api_server_enabled_commands = _table("enabled_commands", api.APIEnabledCommands)
api_server_machine_settings = _table("machine_settings", api.APIMachineSettings)
api_server_scanning_laser_info = _table("scanning_laser_info", api.APIScanningLaserInfo)
api_server_system_info = _table("system_info", api.APISystemInfo)
api_server_work_info = _table("work_info", api.APIWorkInfo, {"has_data": False, **_WORK_INFO_INITIAL})
