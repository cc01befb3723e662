"""API client of VelmoraCNC and of the NC systems derived from it."""

# Every annotation is kept as its text; the argument checks below read those texts.
from __future__ import annotations

# The runtime services are attributes of this module, read by the operations when they run: a caller that replaces
# one (a test's clock, a TLS module of its own) reaches every operation that uses it.
import ssl
import math
import json
import time
import base64
import socket
from typing import Any, List
from statistics import median
from datetime import datetime, timedelta
from datetime import timezone as _timezone
from importlib import import_module
from time import monotonic as _monotonic

try:
    cda = import_module("cnc_direct_access")
    cnc_direct_access_available = True
except ImportError:
    cnc_direct_access_available = False

import functools as _functools
import inspect as _inspect
import logging as _logging
import sys as _sys

del annotations  # the compiler directive above is no attribute of the module

# Failures that a call turns into False, an empty reply or a record without data, at debug level: the caller sees only
# the result, a developer who turns this logger on sees why.
_log = _logging.getLogger(__name__)

# ---------------------------------------------------------------------------------------------------------------------
# Constants
# ---------------------------------------------------------------------------------------------------------------------

__version__ = "1.5.3"

UM_METRIC = 0
UM_IMPERIAL = 1

ANALYSIS_MT = "mt"
ANALYSIS_RT = "rt"
ANALYSIS_RF = "rf"
ANALYSIS_RV = "rv"
ANALYSIS_RZ = "rz"

X_AXIS_ID = 1
Y_AXIS_ID = 2
Z_AXIS_ID = 3
A_AXIS_ID = 4
B_AXIS_ID = 5
C_AXIS_ID = 6
U_AXIS_ID = 7
V_AXIS_ID = 8
W_AXIS_ID = 9

X_AXIS_INDEX = 0
Y_AXIS_INDEX = 1
Z_AXIS_INDEX = 2
A_AXIS_INDEX = 3
B_AXIS_INDEX = 4
C_AXIS_INDEX = 5

X_AXIS_MASK = 1
Y_AXIS_MASK = 2
Z_AXIS_MASK = 4
A_AXIS_MASK = 8
B_AXIS_MASK = 16
C_AXIS_MASK = 32
U_AXIS_MASK = 64
V_AXIS_MASK = 128
W_AXIS_MASK = 256
X2Z_AXIS_MASK = 7
X2C_AXIS_MASK = 63
X2W_AXIS_MASK = 511

CS_INIT = 0
CS_READY = 1
CS_ERROR = 2
CS_FIRST_STEP = 3
CS_FIRST_STEP_RUNNING = 4
CS_WAITING_FOR_DATA = 5
CS_WAITING_FOR_DATA_RUNNING = 6
CS_FINISHED = 7

JC_NONE = 0
JC_X_BW = 1
JC_X_FW = 2
JC_Y_BW = 3
JC_Y_FW = 4
JC_Z_BW = 5
JC_Z_FW = 6
JC_A_BW = 7
JC_A_FW = 8
JC_B_BW = 9
JC_B_FW = 10
JC_C_BW = 11
JC_C_FW = 12

SM_DISCONNECTED = 0
SM_SIMULATOR = 1
SM_INIT = 2
SM_INIT_FIELDBUS = 3
SM_ALARM = 4
SM_IDLE = 5
SM_HOMING = 6
SM_JOG = 7
SM_RUN = 8
SM_PAUSE = 9
SM_LIMIT = 10
SM_MEASURE_TOOL = 11
SM_SCAN_3D = 12
SM_SAFETY_JOG = 13
SM_CHANGE_TOOL = 14
SM_SAFETY = 15
SM_WAIT_MAIN_POWER = 16
SM_RETRACT = 17

CCS_DISCONNECTED = 0
CCS_CONNECTING = 1
CCS_CONNECTED = 2
CCS_ERROR = 3

SD_STOPPED = 1
SD_CW = 2
SD_CCW = 3

SP_STOPPED = 0
SP_RUNNING = 1
SP_RUNNING_WAIT_SETTLE = 2
SP_RUNNING_WAIT_AT_SPEED = 3
SP_STOPPING_WAIT_SETTLE = 4
SP_STOPPING_WAIT_ZERO_SPEED = 5

ST_STOPPED = 0
ST_ROTATING = 1

SS_COLLET_OPEN = 0
SS_COLLET_CLOSED_TOOL_HOLDER_ABSENT = 1
SS_TOOL_HOLDER_BLOCKED_CORRECTLY = 2

TT_GENERIC = 0
TT_FLAT_END_MILL = 1
TT_BALL_NOSE_END_MILL = 2
TT_DRILL = 3
TT_PROBE = 4
TT_SAW = 5
TT_PLASMA = 6
TT_DRAG_KNIFE = 7
TT_LATHE = 8
TT_LASER = 9
TT_WATER_JET = 10

WM_NORMAL = 0
WM_WORK_ORDER = 1

WO_FT_DIRECTORY = 0
WO_FT_FILE = 1

WO_PR_LOWEST = 0
WO_PR_LOW = 1
WO_PR_NORMAL = 2
WO_PR_HIGH = 3
WO_PR_HIGHEST = 4

WO_FS_CLOSED = 0
WO_FS_OPEN = 1
WO_FS_RUNNING = 2

WO_ST_DRAFT = 0
WO_ST_EDIT = 1
WO_ST_RELEASED = 2
WO_ST_READY = 3
WO_ST_ACTIVE = 4
WO_ST_RUNNING = 5
WO_ST_COMPLETED = 6
WO_ST_ARCHIVED = 7
WO_ST_DO_NOT_EXITS = 8

WO_LI_NONE = 0
WO_LI_ACTIVATED = 1
WO_LI_DEACTIVATED = 2
WO_LI_FILE_OPENED = 3
WO_LI_FILE_CLOSED = 4
WO_LI_FILE_STARTED = 5
WO_LI_FILE_STOPPED = 6
WO_LI_FILE_FINISHED = 7
WO_LI_ARCHIVED = 8

MT_MILL = 0
MT_LATHE = 1

KM_TRIVIAL = 0
KM_INDEPENDENT_ROT_AXES = 1
KM_ROTARY_TABLE_A = 10
KM_ROTARY_TABLE_B = 11
KM_TILTING_HEAD_A = 20
KM_TILTING_HEAD_B = 21
KM_ROTARY_TABLE_AB = 30
KM_ROTARY_TABLE_BA = 31
KM_ROTARY_TABLE_AC = 32
KM_ROTARY_TABLE_BC = 33
KM_TILTING_HEAD_AB = 40
KM_TILTING_HEAD_BA = 41
KM_TILTING_HEAD_CA = 42
KM_TILTING_HEAD_CB = 43
KM_TILTING_HEAD_CB_CUSTOM = 100

AT_DISABLED = 0
AT_LINEAR = 1
AT_ROTARY_FREE = 2
AT_ROTARY_HEAD = 3
AT_ROTARY_TABLE = 4
AT_GANTRY_1 = 5
AT_GANTRY_2 = 6
AT_GANTRY_3 = 7

ORQT_NONE = 0
ORQT_USER_MEDIA_CONTINUE = 1
ORQT_USER_MEDIA_STOP = 2
ORQT_USER_MEDIA_STOP_CONTINUE = 3
ORQT_USER_MEDIA_VALUE_OR_STOP = 4
ORQT_USER_MEDIA_VALUES_OR_STOP = 5
ORQT_USER_MESSAGE_CONTINUE = 6
ORQT_USER_MESSAGE_STOP = 7
ORQT_USER_MESSAGE_STOP_CONTINUE = 8
ORQT_USER_MESSAGE_VALUE_OR_STOP = 9
ORQT_USER_MESSAGE_VALUES_OR_STOP = 10

ORPT_CONTINUE = 0
ORPT_STOP = 1

FS_NM_SPINDLE_CW = 0
FS_NM_SPINDLE_CCW = 1
FS_NM_MIST = 10
FS_NM_FLOOD = 11
FS_NM_TORCH = 20
FS_NM_THC_DISABLED = 21
FS_NM_JOG_MODE = 30
FS_NM_AUX_01 = 40
FS_NM_AUX_02 = 41
FS_NM_AUX_03 = 42
FS_NM_AUX_04 = 43
FS_NM_AUX_05 = 44
FS_NM_AUX_06 = 45
FS_NM_AUX_07 = 46
FS_NM_AUX_08 = 47
FS_NM_AUX_09 = 48
FS_NM_AUX_10 = 49
FS_NM_AUX_11 = 50
FS_NM_AUX_12 = 51
FS_NM_AUX_13 = 52
FS_NM_AUX_14 = 53
FS_NM_AUX_15 = 54
FS_NM_AUX_16 = 55
FS_NM_AUX_17 = 56
FS_NM_AUX_18 = 57
FS_NM_AUX_19 = 58
FS_NM_AUX_20 = 59
FS_NM_AUX_21 = 60
FS_NM_AUX_22 = 61
FS_NM_AUX_23 = 62
FS_NM_AUX_24 = 63
FS_NM_AUX_25 = 64
FS_NM_AUX_26 = 65
FS_NM_AUX_27 = 66
FS_NM_AUX_28 = 67
FS_NM_AUX_29 = 68
FS_NM_AUX_30 = 69
FS_NM_AUX_31 = 70
FS_NM_AUX_32 = 71

FS_MD_OFF = 0
FS_MD_ON = 1
FS_MD_TOGGLE = 2
FS_MD_JOG_MODE_DEFAULT = 3
FS_MD_JOG_MODE_ALONG_TOOL = 4
FS_MD_JOG_MODE_TOGGLE = 5

# Each function the state command reaches, with the modes it takes: the jog mode has its own three, every other
# function is switched off, on or toggled.
FS_ALLOWED_COMBO = {
    name: ({FS_MD_JOG_MODE_DEFAULT, FS_MD_JOG_MODE_ALONG_TOOL, FS_MD_JOG_MODE_TOGGLE} if name == FS_NM_JOG_MODE
           else {FS_MD_OFF, FS_MD_ON, FS_MD_TOGGLE})
    for name in (FS_NM_SPINDLE_CW, FS_NM_SPINDLE_CCW, FS_NM_MIST, FS_NM_FLOOD, FS_NM_TORCH, FS_NM_THC_DISABLED,
                 FS_NM_JOG_MODE, *range(FS_NM_AUX_01, FS_NM_AUX_32 + 1))
}

# The server's wire numbers: 7 opens the macros manager and 8 the board address dialog, on both sides.
UID_ID_ABOUT = 1
UID_ID_ATC_MANAGEMENT = 2
UID_ID_BOARD_ETHERCAT_MONITOR = 3
UID_ID_BOARD_FIRMWARE_MANAGER = 4
UID_ID_BOARD_MONITOR = 5
UID_ID_BOARD_SETTINGS = 6
UID_ID_MACROS_MANAGEMENT = 7
UID_ID_CHANGE_BOARD_IP = 8
UID_ID_PARAMETERS_LIBRARY = 9
UID_ID_PROGRAM_SETTINGS = 10
UID_ID_TOOLS_LIBRARY = 11
UID_ID_WORK_COORDINATES = 12
UID_ID_FIRST = UID_ID_ABOUT
UID_ID_LAST = UID_ID_WORK_COORDINATES

SPMEM_ABOUT = 1
SPMEM_ATC_MANAGEMENT = 2
SPMEM_BOARD_ETHERCAT_MONITOR = 4
SPMEM_BOARD_FIRMWARE_MANAGER = 8
SPMEM_BOARD_MONITOR = 16
SPMEM_BOARD_SETTINGS = 32
SPMEM_CHANGE_BOARD_IP = 64
SPMEM_CONNECTION_OPEN = 128
SPMEM_CONNECTION_CLOSE = 256
SPMEM_EXIT = 512
SPMEM_MACROS_MANAGEMENT = 1024
SPMEM_PARAMETERS_LIBRARY = 2048
SPMEM_PROGRAM_SETTINGS = 4096
SPMEM_TOOLS_LIBRARY = 8192
SPMEM_WORK_COORDINATES = 16384

# ---------------------------------------------------------------------------------------------------------------------
# Argument checks
# ---------------------------------------------------------------------------------------------------------------------

_TYPE_ERROR = "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)"
_SUBCLASS_NOTE = " Subclasses of built-in types are refused."


def _is_number(value):
    return isinstance(value, (int, float)) or hasattr(type(value), "__index__") or hasattr(type(value), "__int__")


def _as_int(name, value):
    if type(value) is int:
        return value
    if isinstance(value, str) or not _is_number(value):
        raise TypeError(_TYPE_ERROR % (name, "int", type(value).__name__))
    return int(value)


def _as_float(name, value):
    if type(value) is float:
        return value
    if isinstance(value, str) or not (_is_number(value) or hasattr(type(value), "__float__")):
        raise TypeError(_TYPE_ERROR % (name, "float", type(value).__name__))
    return float(value)


def _exactly(kind):
    def check(name, value):
        if type(value) is not kind:
            message = _TYPE_ERROR % (name, kind.__name__, type(value).__name__)
            if isinstance(value, kind):
                message += _SUBCLASS_NOTE
            raise TypeError(message)
        return value

    return check


# Annotation text of a parameter -> its check; a parameter whose default is None also takes None.
_CHECKS = {"int": _as_int, "float": _as_float, "str": _exactly(str), "list": _exactly(list),
           "dict": _exactly(dict)}
_CHECKS.update({f"{name} | None": check for name, check in list(_CHECKS.items())})


def _checked(function=None, *, order=None):
    """Converts or refuses the arguments whose annotation names a plain type, before the body runs."""

    def decorate(fn):
        signature = _inspect.signature(fn)
        names = list(signature.parameters)
        specs = []
        for name, parameter in signature.parameters.items():
            check = _CHECKS.get(fn.__annotations__.get(name))
            if check is not None:
                optional = parameter.default is None or fn.__annotations__[name].endswith("| None")
                specs.append((names.index(name), name, check, optional))
        if order:
            specs.sort(key=lambda spec: order.index(spec[1]) if spec[1] in order else len(order))

        @_functools.wraps(fn)
        def wrapper(*args, **kwargs):
            if not kwargs and len(args) <= len(names):
                # The common call, all by position: no binding needed.
                args = list(args)
                for index, name, check, optional in specs:
                    if index < len(args):
                        value = args[index]
                        if not (optional and value is None):
                            args[index] = check(name, value)
                return fn(*args)
            bound = signature.bind(*args, **kwargs)
            values = bound.arguments
            for _, name, check, optional in specs:
                if name in values:
                    value = values[name]
                    if not (optional and value is None):
                        values[name] = check(name, value)
            return fn(*bound.args, **bound.kwargs)

        wrapper.__signature__ = signature
        return wrapper

    return decorate(function) if function is not None else decorate


def _false_on_error(function):
    """The call gives False when its body raises an Exception (a value it cannot send, a reply it cannot read); the
    exception goes to the debug log. Arguments that do not fit the signature raise as they do for any call."""
    signature = _inspect.signature(function)

    @_functools.wraps(function)
    def guarded(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except Exception as error:
            if isinstance(error, TypeError) and not _fits(signature, args, kwargs):
                raise
            _log.debug("%s gives False: %r", function.__qualname__, error)
            return False

    return guarded


def _fits(signature, args, kwargs):
    try:
        signature.bind(*args, **kwargs)
    except TypeError:
        return False
    return True


# ---------------------------------------------------------------------------------------------------------------------
# Record comparison
# ---------------------------------------------------------------------------------------------------------------------


class APIComparableMixin:
    """Adds automatic recursive comparison to the API record classes.

    Two records compare by value: nested classes, lists of objects, date-times and enumerations are walked down to
    their plain values, so that two replies can be compared without writing a comparison per record.

    This class is a mixin: the record classes derive from it, it is never instantiated on its own.
    """

    def is_equal(self, other: Any) -> bool:
        if not isinstance(other, self.__class__):
            return False
        return _deep_compare(self.__dict__, other.__dict__)

    @staticmethod
    def are_equal(a: Any, b: Any) -> bool:
        if a is None and b is None:
            return True
        if a is None or b is None:
            return False
        if a.__class__ is not b.__class__:
            return False
        return _deep_compare(a.__dict__, b.__dict__)


def _deep_compare(a: Any, b: Any) -> bool:
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        if len(a) != len(b):
            return False
        for x, y in zip(a, b):
            if not _deep_compare(x, y):
                return False
        return True
    if isinstance(a, dict):
        if set(a.keys()) != set(b.keys()):
            return False
        for key in a:
            if not _deep_compare(a[key], b[key]):
                return False
        return True
    if hasattr(a, "__dict__"):
        return _deep_compare(a.__dict__, b.__dict__)
    return a == b


# ---------------------------------------------------------------------------------------------------------------------
# Reply records
#
# A record is described once, by a table of rows (attribute, key path under "res", initial value, conversion): the
# constructor sets the initial values in table order and one filler copies a reply in the same order. A constant's
# name as initial value is looked up when the record is made. A member holding a list of objects converts through
# _Items, with the rows of one element. These tables are the only place a reply's keys are written; _REPLY_KEYS
# below lists them by request.
# ---------------------------------------------------------------------------------------------------------------------


# This module, whose constants the record constructors read by name when a record is made.
_MODULE = _sys.modules[__name__]


class _K:
    """An initial value named after a module constant."""

    __slots__ = ("name",)

    def __init__(self, name):
        self.name = name


class _Items:
    """The conversion of a member that is a list of objects: a new entry per element, made by the entry class that
    `entry` returns and filled by `rows`. With `count`, the first `count` elements and no fewer; an `optional`
    member may be missing, null or empty (no entries)."""

    __slots__ = ("rows", "entry", "count", "optional")

    def __init__(self, rows, entry, count=None, optional=False):
        self.rows, self.entry, self.count, self.optional = rows, entry, count, optional

    def __call__(self, items):
        if self.optional and not items:
            return []
        if self.count is not None:
            if len(items) < self.count:
                raise ValueError(f"{len(items)} elements where {self.count} are expected")
            items = items[:self.count]
        return _fill_entries(self.entry(), items, self.rows)


_PREPARED = {}


def _prepared(rows):
    """A table made ready for the record constructors and the filler (built once per table): the initial values
    that need no work per record, the list and constant rows, and the key paths (at most two keys deep; an empty
    path is "res" itself)."""
    prepared = _PREPARED.get(id(rows))
    if prepared is None:
        template = {}
        lists = []
        constants = []
        for attr, _, initial, _ in rows:
            template[attr] = initial
            if type(initial) is list:
                lists.append(attr)
            elif type(initial) is _K:
                constants.append((attr, initial.name))
        paths = tuple((attr, path[0] if path else None, path[1] if len(path) > 1 else None, conversion)
                      for attr, path, _, conversion in rows)
        prepared = _PREPARED[id(rows)] = (rows, template, tuple(lists), tuple(constants), paths)
    return prepared


def _init_record(record, rows, has_data=True):
    """Sets the rows' initial values in table order (after has_data): lists are the record's own, constants are read
    by name now."""
    _, template, lists, constants, _ = _prepared(rows)
    values = {"has_data": False} if has_data else {}
    values.update(template)
    for attr in lists:
        values[attr] = list(values[attr])
    for attr, name in constants:
        values[attr] = getattr(_MODULE, name)
    record.__dict__.update(values)


def _filetime(filetime):
    """The date-time without zone of a FILETIME count (100 ns units since 1601-01-01 UTC); the minimum date-time when
    the count leads outside the years a date-time holds. A count that is not an int is truncated to one."""
    if type(filetime) is not int:
        filetime = _as_int("filetime", filetime)
    try:
        return datetime(1601, 1, 1) + timedelta(microseconds=filetime // 10)
    except OverflowError:
        return datetime.min


def _copy_values(source, rows):
    values = {}
    for attr, first, second, conversion in _prepared(rows)[4]:
        try:
            value = source[first] if first is not None else source
        except KeyError:
            if not (type(conversion) is _Items and conversion.optional):
                raise
            value = []
        if second is not None:
            value = value[second]
        values[attr] = conversion(value) if conversion is not None else value
    return values


def _fill(record, reply, rows):
    """Copies the rows' values from a parsed reply, all or nothing: a missing key or a wrong structure raises before
    the record changes."""
    record.__dict__.update(_copy_values(reply["res"], rows))


def _rows(*rows):
    """Rows given as (attribute, "dotted.key" or a path tuple, initial[, conversion])."""
    table = []
    for row in rows:
        attr, path, initial = row[:3]
        conversion = row[3] if len(row) > 3 else None
        table.append((attr, (path,) if isinstance(path, str) else tuple(path), initial, conversion))
    return tuple(table)


def _filetime_text(value):
    """A date that the server writes as an integer inside quotes: read as an integer first, or no work order could
    ever be read."""
    return _filetime(int(value))


def _nested(prefix, keys, initial):
    """Rows of one nested reply object whose attributes are the object's key and the field's key joined by "_"."""
    return tuple((f"{prefix.replace('.', '_')}_{key.replace('.', '_')}", (prefix, key), initial, None) for key in keys)


_LIST6 = [0.0] * 6
_OVERRIDE_CHANNELS = ("jog", "spindle", "fast", "feed", "feed.custom.1", "feed.custom.2", "plasma.power",
                      "plasma.voltage")

_ALARM_WARNING_DATA = _rows(
    ("code", "code", 0),
    ("info_1", "info.1", 0),
    ("info_2", "info.2", 0),
    ("text", "text", ""),
    ("datetime", "datetime", datetime.min, _filetime),
)
_ALARMS_WARNINGS_LIST = _rows(
    ("list", "list", [], _Items(_ALARM_WARNING_DATA, lambda: APIAlarmsWarningsList.AlarmWarningData)))
_ANALOG = _rows(("value", "value", [0.0] * 16))
_DIGITAL = _rows(("value", "value", [0] * 128))
_AXES_INFO = _rows(
    ("joint_position", "joint.position", _LIST6),
    ("machine_position", "machine.position", _LIST6),
    ("program_position", "program.position", _LIST6),
    ("machine_target_position", "machine.target.position", _LIST6),
    ("program_target_position", "program.target.position", _LIST6),
    ("actual_velocity", "actual.velocity", _LIST6),
    ("working_wcs", "working.wcs", 0),
    ("working_offset", "working.offset", _LIST6),
    ("dynamic_offset", "dynamic.offset", [0.0] * 3),
    ("homing_done", "homing.done", False),
    ("homing_done_mask", "homing.done.mask", 0),
    ("homing_running_mask", "homing.running.mask", 0),
    ("homing_sensors_mask", "homing.sensors.mask", 0),
    ("homing_correction_space", "homing.correction.space", _LIST6),
)
_CNC_INFO = _rows(
    ("units_mode", "units.mode", _K("UM_METRIC")),
    ("axes_mask", "axes.mask", 0),
    ("state_machine", "state.machine", _K("SM_DISCONNECTED")),
    ("connection_state", "connection.state", _K("CCS_DISCONNECTED")),
    ("controller_settings_crc", "controller.settings.crc", 0),
    ("gcode_line", "gcode.line", 0),
    ("planned_time", "planned.time", "00:00:00"),
    ("worked_time", "worked.time", "00:00:00"),
    ("hud_user_message", "hud.user.message", ""),
    ("toolpath_id", "toolpath.id", ""),
    ("operator_request_id_pending", "operator.request.id.pending", ""),
    # The current alarm and warning write "info1" and "info2", the alarm lists "info.1" and "info.2".
    ("current_alarm_datetime", ("current.alarm", "datetime"), datetime.min, _filetime),
    ("current_alarm_code", ("current.alarm", "code"), 0),
    ("current_alarm_info1", ("current.alarm", "info1"), 0),
    ("current_alarm_info2", ("current.alarm", "info2"), 0),
    ("current_alarm_text", ("current.alarm", "text"), ""),
    ("current_warning_datetime", ("current.warning", "datetime"), datetime.min, _filetime),
    ("current_warning_code", ("current.warning", "code"), 0),
    ("current_warning_info1", ("current.warning", "info1"), 0),
    ("current_warning_info2", ("current.warning", "info2"), 0),
    ("current_warning_text", ("current.warning", "text"), ""),
    ("aux_outputs", "aux.outputs", 0),
    ("coolant_mist", ("coolant", "mist"), False),
    ("coolant_flood", ("coolant", "flood"), False),
    *_nested("lube", ("axis.cycles.made", "axis.time.to.next.cycle", "spindle.cycles.made",
                      "spindle.time.to.next.cycle"), 0),
    *_nested("feed", ("programmed", "target", "reference"), 0.0),
    *_nested("spindle", ("programmed", "target", "actual", "load", "torque"), 0),
    ("spindle_phase", ("spindle", "phase"), _K("SP_STOPPED")),
    ("spindle_direction", ("spindle", "direction"), _K("SD_STOPPED")),
    ("spindle_not_ready", ("spindle", "not.ready"), False),
    ("spindle_shaft", ("spindle", "shaft"), _K("ST_STOPPED")),
    ("spindle_status", ("spindle", "status"), _K("SS_COLLET_OPEN")),
    ("spindle_voltage", ("spindle", "voltage"), 0),
    *(row for channel in _OVERRIDE_CHANNELS for row in _rows(
        (f"override_{channel.replace('.', '_')}", ("override", channel), 0),
        (f"override_{channel.replace('.', '_')}_min", ("override", f"{channel}.min"), 0),
        (f"override_{channel.replace('.', '_')}_max", ("override", f"{channel}.max"), 100),
        (f"override_{channel.replace('.', '_')}_enabled", ("override", f"{channel}.enabled"), False),
        (f"override_{channel.replace('.', '_')}_locked", ("override", f"{channel}.locked"), False),
    )),
    ("tool_id", ("tool", "id"), 0),
    ("tool_slot", ("tool", "slot"), 0),
    ("tool_slot_enabled", ("tool", "slot.enabled"), False),
    ("tool_type", ("tool", "type"), _K("TT_GENERIC")),
    *_nested("tool", ("diameter", "offset.x", "offset.y", "offset.z", "param.1", "param.2", "param.3"), 0.0),
    ("tool_description", ("tool", "description"), ""),
    *_nested("simulator", ("planned.time.ms", "current.time.ms", "speed.track"), 0),
)
_CNC_PARAMETERS = _rows(
    ("values", "values", []),
    ("descriptions", "descriptions", []),
)
_COMPILE_INFO = _rows(
    ("code", "code", 0),
    ("code_line", "code.line", 0),
    ("file_line", "file.line", 0),
    ("file_name", "file.name", ""),
    ("message", "message", ""),
    ("state", "state", _K("CS_INIT")),
)
_COORDINATE_SYSTEMS_INFO = _rows(
    ("working_wcs", "working.wcs", 0),
    ("working_offset", "working.offset", _LIST6),
    *((f"wcs_{n}", f"wcs.{n}", _LIST6) for n in range(1, 10)),
)
# The four masks are integers, every other member a boolean.
_ENABLED_COMMANDS = _rows(*(
    (key.replace(".", "_"), key, 0 if key in ("cnc.csfm.aux", "cnc.homing", "cnc.jog.command",
                                              "set.program.position") else False)
    for key in ("cnc.csfm.aux", "cnc.csfm.cooler.flood", "cnc.csfm.cooler.mist", "cnc.csfm.jog.mode",
                "cnc.csfm.spindle.cw", "cnc.csfm.spindle.ccw", "cnc.csfm.thc.disabled", "cnc.csfm.torch",
                "cnc.connection.close", "cnc.connection.open", "cnc.continue", "cnc.homing", "cnc.jog.command",
                "cnc.mdi.command", "cnc.parameters", "cnc.pause", "cnc.resume", "cnc.resume.from.line",
                "cnc.resume.from.point", "cnc.start", "cnc.start.from.line", "cnc.start.from.point", "cnc.stop",
                "program.analysis", "program.analysis.abort", "program.gcode.add.text", "program.gcode.clear",
                "program.gcode.set.text", "program.load", "program.new", "program.save", "program.save.as",
                "reset.alarms", "reset.alarms.history", "reset.warnings", "reset.warnings.history",
                "set.program.position", "set.kinematics", "show.ui.dialog", "simulator.continue",
                "simulator.pause", "simulator.start", "simulator.step.backward", "simulator.step.forward",
                "simulator.stop", "tools.lib.write")
))
_LOCALIZATION_INFO = _rows(
    ("units_mode", "units.mode", _K("UM_METRIC")),
    ("locale_name", "locale.name", None),
    ("description", "description", None),
)
_LOCALIZATION_DATA = _rows(*((key.replace(".", "_"), key, None) for key in (
    "locale.name", "description", "owner", "revisor", "version", "date", "program")))
_LOCALIZATION_REPLY = _LOCALIZATION_INFO + _rows(
    ("list", "list", [], _Items(_LOCALIZATION_DATA, lambda: APILocalizationInfo.LocalizationData)))
# The units mode alone, for a write that converts lengths.
_UNITS_MODE = _LOCALIZATION_INFO[:1]


def _fill_entries(entry_class, items, rows):
    """A new list of entries, one per element of a reply array, each filled in the rows' order."""
    entries = [entry_class() for _ in range(len(items))]
    for entry, item in zip(entries, items):
        entry.__dict__.update(_copy_values(item, rows))
    return entries


class APIAlarmsWarningsList(APIComparableMixin):
    """API data structure for alarms and warnings list."""

    class AlarmWarningData:
        """Data structure for alarm & warning list data."""

        def __init__(self):
            _init_record(self, _ALARM_WARNING_DATA, has_data=False)

    def __init__(self):
        self.has_data = False
        self.list = []


class APIAnalogInputs(APIComparableMixin):
    """API data structure for analog inputs."""

    def __init__(self):
        _init_record(self, _ANALOG)


class APIAnalogOutputs(APIComparableMixin):
    """API data structure for analog outputs."""

    def __init__(self):
        _init_record(self, _ANALOG)


class APIAxesInfo(APIComparableMixin):
    """API data structure for axes info."""

    def __init__(self):
        _init_record(self, _AXES_INFO)


class APICncInfo(APIComparableMixin):
    """API data structure for cnc info."""

    def __init__(self):
        _init_record(self, _CNC_INFO)


class APICncParameters(APIComparableMixin):
    """API data structure for cnc parameters."""

    def __init__(self):
        self.has_data = False
        self.address = 0
        _init_record(self, _CNC_PARAMETERS, has_data=False)


class APICompileInfo(APIComparableMixin):
    """API data structure for compile info."""

    def __init__(self):
        _init_record(self, _COMPILE_INFO)


class APICoordinateSystemsInfo(APIComparableMixin):
    """API coordinate systems info."""

    def __init__(self):
        _init_record(self, _COORDINATE_SYSTEMS_INFO)


class APIDigitalInputs(APIComparableMixin):
    """API data structure for digital inputs."""

    def __init__(self):
        _init_record(self, _DIGITAL)


class APIDigitalOutputs(APIComparableMixin):
    """API data structure for digital outputs."""

    def __init__(self):
        _init_record(self, _DIGITAL)


class APIEnabledCommands(APIComparableMixin):
    """API data structure for enabled commands."""

    def __init__(self):
        _init_record(self, _ENABLED_COMMANDS)


class APILocalizationInfo(APIComparableMixin):
    """API data structure for localization info."""

    class LocalizationData:
        """Data structure for localization data."""

        def __init__(self):
            _init_record(self, _LOCALIZATION_DATA, has_data=False)

    def __init__(self):
        _init_record(self, _LOCALIZATION_INFO)
        self.list = []


_MACHINE_SETTINGS = _rows(
    ("axis_machine_type", ("axis", "machine.type"), _K("MT_MILL")),
    ("axis_kinematics_model", ("axis", "kinematics.model"), _K("KM_TRIVIAL")),
    *(row for axis in "xyzabc" for row in _rows(
        (f"axis_{axis}_type", ("axis", f"{axis}.type"), _K("AT_DISABLED")),
        (f"axis_{axis}_max_vel", ("axis", f"{axis}.max.vel"), 0.0),
        (f"axis_{axis}_acc", ("axis", f"{axis}.acc"), 0.0),
        (f"axis_{axis}_min_lim", ("axis", f"{axis}.min.lim"), 0.0),
        (f"axis_{axis}_max_lim", ("axis", f"{axis}.max.lim"), 0.0),
    )),
    # The kinematics vectors lie in "axis" too but carry no "axis_" prefix.
    *((f"kinematics_{v}_{c}", ("axis", f"kinematics.{v}.{c}"), 0.0) for v in "hj" for c in "xyz"),
)
_MACHINING_INFO_USED_TOOL = _rows(
    ("tool_id", "id", 0),
    ("in_fast", "in.fast", 0.0),
    ("in_feed", "in.feed", 0.0),
)
_EXTENT_KEYS = ("min.x", "min.y", "min.z", "max.x", "max.y", "max.z", "length.x", "length.y", "length.z")
_JOINT_KEYS = tuple(f"{kind}.{axis}" for kind in ("min", "max", "length") for axis in "xyzabc")
_MACHINING_INFO_PATHS = _rows(
    ("tool_path_in_fast", ("tool.path", "in.fast"), 0.0),
    ("tool_path_in_feed", ("tool.path", "in.feed"), 0.0),
    ("total_path", ("tool.path", "total.path"), 0.0),
    ("planned_time", ("tool.path", "planned.time"), "00:00:00"),
)
_MACHINING_INFO_EXTENTS = (
    _nested("tcp.extents.in.fast", _EXTENT_KEYS, 0.0) + _nested("tcp.extents.in.feed", _EXTENT_KEYS, 0.0)
    + _nested("joints.in.fast", _JOINT_KEYS, 0.0) + _nested("joints.in.feed", _JOINT_KEYS, 0.0)
)
# The constructor's order: the tool path's figures, used_tool, then the extents.
_MACHINING_INFO = _MACHINING_INFO_PATHS + _rows(
    ("used_tool", ("tool.path", "used.tool"), [], _Items(_MACHINING_INFO_USED_TOOL, lambda: APIMachiningInfoUsedTool))
) + _MACHINING_INFO_EXTENTS
_OPERATOR_DATA = tuple(f"d{n:02d}" for n in range(1, 11))
_OPERATOR_REQUEST = _rows(
    ("id", "id", ""),
    ("type", "type", _K("ORQT_NONE")),
    ("media", "media", ""),
    ("message", "message", ""),
    ("data_elements", ("data", "elements"), 0),
    *((f"data_{key}", ("data", key), None) for key in _OPERATOR_DATA),
    ("external_continue_requested", "external.continue.requested", False),
)
_OPERATOR_RESPONSE = _rows(
    ("id", "id", ""),
    ("type", "type", _K("ORPT_STOP")),
    ("data_elements", ("data", "elements"), 0),
    *((f"data_{key}", ("data", key), None) for key in _OPERATOR_DATA),
)
_PROGRAM_INFO = _rows(("file_name", "file.name", ""), ("code", "code", ""))
_PROGRAMMED_POINTS = _rows(("points", "points", []))
_SCANNING_LASER_INFO = _rows(
    ("laser_out_bit", "laser.out.bit", 0),
    ("laser_out_umf", "laser.out.umf", 0),
    ("laser_h_measure", "laser.h.measure", 0.0),
    ("laser_mcs_x_position", "laser.mcs.x.position", 0.0),
    ("laser_mcs_y_position", "laser.mcs.y.position", 0.0),
    ("laser_mcs_z_position", "laser.mcs.z.position", 0.0),
)
_SYSTEM_INFO = _rows(*((key.replace(".", "_"), key, "") for key in (
    "machine.name", "control.software.version", "core.version", "api.server.version", "firmware.version",
    "firmware.version.tag", "firmware.interface.level", "order.code", "customer.id", "serial.number", "part.number",
    "customization.number", "hardware.version", "operative.system", "operative.system.crc", "pld.version")))
_TOOL_PARAMETERS = tuple(f"param.{n}" for n in (*range(1, 11), *range(51, 61)))
# One tools-library entry; the key order is also the order in which a tool is written.
_TOOL_ENTRY = _rows(
    ("tool_index", "index", 0),
    ("tool_id", "id", 0),
    ("tool_slot", "slot", False),
    ("tool_type", "type", _K("TT_GENERIC")),
    ("tool_diameter", "diameter", 0.0),
    ("tool_offset_x", "offset.x", 0.0),
    ("tool_offset_y", "offset.y", 0.0),
    ("tool_offset_z", "offset.z", 0.0),
    *((f"tool_{key.replace('.', '_')}", key, 0.0) for key in _TOOL_PARAMETERS),
    ("tool_description", "description", ""),
)
_TOOL_ENTRY_FOR_SET = tuple((attr, path, None, None) for attr, path, _, _ in _TOOL_ENTRY)
_TOOLS_LIB_COUNT = _rows(("count", "count", 0))
_TOOLS_LIB_INDEX = _rows(("index", "index", -1))
# A library without tools may leave "tools" out.
_TOOLS_LIB_INFOS = _rows(
    ("slot_enabled", "slot.enabled", False),
    ("data", "tools", [], _Items(_TOOL_ENTRY, lambda: APIToolsLibInfoForGet, optional=True)),
)
_TOOLPATH_DATA = _rows(("data", "data", b"", base64.b64decode))
_VM_GEOMETRY_INFO = _rows(
    ("name", "name", ""),
    ("x", "x", 0.0),
    ("y", "y", 0.0),
    ("z", "z", 0.0),
    ("color", "color", 0),
    ("scale", "scale", 0.0),
    ("visible", "visible", False),
    ("edges_angle", "edges.angle", 0.0),
    ("edges_visible", "edges.visible", False),
)
_WORK_ORDER_FILE = _rows(
    ("file_name", "file.name", ""),
    ("file_state", "file.state", 0),
    ("pieces_per_file", "pieces.per.file", 0),
    ("requested_pieces", "requested.pieces", 0),
    ("produced_pieces", "produced.pieces", 0),
    ("discarded_pieces", "discarded.pieces", 0),
)
_WORK_ORDER_LOG_ITEM = _rows(
    ("log_id", "log.id", 0),
    ("log_datetime", "log.datetime", datetime.min, _filetime),
    ("log_info_1", "log.info.1", ""),
    ("log_info_2", "log.info.2", ""),
)
# An order has its eight file slots always.
_WORK_ORDER_DATA = _rows(
    ("revision_number", "revision.number", 0, int),
    ("order_state", "order.state", 0, int),
    ("order_locked", "order.locked", False, bool),
    *((attr, attr.replace("_", "."), "") for attr in (
        "order_code", "order_priority", "job_order_code", "customer_code", "item_code", "material_code",
        "order_notes")),
    ("files", "files", [], _Items(_WORK_ORDER_FILE, lambda: APIWorkOrderDataForGet.FileData, count=8)),
    ("use_deadline_datetime", "use.deadline.datetime", False, bool),
    *((f"{name}_datetime", f"{name}.datetime", datetime.min, _filetime_text)
      for name in ("creation", "deadline", "reception", "acceptance", "begin", "end", "archived")),
    *((attr, attr.replace("_", "."), 0, int) for attr in ("time_for_setup", "time_for_idle", "time_for_work",
                                                         "time_total")),
    ("operator_notes", "operator.notes", "", str),
    ("log_items", "log.items", [], _Items(_WORK_ORDER_LOG_ITEM, lambda: APIWorkOrderDataForGet.LogItemData)),
)
_WORK_ORDER_FILE_ENTRY = _rows(
    ("type", "type", 0),
    ("name", "name", ""),
    ("size", "size", 0),
    *((f"{name}_datetime", f"{name.replace('_', '.')}.datetime", datetime.min, _filetime)
      for name in ("creation", "last_access", "last_write")),
)
_WORK_ORDER_FILE_LIST = _rows(
    ("files", (), [], _Items(_WORK_ORDER_FILE_ENTRY, lambda: APIWorkOrderFileList.FileData)))
_VM_GEOMETRY_LIST = _rows(("list", (), [], _Items(_VM_GEOMETRY_INFO, lambda: APIVMGeometryInfo)))
_WORK_INFO = _rows(
    ("work_mode", "work.mode", None),
    ("active_work_order_code", "active.work.order.code", None),
    ("active_work_order_file_index", "active.work.order.file.index", None),
    ("file_name", "file.name", None),
    ("planned_time", "planned.time", None),
    ("worked_time", "worked.time", None),
)

# The keys machine_link reads from the reply of each "get" request, by request: the row tables above, which the
# queries fill their records from. ("work.order.code.list" answers arrays without keys.)
_REPLY_KEYS = {
    "alarms.current.list": _ALARMS_WARNINGS_LIST,
    "alarms.history.list": _ALARMS_WARNINGS_LIST,
    "analog.inputs": _ANALOG,
    "analog.outputs": _ANALOG,
    "axes.info": _AXES_INFO,
    "cnc.info": _CNC_INFO,
    "cnc.parameters": _CNC_PARAMETERS,
    "compile.info": _COMPILE_INFO,
    "coordinate.systems.info": _COORDINATE_SYSTEMS_INFO,
    "digital.inputs": _DIGITAL,
    "digital.outputs": _DIGITAL,
    "enabled.commands": _ENABLED_COMMANDS,
    "localization.info": _LOCALIZATION_REPLY,
    "machine.settings": _MACHINE_SETTINGS,
    "machining.info": _MACHINING_INFO,
    "operator.request": _OPERATOR_REQUEST,
    "program.info": _PROGRAM_INFO,
    "programmed.points": _PROGRAMMED_POINTS,
    "scanning.laser.info": _SCANNING_LASER_INFO,
    "system.info": _SYSTEM_INFO,
    "toolpath.data": _TOOLPATH_DATA,
    "tools.lib.count": _TOOLS_LIB_COUNT,
    "tools.lib.info": _TOOL_ENTRY,
    "tools.lib.infos": _TOOLS_LIB_INFOS,
    "tools.lib.tool.index.from.id": _TOOLS_LIB_INDEX,
    "vm.geometry.info": _VM_GEOMETRY_LIST,
    "warnings.current.list": _ALARMS_WARNINGS_LIST,
    "warnings.history.list": _ALARMS_WARNINGS_LIST,
    "work.info": _WORK_INFO,
    "work.order.data": _WORK_ORDER_DATA,
    "work.order.file.list": _WORK_ORDER_FILE_LIST,
}


class APIMachineSettings(APIComparableMixin):
    """API data structure with machine settings."""

    def __init__(self):
        _init_record(self, _MACHINE_SETTINGS)


class APIMachiningInfoUsedTool(APIComparableMixin):
    """API data structure with used tool info."""

    def __init__(self):
        _init_record(self, _MACHINING_INFO_USED_TOOL, has_data=False)


class APIMachiningInfo(APIComparableMixin):
    """API data structure for machining info."""

    def __init__(self):
        _init_record(self, _MACHINING_INFO)


class APIOperatorRequest(APIComparableMixin):
    """API data structure for operator request."""

    def __init__(self):
        _init_record(self, _OPERATOR_REQUEST)


class APIOperatorResponse(APIComparableMixin):
    """API data structure for operator response."""

    def __init__(self):
        _init_record(self, _OPERATOR_RESPONSE, has_data=False)

    def copy_data_from_request(self, request: APIOperatorRequest = None) -> bool:
        if not isinstance(request, APIOperatorRequest):
            return False
        self.data_elements = request.data_elements
        for key in _OPERATOR_DATA:
            setattr(self, f"data_{key}", getattr(request, f"data_{key}"))
        return True


class APIProgramInfo(APIComparableMixin):
    """API data structure for program info."""

    def __init__(self):
        _init_record(self, _PROGRAM_INFO)


class APIProgrammedPoints(APIComparableMixin):
    """API data structure for programmed points."""

    def __init__(self):
        _init_record(self, _PROGRAMMED_POINTS)


class APIScanningLaserInfo(APIComparableMixin):
    """API data structure for scanning laser info."""

    def __init__(self):
        _init_record(self, _SCANNING_LASER_INFO)


class APISystemInfo(APIComparableMixin):
    """API data structure for system info."""

    def __init__(self):
        _init_record(self, _SYSTEM_INFO)


class APIToolpathData(APIComparableMixin):
    """API data structure for toolpath data."""

    def __init__(self):
        self.has_data = False
        self.data = None


class APIToolsLibCount(APIComparableMixin):
    """API data structure for tools library count."""

    def __init__(self):
        self.has_data = False
        self.count = 0


class APIToolsLibInfoForGet(APIComparableMixin):
    """API data structure for tools lib info for get."""

    def __init__(self):
        _init_record(self, _TOOL_ENTRY, has_data=False)


class APIToolsLibInfoForSet(APIComparableMixin):
    """API data structure for tools lib info for set."""

    def __init__(self):
        _init_record(self, _TOOL_ENTRY_FOR_SET, has_data=False)


class APIToolsLibInfo(APIComparableMixin):
    """API data structure for tools library infos."""

    def __init__(self):
        self.has_data = False
        self.data = APIToolsLibInfoForGet()


class APIToolsLibInfos(APIComparableMixin):
    """API data structure for tools library infos."""

    def __init__(self):
        self.has_data = False
        self.slot_enabled = False
        self.data = []


class APIToolsLibToolIndexFromId(APIComparableMixin):
    """API data structure for tools library tool index from Id."""

    def __init__(self):
        self.has_data = False
        self.index = -1


class APIVMGeometryInfo(APIComparableMixin):
    """API data structure for virtual machine geometry info."""

    def __init__(self):
        _init_record(self, _VM_GEOMETRY_INFO)


class APIWorkInfo(APIComparableMixin):
    """API data structure for work info."""

    has_data = False
    work_mode = WM_NORMAL
    active_work_order_code = ""
    active_work_order_file_index = -1
    file_name = ""
    planned_time = "00:00:00"
    worked_time = "00:00:00"


class APIWorkOrderCodeListData(APIComparableMixin):
    """API data structure for work order code list data."""

    order_code = ""
    order_state = WO_ST_DRAFT
    revision_number = 0


class APIWorkOrderCodeList(APIComparableMixin):
    """API data structure for work order code list."""

    class ListData:
        """Data structure for work order code list data."""

        order_code: str = ""
        order_state: int = WO_ST_DRAFT
        revision_number: int = 0

    has_data: bool = False
    data: List[ListData] = []


class APIWorkOrderDataForAdd(APIComparableMixin):
    """API data structure of work order data for add."""

    class FileData:
        """Data structure for work order data file list data."""

        file_name: str = None
        pieces_per_file: int = None
        requested_pieces: int = None

    order_locked: bool = None
    order_priority: int = None
    job_order_code: str = None
    customer_code: str = None
    item_code: str = None
    material_code: str = None
    order_notes: str = None
    use_deadline_datetime: bool = None
    deadline_datetime: datetime = None
    files = None

    def __init__(self):
        self.files = [self.FileData() for _ in range(8)]


class APIWorkOrderDataForGet(APIComparableMixin):
    """API data structure for work order data for get."""

    class FileData:
        """Data structure for work order data file list data."""

        file_name: str = ""
        file_state: int = WO_FS_CLOSED
        pieces_per_file: int = 0
        requested_pieces: int = 0
        produced_pieces: int = 0
        discarded_pieces: int = 0

    class LogItemData:
        """Data structure for work order data log items data."""

        log_id: int = WO_LI_NONE
        log_datetime: datetime = datetime.min
        log_info_1: str = ""
        log_info_2: str = ""

    has_data: bool = False
    revision_number: int = 0
    order_state: int = WO_ST_DRAFT
    order_locked: bool = False
    order_code: str = ""
    order_priority: int = WO_PR_NORMAL
    job_order_code: str = ""
    customer_code: str = ""
    item_code: str = ""
    material_code: str = ""
    order_notes: str = ""
    files: List[FileData] = []
    use_deadline_datetime: bool = False
    creation_datetime: datetime = datetime.min
    deadline_datetime: datetime = datetime.min
    reception_datetime: datetime = datetime.min
    acceptance_datetime: datetime = datetime.min
    begin_datetime: datetime = datetime.min
    end_datetime: datetime = datetime.min
    archived_datetime: datetime = datetime.min
    time_for_setup: int = 0
    time_for_idle: int = 0
    time_for_work: int = 0
    time_total: int = 0
    operator_notes: str = ""
    log_items: List[LogItemData] = []

    def __init__(self):
        self.files = [self.FileData() for _ in range(8)]


class APIWorkOrderDataForSet(APIComparableMixin):
    """API data structure of work order data for set."""

    class FileData:
        """Data structure for work order data file list data."""

        file_name: str = None
        pieces_per_file: int = None
        requested_pieces: int = None

    order_state: int = None
    order_locked: bool = None
    order_priority: int = None
    job_order_code: str = None
    customer_code: str = None
    item_code: str = None
    material_code: str = None
    order_notes: str = None
    use_deadline_datetime: bool = None
    deadline_datetime: datetime = None
    files = None

    def __init__(self):
        self.files = [self.FileData() for _ in range(8)]


class APIWorkOrderFileList(APIComparableMixin):
    """API data structure for work order file list."""

    class FileData:
        """Data structure for work order data file list data."""

        type: int = 0
        name: str = ""
        size: int = 0
        creation_datetime: datetime = datetime.min
        last_access_datetime: datetime = datetime.min
        last_write_datetime: datetime = datetime.min

    has_data: bool = False
    files: List[FileData] = []

    def __init__(self):
        self.files = []


# ---------------------------------------------------------------------------------------------------------------------
# Transport
# ---------------------------------------------------------------------------------------------------------------------

# A reply line or an announced payload above this many bytes fails its request: a faulty or hostile server must not
# make the client take all memory. The largest real reply, a tool path of some million moves, stays well below it.
_DEFAULT_MAX_REPLY_SIZE = 64 * 1024 * 1024
# Every request ends within its first time-out and this many seconds more: a server that sends its reply a byte at a
# time, each inside the wait for the next part, must not hold the client for ever. A 64 MiB reply over a slow link of
# about 10 Mbit/s still arrives within it.
_REPLY_DEADLINE = 60.0
_READ_SIZE = 65536
_DRAIN_READ_SIZE = 4096
_MAX_FLUSH = 1048576
_DATA_SIZE_KEY = b'"data_size":'


def _checked_request(request, first_timeout, chunk_timeout):
    """A request and its two time-outs checked for their types, the request ended by a line feed unless empty."""
    if type(request) is not str:
        raise TypeError(_TYPE_ERROR % ("request", "str", type(request).__name__))
    first_timeout = _as_float("first_timeout", first_timeout)
    chunk_timeout = _as_float("chunk_timeout", chunk_timeout)
    if request and not request.endswith("\n"):
        request += "\n"
    return request, first_timeout, chunk_timeout


def _flush_receiving_buffer(ipc, max_flush=_MAX_FLUSH):
    """Drops what is already waiting on the socket, so that the next read starts at the answer to the next request.
    False when the stream cannot be trusted to do so: more than max_flush bytes were waiting, whose rest would be read
    as the next answer, or the server closed the connection."""
    ipc.settimeout(0.0)
    flushed = 0
    while flushed < max_flush:
        try:
            chunk = ipc.recv(_DRAIN_READ_SIZE)
        except OSError:
            return True
        if not chunk:
            return False
        flushed += len(chunk)
    try:
        ipc.recv(1)
    except OSError:
        return True  # nothing more was waiting
    return False


def _data_size(header):
    """The decimal number after "data_size": in a raw reply's header line, or None when there is none."""
    at = header.find(_DATA_SIZE_KEY)
    if at < 0:
        return None
    at += len(_DATA_SIZE_KEY)
    while at < len(header) and header[at] in (32, 9):
        at += 1
    end = at
    while end < len(header) and 48 <= header[end] <= 57:
        end += 1
    if end == at:
        return None
    try:
        return int(bytes(header[at:end]))
    except ValueError as error:  # more digits than an int is read from
        _log.debug("a raw reply's data size is unreadable: %s", error)
        return None


def _evaluate_response(response):
    """Whether a reply text says "res": true (in any case); False for anything else, a text that is no JSON too."""
    if not response:
        return False
    try:
        return str(json.loads(response)["res"]).lower() == "true"
    except Exception as error:
        _log.debug("a reply read as false: %r", error)
        return False


class _Deadline:
    """The end of one request's whole exchange: each wait is the smaller of its own time-out and the time left."""

    def __init__(self, first_timeout):
        self.end = _monotonic() + first_timeout + _REPLY_DEADLINE

    def wait(self, ipc, timeout):
        left = self.end - _monotonic()
        if left <= 0:
            raise socket.timeout("the reply did not arrive whole before the request's deadline")
        ipc.settimeout(min(timeout, left))


class _Broken(Exception):
    """The exchange cannot go on: the connection is closed, so that nothing left of it is read as a later answer."""


class _Transport:
    """One request of a client and its reply, over the client's connection or in-process: made per request, it reads
    the client's connection state (is_connected, use_cnc_direct_access, ipc, max_reply_size) as it finds it and
    keeps nothing after the request.

    The request goes out as one line; the reply is the line that comes back, followed for a raw request by the
    binary payload that its "data_size" announces. A stream that can no longer be trusted closes the client: the
    server closed it, a socket error, a time-out (a late reply must never be read as the answer to a later request),
    a reply above max_reply_size, or more than 1 MiB left unread from before."""

    __slots__ = ("link", "ipc", "deadline")

    def __init__(self, link):
        self.link = link
        self.ipc = None
        self.deadline = None

    def send_command(self, request, first_timeout=5.0, chunk_timeout=2.0) -> str:
        """The reply line as text; empty when not connected, for an empty request, or when the exchange failed."""
        request, first_timeout, chunk_timeout = _checked_request(request, first_timeout, chunk_timeout)
        if not self.link.is_connected or not request:
            return ""
        try:
            if self.link.use_cnc_direct_access:
                reply = self._in_process(request)
                if type(reply) is not str:
                    raise _Broken("the in-process reply is not text")
                return reply
            line, _ = self._exchange(request, first_timeout, chunk_timeout)
        except (_Broken, OSError) as error:
            self._close(error)
            return ""
        return line.decode("utf-8")

    def send_command_raw(self, request, first_timeout=5.0, chunk_timeout=2.0) -> bytearray | None:
        """The binary payload that follows the reply line; None when there is none or the exchange failed."""
        request, first_timeout, chunk_timeout = _checked_request(request, first_timeout, chunk_timeout)
        if not self.link.is_connected or not request:
            return None
        try:
            if self.link.use_cnc_direct_access:
                reply = self._in_process(request)
                return bytearray(reply) if isinstance(reply, (bytes, bytearray)) else None
            header, payload = self._exchange(request, first_timeout, chunk_timeout)
            size = _data_size(header)
            if size is None:
                _log.debug("a raw reply without its data size")
                return None
            if size > self.link.max_reply_size:
                raise _Broken(f"the announced payload of {size} bytes is above the reply size cap")
            while len(payload) < size:
                self.deadline.wait(self.ipc, chunk_timeout)
                chunk = self.ipc.recv(min(size - len(payload), _READ_SIZE))
                if not chunk:
                    raise _Broken("the server closed the connection")
                payload += chunk
        except (_Broken, OSError) as error:
            self._close(error)
            return None
        del payload[size:]
        return payload

    def execute_request(self, request) -> bool:
        """The command's result: True when the reply says so; False when not connected or on any failure."""
        try:
            if not self.link.is_connected:
                return False
            return _evaluate_response(self.send_command(request))
        except Exception as error:
            _log.debug("a command gives False: %r", error)
            return False

    def _in_process(self, request):
        try:
            return cda.api_server_request(request)
        except Exception as error:
            raise _Broken(f"the in-process request failed: {error!r}") from error

    def _exchange(self, request, first_timeout, chunk_timeout):
        """Sends the request and reads its reply line: the line without its end, and what came after it."""
        data = request.encode("utf-8")
        ipc = self.ipc = self.link.ipc
        limit = self.link.max_reply_size
        if not _flush_receiving_buffer(ipc):
            raise _Broken("the connection holds more than 1 MiB of unread input, or the server closed it")
        deadline = self.deadline = _Deadline(first_timeout)
        # A blocking write: a request larger than the send buffer goes out whole.
        deadline.wait(ipc, first_timeout)
        ipc.sendall(data)
        buffer = bytearray()
        start = 0
        timeout = first_timeout
        while True:
            deadline.wait(ipc, timeout)
            chunk = ipc.recv(_READ_SIZE)
            if not chunk:
                raise _Broken("the server closed the connection")
            timeout = chunk_timeout
            buffer += chunk
            end = buffer.find(b"\n", start)
            if end >= 0:
                if end > limit:
                    raise _Broken(f"the reply line of {end} bytes is above the reply size cap")
                rest = buffer[end + 1:]
                del buffer[end:]
                return buffer, rest
            if len(buffer) > limit:
                raise _Broken(f"the reply line passed the reply size cap at {len(buffer)} bytes")
            start = len(buffer)

    def _close(self, error):
        _log.debug("request failed, the connection is closed: %s", error)
        self.link.close()


# ---------------------------------------------------------------------------------------------------------------------
# Request frames shared by the methods of MachineLink
# ---------------------------------------------------------------------------------------------------------------------


def _query(link, record_class, request, fill, first_timeout=5.0):
    """The query frame: a fresh record, one request, the reply copied whole, or a record without data on any
    failure; nothing partly filled reaches the caller."""
    try:
        record = record_class()
        if not link.is_connected:
            return record
        reply = _Transport(link).send_command(request, first_timeout)
        if not reply:
            return record
        parsed = json.loads(reply)
        if isinstance(fill, tuple):
            _fill(record, parsed, fill)
        else:
            fill(record, parsed)
        record.has_data = True
        return record
    except Exception as error:
        _log.debug("%s: no data: %r", record_class.__name__, error)
        return record_class()


def _alarms_warnings(link, request):
    return _query(link, APIAlarmsWarningsList, request, _ALARMS_WARNINGS_LIST)


def _text_request(prefix, text):
    """A prefix, a text as a JSON string (pure ASCII: the request stays one line) and the closing brace."""
    return prefix + json.dumps(text) + "}"


@_false_on_error
def _set_override(link, name, value):
    if not link.is_connected:
        return False
    return _Transport(link).execute_request(f'{{"set":"override", "name":"{name}", "value":{value}}}')


def _set_program_position(link, axis, value):
    if not link.is_connected:
        return False
    # "nan" and "inf" are no JSON: a value that cannot be sent is refused here.
    if not math.isfinite(value):
        return False
    return _Transport(link).execute_request(f'{{"set":"program.position", "data":{{"{axis}":{value!r}}}}}')


def _json_value_text(value):
    """A number of a literal request: an int in decimal, a float as its shortest text that reads back the same."""
    return float.__repr__(value) if isinstance(value, float) else int.__repr__(value)


@_false_on_error
def _set_position_with_laser(link, setter, attr, value, sample_count=1, negate=False):
    if not link.is_connected:
        return False
    if not math.isfinite(value):
        return False
    if sample_count < 1 or sample_count > 10:
        return False
    readings = []
    for _ in range(sample_count):
        info = link.get_scanning_laser_info()
        if not info.has_data:
            return False
        readings.append(getattr(info, attr))
        if negate:
            time.sleep(0.2)
    if negate:
        # Z: minus the median minus the wanted value, as the scanning cycles expect it.
        return setter(-median(readings) - value)
    return setter(value - readings[0])


# Lengths of a tool that the server writes in the API's units but takes in millimetres when a tool is written.
_TOOL_LENGTH_KEYS = frozenset(("diameter", "offset.x", "offset.y", "offset.z", *(f"param.{n}" for n in range(1, 11))))
_MM_PER_INCH = 25.4


def _is_int(value):
    return isinstance(value, int)


def _is_int_or_float(value):
    return isinstance(value, (int, float))


def _is_text(value):
    return isinstance(value, str)


# What a tool write accepts per attribute (None is always accepted and not sent).
_TOOL_CHECKS = {"tool_id": _is_int, "tool_slot": _is_int, "tool_type": _is_int, "tool_description": _is_text}


def _tool_members(info):
    """The members of a tool write in table order, or None when a value is refused: a wrong type, or a number that
    is not finite (no JSON number, and no length a tool may have)."""
    members = {}
    for attr, path, _, _ in _TOOL_ENTRY[1:]:
        value = getattr(info, attr)
        if value is None:
            continue
        if not _TOOL_CHECKS.get(attr, _is_int_or_float)(value):
            return None
        if isinstance(value, float) and not math.isfinite(value):
            return None
        members[path[0]] = value
    return members


def _tool_write(link, head, info, with_index):
    """A tools-library write: head members, then the tool's, in millimetres whatever the server's units mode is."""
    if not isinstance(info, APIToolsLibInfoForSet):
        return False
    if with_index and not isinstance(info.tool_index, int):
        return False
    members = _tool_members(info)
    if members is None:
        return False
    if not link.is_connected:
        return False
    if any(key in _TOOL_LENGTH_KEYS for key in members):
        # The server reads tools in its units mode but writes them in millimetres: in inch mode the lengths are
        # converted here, so that a tool read, changed and written back keeps its geometry.
        reply = _Transport(link).send_command('{"get":"localization.info"}')
        if not reply:
            return False
        if _copy_values(json.loads(reply)["res"], _UNITS_MODE)["units_mode"] == UM_IMPERIAL:
            members = {key: value * _MM_PER_INCH if key in _TOOL_LENGTH_KEYS and not isinstance(value, bool)
                       else value for key, value in members.items()}
    request = dict(head)
    if with_index:
        request["index"] = info.tool_index
    request.update(members)
    return _Transport(link).execute_request(MachineLink.create_compact_json_request(request))


def _work_order_request(head, data, record_class, with_state):
    """A work-order write: the head members, then "data" from the record when one is given; None when the record is
    not of record_class or a value of it is refused."""
    request = dict(head)
    if data:
        if not isinstance(data, record_class):
            return None
        members = _work_order_data(data, with_state)
        if members is None:
            return None
        request["data"] = members
    return request


def _work_order_data(data, with_state):
    """The "data" member of a work-order write, or None when a value is refused. Errors reading the record raise."""
    members = {}
    if with_state and data.order_state is not None:
        if not isinstance(data.order_state, int) or not WO_ST_DRAFT <= data.order_state <= WO_ST_ARCHIVED:
            return None
        members["order.state"] = data.order_state
    if data.order_locked is not None:
        if type(data.order_locked) is not bool:
            return None
        members["order.locked"] = data.order_locked
    if data.order_priority is not None:
        if not isinstance(data.order_priority, int) or not WO_PR_LOWEST <= data.order_priority <= WO_PR_HIGHEST:
            return None
        members["order.priority"] = data.order_priority
    for attr, key in (("job_order_code", "job.order.code"), ("customer_code", "customer.code"),
                      ("item_code", "item.code"), ("material_code", "material.code"), ("order_notes", "order.notes")):
        value = getattr(data, attr)
        if value is not None:
            if not isinstance(value, str):
                return None
            members[key] = value
    use_deadline = data.use_deadline_datetime
    if use_deadline is not None:
        if type(use_deadline) is not bool:
            return None
        members["use.deadline.datetime"] = use_deadline
        if with_state:
            # The data setter sends a deadline whenever one is set beside the flag, the add only with the flag true.
            deadline = data.deadline_datetime
            if deadline:
                if not isinstance(deadline, datetime):
                    return None
                members["deadline.datetime"] = MachineLink.datetime_to_filetime(deadline)
        elif use_deadline:
            if not isinstance(data.deadline_datetime, datetime):
                return None
            members["deadline.datetime"] = MachineLink.datetime_to_filetime(data.deadline_datetime)
    if data.files:
        files = list(data.files)
        # The server applies file data only for all eight file slots; any other count would be dropped silently.
        if len(files) != 8:
            return None
        entries = []
        for entry in files:
            item = {}
            for attr, key in (("file_name", "file.name"), ("pieces_per_file", "pieces.per.file"),
                              ("requested_pieces", "requested.pieces")):
                value = getattr(entry, attr)
                if value is not None:
                    item[key] = value
            entries.append(item)
        members["files"] = entries
    return members


def _literal_value(value):
    """A value of the literal geometry text: true or false, an int, a float's shortest text, else its JSON text."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return int.__repr__(value)
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError("a geometry value is not finite")
        return float.__repr__(value)
    return json.dumps(value)


# ---------------------------------------------------------------------------------------------------------------------
# Client
# ---------------------------------------------------------------------------------------------------------------------


def _clean_states(link):
    link.use_cnc_direct_access = False
    link.is_connected = False
    link.ipc = None
    link.socket = None
    link.socket_ssl = None
    link.socket_ssl_info = ""
    link.i = 0
    link.connection_host = ""
    link.connection_port = 0
    link.connection_use_ssl = False


class MachineLink:
    """Class with the API client implementation.
    An instance of this class reaches a single API Server.
    If you have several CNC to reach you need to instance this class for each server.
    """

    def __init__(self):
        _clean_states(self)
        # Settable cap of one reply line or binary payload, in bytes.
        self.max_reply_size = _DEFAULT_MAX_REPLY_SIZE

    # -- connection ---------------------------------------------------------------------------------------------------

    @_checked
    def connect(self, host: str, port: int, use_ssl: bool = False, timeout: float = 5.0) -> bool:
        """Connect to the API server, over TLS when use_ssl is true; gives up after timeout seconds."""
        if self.is_connected:
            return True

        def create_ssl_context(server_cert: str, server_key: str, ca_cert: str):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.maximum_version = ssl.TLSVersion.TLSv1_3
            if server_cert and server_key:
                context.load_cert_chain(server_cert, server_key)
            if ca_cert:
                context.load_verify_locations(ca_cert)
            else:
                # The platform's trust roots; SSL_CERT_FILE and SSL_CERT_DIR name others.
                context.load_default_certs()
            context.verify_mode = ssl.CERT_REQUIRED
            context.check_hostname = True
            return context

        try:
            self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.socket.settimeout(timeout)
            if use_ssl:
                context = create_ssl_context(None, None, None)
                self.socket_ssl = context.wrap_socket(self.socket, server_hostname=host)
                self.socket_ssl.connect((host, port))
                self.ipc = self.socket_ssl
                name, version, bits = self.socket_ssl.cipher()
                self.socket_ssl_info = f"{version} | {name} | {bits}"
            else:
                self.socket.connect((host, port))
                self.ipc = self.socket
            # The time-out bounds the connect only; the transport sets its own waits per request.
            self.ipc.settimeout(None)
            self.is_connected = True
            self.connection_host = host
            self.connection_port = port
            self.connection_use_ssl = bool(use_ssl)
            return True
        except Exception as error:
            _log.debug("connecting to %s:%s failed: %r", host, port, error)
            for s in (self.socket_ssl, self.socket):
                if s is not None:
                    try:
                        s.close()
                    except OSError:
                        pass
            _clean_states(self)
            return False

    def connect_direct(self) -> bool:
        """Connect in-process, through the API entry of the program that embeds this interpreter."""
        if self.is_connected:
            return True
        if cnc_direct_access_available:
            self.use_cnc_direct_access = True
            self.is_connected = True
            return True
        return False

    def connection_clone(self) -> MachineLink:
        """Return a new client connected to the same server, or None."""
        if not self.is_connected or self.use_cnc_direct_access:
            return None
        clone = MachineLink()
        if clone.connect(self.connection_host, self.connection_port, self.connection_use_ssl):
            return clone
        return None

    def close(self) -> bool:
        """Close the connection."""
        if not self.is_connected:
            return True
        result = True
        if not self.use_cnc_direct_access:
            try:
                self.ipc.close()
            except Exception as error:
                _log.debug("closing the connection failed: %r", error)
                result = False
        _clean_states(self)
        return result

    @_checked
    def cnc_change_function_state_mode(self, name: int, mode: int) -> bool:
        """Change the state or mode of a machine function."""
        if name not in FS_ALLOWED_COMBO or mode not in FS_ALLOWED_COMBO[name]:
            return False
        return self.__execute_request(json.dumps({"cmd": "cnc.change.function.state.mode", "name": name,
                                                  "mode": mode}))

    def cnc_connection_close(self) -> bool:
        """Disconnect the numerical control from its board."""
        return self.__execute_request('{"cmd":"cnc.connection.close"}')

    def cnc_connection_open(self, use_ui: bool = False, use_fast_mode: bool = False, skip_firmware_check: bool = False,
                            overwrite_cnc_settings: bool = False) -> bool:
        """Connect the numerical control to its board."""
        return self.__execute_request(json.dumps({
            "cmd": "cnc.connection.open",
            "use.ui": bool(use_ui),
            "use.fast.mode": bool(use_fast_mode),
            "skip.firmware.check": bool(skip_firmware_check),
            "overwrite.cnc.settings": bool(overwrite_cnc_settings),
        }))

    # -- transport ----------------------------------------------------------------------------------------------------

    def __send_command(self, request, first_timeout=5.0, chunk_timeout=2.0) -> str:
        return _Transport(self).send_command(request, first_timeout, chunk_timeout)

    def __send_command_raw(self, request, first_timeout=5.0, chunk_timeout=2.0) -> bytearray | None:
        return _Transport(self).send_command_raw(request, first_timeout, chunk_timeout)

    # -- request execution and conversions ----------------------------------------------------------------------------

    @_checked
    def __execute_request(self, request: str) -> bool:
        return _Transport(self).execute_request(request)

    @staticmethod
    @_checked
    def __evaluate_response(response: str) -> bool:
        return _evaluate_response(response)

    @staticmethod
    @_checked
    def create_compact_json_request(data: dict) -> str:
        """Return the compact JSON text of a request."""
        return json.dumps(data, separators=(",", ":"))

    @staticmethod
    def datetime_to_filetime(dt: datetime) -> int:
        """Return the FILETIME (100 ns units since 1601-01-01 UTC) of a date-time; a value without zone is UTC."""
        if dt.tzinfo is not None and dt.utcoffset() is not None:
            dt = dt.astimezone(_timezone.utc)
        epoch = datetime(1601, 1, 1, tzinfo=dt.tzinfo)
        difference = dt - epoch
        return (difference.days * 86400 + difference.seconds) * 10000000 + difference.microseconds * 10

    @staticmethod
    def __d(filetime: int) -> datetime:
        return _filetime(filetime)

    @staticmethod
    def __b(value) -> bool:
        return bool(value)

    @staticmethod
    def __i(value) -> int:
        return int(value)

    @staticmethod
    def __s(value) -> str:
        return str(value)

    # -- machine commands ---------------------------------------------------------------------------------------------

    def cnc_continue(self) -> bool:
        """Resume the execution of an NC program/Macro or MDI command from the PAUSE state."""
        return self.__execute_request('{"cmd":"cnc.continue"}')

    @_checked
    def cnc_homing(self, axes_mask: int) -> bool:
        """Execute the HOMING procedure for the required axes."""
        if axes_mask <= 0 or axes_mask > X2C_AXIS_MASK:
            return False
        return self.__execute_request('{"cmd":"cnc.homing","axes.mask":' + str(axes_mask) + "}")

    @_checked
    def cnc_jog_command(self, command: int) -> bool:
        """Execute a JOG motion command."""
        if command < JC_NONE or command > JC_C_FW:
            return False
        return self.__execute_request('{"cmd":"cnc.jog.command","command":' + str(command) + "}")

    @_checked
    def cnc_mdi_command(self, command: str) -> bool:
        """Execute an MDI command."""
        return self.__execute_request(_text_request('{"cmd":"cnc.mdi.command","command":', command))

    def cnc_pause(self) -> bool:
        """Request the numerical control to enter the PAUSE state."""
        return self.__execute_request('{"cmd":"cnc.pause"}')

    @_checked
    def cnc_resume(self, line: int) -> bool:
        """Resume the execution of an NC program after a STOP."""
        if line > 0:
            return self.__execute_request('{"cmd":"cnc.resume", "line":' + str(line) + "}")
        return self.__execute_request('{"cmd":"cnc.resume"}')

    @_checked
    def cnc_resume_from_line(self, line: int) -> bool:
        """Resume the execution of an NC program after a STOP, starting from a specific line."""
        return self.__execute_request('{"cmd":"cnc.resume.from.line", "line":' + str(line) + "}")

    @_checked
    def cnc_resume_from_point(self, point: int) -> bool:
        """Resume the execution of an NC program after a STOP, starting from a specific point."""
        return self.__execute_request('{"cmd":"cnc.resume.from.point", "point":' + str(point) + "}")

    def cnc_start(self) -> bool:
        """Start the execution of the NC program."""
        return self.__execute_request('{"cmd":"cnc.start"}')

    @_checked
    def cnc_start_from_line(self, line: int) -> bool:
        """Start the execution of the NC program from a specific line."""
        return self.__execute_request('{"cmd":"cnc.start.from.line", "line":' + str(line) + "}")

    @_checked
    def cnc_start_from_point(self, point: int) -> bool:
        """Start the execution of the NC program from a specific point."""
        return self.__execute_request('{"cmd":"cnc.start.from.point", "point":' + str(point) + "}")

    def cnc_stop(self) -> bool:
        """Stop the execution of the NC code or the ongoing procedure."""
        return self.__execute_request('{"cmd":"cnc.stop"}')

    # -- machine state queries ----------------------------------------------------------------------------------------

    def get_analog_inputs(self) -> APIAnalogInputs:
        """Return analog inputs values."""
        return _query(self, APIAnalogInputs, '{"get":"analog.inputs"}', _ANALOG)

    def get_analog_outputs(self) -> APIAnalogOutputs:
        """Return analog outputs values."""
        return _query(self, APIAnalogOutputs, '{"get":"analog.outputs"}', _ANALOG)

    def get_axes_info(self) -> APIAxesInfo:
        """Return axes information."""
        return _query(self, APIAxesInfo, '{"get":"axes.info"}', _AXES_INFO)

    @_checked
    def get_cnc_parameters(self, address: int, elements: int) -> APICncParameters:
        """Return CNC parameters starting from the specified address."""

        def fill(record, reply):
            _fill(record, reply, _CNC_PARAMETERS)
            # The reply does not carry the address: the record keeps the one asked for.
            record.address = address

        request = self.create_compact_json_request({"get": "cnc.parameters", "address": address,
                                                    "elements": elements})
        return _query(self, APICncParameters, request, fill)

    def get_compile_info(self) -> APICompileInfo:
        """Return compile information."""
        return _query(self, APICompileInfo, '{"get":"compile.info"}', _COMPILE_INFO)

    def get_coordinate_systems_info(self) -> APICoordinateSystemsInfo:
        """Return coordinate systems information."""
        return _query(self, APICoordinateSystemsInfo, '{"get":"coordinate.systems.info"}', _COORDINATE_SYSTEMS_INFO)

    def get_digital_inputs(self) -> APIDigitalInputs:
        """Return digital inputs values."""
        return _query(self, APIDigitalInputs, '{"get":"digital.inputs"}', _DIGITAL)

    def get_digital_outputs(self) -> APIDigitalOutputs:
        """Return digital outputs values."""
        return _query(self, APIDigitalOutputs, '{"get":"digital.outputs"}', _DIGITAL)

    def get_cnc_info(self) -> APICncInfo:
        """Return CNC information."""
        return _query(self, APICncInfo, '{"get":"cnc.info"}', _CNC_INFO)

    def get_enabled_commands(self) -> APIEnabledCommands:
        """Return enabled commands state."""
        return _query(self, APIEnabledCommands, '{"get":"enabled.commands"}', _ENABLED_COMMANDS)

    def get_alarms_current_list(self) -> APIAlarmsWarningsList:
        """Return current alarms list."""
        return _alarms_warnings(self, '{"get":"alarms.current.list"}')

    def get_alarms_history_list(self) -> APIAlarmsWarningsList:
        """Return alarms history list."""
        return _alarms_warnings(self, '{"get":"alarms.history.list"}')

    def get_warnings_current_list(self) -> APIAlarmsWarningsList:
        """Return current warnings list."""
        return _alarms_warnings(self, '{"get":"warnings.current.list"}')

    def get_warnings_history_list(self) -> APIAlarmsWarningsList:
        """Return warnings history list."""
        return _alarms_warnings(self, '{"get":"warnings.history.list"}')

    # -- setters: overrides, localization, program positions ----------------------------------------------------------

    @_checked
    def set_override_fast(self, value: int) -> bool:
        """Set fast override value."""
        return _set_override(self, "fast", value)

    @_checked
    def set_override_feed(self, value: int) -> bool:
        """Set feed override value."""
        return _set_override(self, "feed", value)

    @_checked
    def set_override_feed_custom_1(self, value: int) -> bool:
        """Set custom feed override 1 value."""
        return _set_override(self, "feed.custom.1", value)

    @_checked
    def set_override_feed_custom_2(self, value: int) -> bool:
        """Set custom feed override 2 value."""
        return _set_override(self, "feed.custom.2", value)

    @_checked
    def set_override_jog(self, value: int) -> bool:
        """Set jog override value."""
        return _set_override(self, "jog", value)

    @_checked
    def set_override_plasma_power(self, value: int) -> bool:
        """Set plasma power override value."""
        return _set_override(self, "plasma.power", value)

    @_checked
    def set_override_plasma_voltage(self, value: int) -> bool:
        """Set plasma voltage override value."""
        return _set_override(self, "plasma.voltage", value)

    @_checked
    def set_override_spindle(self, value: int) -> bool:
        """Set spindle override value."""
        return _set_override(self, "spindle", value)

    @_checked
    @_false_on_error
    def set_localization(self, units_mode: int | None = None, locale_name: str | None = None) -> bool:
        """Set localization values."""
        if not self.is_connected:
            return False
        data = {"set": "localization"}
        if units_mode is not None:
            if units_mode not in (UM_METRIC, UM_IMPERIAL):
                return False
            data["units.mode"] = units_mode
        if locale_name is not None:
            locale_name = locale_name.strip()
            if not locale_name:
                return False
            data["locale.name"] = locale_name
        if units_mode is None and locale_name is None:
            return False
        return self.__execute_request(self.create_compact_json_request(data))

    @_checked
    def set_program_position_a(self, value: float) -> bool:
        """Set A-axis program position value."""
        return _set_program_position(self, "a", value)

    @_checked
    def set_program_position_b(self, value: float) -> bool:
        """Set B-axis program position value."""
        return _set_program_position(self, "b", value)

    @_checked
    def set_program_position_c(self, value: float) -> bool:
        """Set C-axis program position value."""
        return _set_program_position(self, "c", value)

    @_checked
    def set_program_position_x(self, value: float) -> bool:
        """Set X-axis program position value."""
        return _set_program_position(self, "x", value)

    @_checked
    def set_program_position_y(self, value: float) -> bool:
        """Set Y-axis program position value."""
        return _set_program_position(self, "y", value)

    @_checked
    def set_program_position_z(self, value: float) -> bool:
        """Set Z-axis program position value."""
        return _set_program_position(self, "z", value)

    # -- program, log, reset, dialog and simulator commands -----------------------------------------------------------

    @_checked
    def log_add(self, text: str) -> bool:
        """Add a message to the control software log."""
        return self.__execute_request(_text_request('{"cmd":"log.add","text":', text))

    @_checked
    def program_analysis(self, mode: str) -> bool:
        """Start the analysis of the NC program."""
        return self.__execute_request(_text_request('{"cmd":"program.analysis","mode":', mode))

    def program_analysis_abort(self) -> bool:
        """Abort the analysis of the NC program."""
        return self.__execute_request('{"cmd":"program.analysis.abort"}')

    @_checked
    def program_gcode_add_text(self, text: str) -> bool:
        """Add a line of text (block) to the NC program."""
        return self.__execute_request(_text_request('{"cmd":"program.gcode.add.text","text":', text))

    def program_gcode_clear(self) -> bool:
        """Clear the content of the NC program."""
        return self.__execute_request('{"cmd":"program.gcode.clear"}')

    @_checked
    def program_gcode_set_text(self, text: str) -> bool:
        """Set the content of the NC program."""
        return self.__execute_request(_text_request('{"cmd":"program.gcode.set.text","text":', text))

    def program_load(self, file_name) -> bool:
        """Load an NC program from the specified file."""
        return self.__execute_request('{"cmd":"program.load","name":' + json.dumps(file_name) + "}")

    def program_new(self) -> bool:
        """Create a new NC program."""
        return self.__execute_request('{"cmd":"program.new"}')

    def program_save(self) -> bool:
        """Save the NC program."""
        return self.__execute_request('{"cmd":"program.save"}')

    @_checked
    @_false_on_error
    def program_save_as(self, file_name: str) -> bool:
        """Save the NC program to the specified file."""
        return self.__execute_request(_text_request('{"cmd":"program.save.as","file.name":', file_name))

    def reset_alarms(self) -> bool:
        """Reset the current alarms in the numerical control."""
        return self.__execute_request('{"cmd":"reset.alarms"}')

    def reset_alarms_history(self) -> bool:
        """Reset the alarm history in the numerical control."""
        return self.__execute_request('{"cmd":"reset.alarms.history"}')

    def reset_warnings(self) -> bool:
        """Reset the current warnings in the numerical control."""
        return self.__execute_request('{"cmd":"reset.warnings"}')

    def reset_warnings_history(self) -> bool:
        """Reset the warning history in the numerical control."""
        return self.__execute_request('{"cmd":"reset.warnings.history"}')

    @_checked
    def show_ui_dialog(self, uid_id: int = 0) -> bool:
        """Show UI dialog by user interface dialog ID."""
        if uid_id < UID_ID_FIRST or uid_id > UID_ID_LAST:
            return False
        return self.__execute_request(json.dumps({"cmd": "show.ui.dialog", "uid_id": uid_id}))

    def simulator_continue(self) -> bool:
        """Resume the NC program simulation from the pause state."""
        return self.__execute_request('{"cmd":"simulator.continue"}')

    def simulator_pause(self) -> bool:
        """Pause the NC program simulation."""
        return self.__execute_request('{"cmd":"simulator.pause"}')

    @_checked
    def simulator_place_and_pause_to_line(self, line: int):
        """Place and pause the NC program simulation to specified line."""
        return self.__execute_request(json.dumps({"cmd": "simulator.place.and.pause.to.line", "line": line}))

    def simulator_start(self) -> bool:
        """Start the NC program simulation."""
        return self.__execute_request('{"cmd":"simulator.start"}')

    def simulator_step_backward(self) -> bool:
        """Step the NC program simulation backward."""
        return self.__execute_request('{"cmd":"simulator.step.backward"}')

    def simulator_step_forward(self) -> bool:
        """Step the NC program simulation forward."""
        return self.__execute_request('{"cmd":"simulator.step.forward"}')

    def simulator_stop(self) -> bool:
        """Stop the NC program simulation."""
        return self.__execute_request('{"cmd":"simulator.stop"}')

    # -- settings, machining, operator request, program, points, laser, localization and system queries ---------------

    def get_machine_settings(self) -> APIMachineSettings:
        """Return machine settings."""
        return _query(self, APIMachineSettings, '{"get":"machine.settings"}', _MACHINE_SETTINGS)

    def get_machining_info(self) -> APIMachiningInfo:
        """Return machining information."""
        return _query(self, APIMachiningInfo, '{"get":"machining.info"}', _MACHINING_INFO)

    def get_localization_info(self) -> APILocalizationInfo:
        """Return localization information."""
        return _query(self, APILocalizationInfo, '{"get":"localization.info"}', _LOCALIZATION_REPLY)

    def get_operator_request(self) -> APIOperatorRequest:
        """Return pending operator request information."""
        return _query(self, APIOperatorRequest, '{"get":"operator.request"}', _OPERATOR_REQUEST)

    def get_program_info(self) -> APIProgramInfo:
        """Return loaded program information."""
        # A long program's text takes the server a while: its first chunk may come after up to 50 seconds.
        return _query(self, APIProgramInfo, '{"get":"program.info"}', _PROGRAM_INFO, first_timeout=50)

    def get_programmed_points(self) -> APIProgrammedPoints:
        """Return programmed points information."""
        return _query(self, APIProgrammedPoints, '{"get":"programmed.points"}', _PROGRAMMED_POINTS)

    def get_scanning_laser_info(self) -> APIScanningLaserInfo:
        """Return scanning laser information."""
        return _query(self, APIScanningLaserInfo, '{"get":"scanning.laser.info"}', _SCANNING_LASER_INFO)

    def get_system_info(self) -> APISystemInfo:
        """Return system information."""
        return _query(self, APISystemInfo, '{"get":"system.info"}', _SYSTEM_INFO)

    @_checked
    def get_toolpath_data(self, mode: int = 0) -> APIToolpathData:
        """Get the tool-path data in normal (Base64 text) or raw mode, as bytes."""
        try:
            record = APIToolpathData()
            if not self.is_connected:
                return record
            if mode == 0:
                reply = self.__send_command('{"get":"toolpath.data"}')
                if not reply:
                    return record
                _fill(record, json.loads(reply), _TOOLPATH_DATA)
            elif mode == 1:
                payload = self.__send_command_raw('{"get":"toolpath.data","mode":1}')
                if payload is None:
                    return record
                record.data = payload
            else:
                return record
            record.has_data = True
            return record
        except Exception as error:
            _log.debug("APIToolpathData: no data: %r", error)
            return APIToolpathData()

    # -- setters: CNC parameters, operator response, positions from the scanning laser --------------------------------

    @_checked
    @_false_on_error
    def set_cnc_parameters(self, address: int, values: list = None, descriptions: list = None) -> bool:
        """Set CNC parameters with validation for values and descriptions.

        Returns True if the parameters are valid and processed, False otherwise. values must hold at least one element
        if given, descriptions likewise; when both are given they must have the same number of elements.
        """
        if not self.is_connected:
            return False
        if values is None and descriptions is None:
            return False
        if values is not None:
            if not values:
                return False
            for value in values:
                # A bool or a non-finite float has no JSON number text: refused, not sent.
                if isinstance(value, bool) or not isinstance(value, (int, float)):
                    return False
                if isinstance(value, float) and not math.isfinite(value):
                    return False
        if descriptions is not None:
            if not descriptions or not all(isinstance(d, str) for d in descriptions):
                return False
        if values is not None and descriptions is not None and len(values) != len(descriptions):
            return False
        text = '{"set":"cnc.parameters","address":' + str(address) + ","
        if values is not None:
            text += '"values":[' + ",".join(_json_value_text(v) for v in values) + "]"
        if values is not None and descriptions is not None:
            text += ","
        if descriptions is not None:
            text += '"descriptions":[' + ",".join(json.dumps(str(d), ensure_ascii=False)
                                                  for d in descriptions) + "]"
        text += "}"
        return self.__execute_request(text)

    @_false_on_error
    def set_operator_response(self, response: APIOperatorResponse = None) -> bool:
        """Set operator response."""
        if not self.is_connected:
            return False
        if not isinstance(response, APIOperatorResponse):
            return False
        if not isinstance(response.id, str):
            return False
        if not isinstance(response.type, int) or isinstance(response.type, bool):
            return False
        if response.type not in (ORPT_CONTINUE, ORPT_STOP):
            return False
        elements = response.data_elements
        if not isinstance(elements, int) or isinstance(elements, bool) or elements < 0 or elements > 10:
            return False
        data = {"elements": elements}
        for n in range(1, elements + 1):
            value = getattr(response, f"data_d{n:02d}")
            # Finite numbers go out as numbers, ints too (an answer copied from the request may hold 4);
            # anything else is null.
            if isinstance(value, float) and math.isfinite(value):
                data[f"d{n:02d}"] = float(value)
            elif isinstance(value, int) and not isinstance(value, bool):
                data[f"d{n:02d}"] = int(value)
            else:
                data[f"d{n:02d}"] = None
        return self.__execute_request(self.create_compact_json_request(
            {"set": "operator.response", "id": response.id, "type": response.type, "data": data}))

    @_checked
    def set_program_position_x_with_laser_reference(self, value: float = 0.0) -> bool:
        """Set X-axis program position value using MCS.X position returned by scanning laser info."""
        return _set_position_with_laser(self, self.set_program_position_x, "laser_mcs_x_position", value)

    @_checked
    def set_program_position_y_with_laser_reference(self, value: float = 0.0) -> bool:
        """Set Y-axis program position value using MCS.Y position returned by scanning laser info."""
        return _set_position_with_laser(self, self.set_program_position_y, "laser_mcs_y_position", value)

    @_checked
    def set_program_position_z_with_laser_reference(self, value: float = 0.0, sample_count: int = 3) -> bool:
        """Set Z-axis program position value using MCS.Z position returned by scanning laser info."""
        return _set_position_with_laser(self, self.set_program_position_z, "laser_mcs_z_position", value,
                                        sample_count, negate=True)

    # -- tools library ------------------------------------------------------------------------------------------------

    @_false_on_error
    def tools_lib_add(self, info: APIToolsLibInfoForSet = None) -> bool:
        """Add a tool to the NC tools library."""
        return _tool_write(self, {"cmd": "tools.lib.add"}, info, False)

    @_false_on_error
    def tools_lib_insert(self, info: APIToolsLibInfoForSet = None) -> bool:
        """Insert a tool into the NC tools library at the position of its tool_index."""
        return _tool_write(self, {"cmd": "tools.lib.insert"}, info, True)

    @_checked
    @_false_on_error
    def tools_lib_delete(self, index: int = None) -> bool:
        """Delete the tool at the given position of the NC tools library."""
        if index is None:
            return False
        return self.__execute_request('{"cmd":"tools.lib.delete","index":' + str(index) + "}")

    def tools_lib_clear(self) -> bool:
        """Remove every tool of the NC tools library."""
        return self.__execute_request('{"cmd":"tools.lib.clear"}')

    def get_tools_lib_count(self) -> APIToolsLibCount:
        """Return tool library count."""
        return _query(self, APIToolsLibCount, '{"get":"tools.lib.count"}', _TOOLS_LIB_COUNT)

    @_checked
    def get_tools_lib_info(self, index: int = None) -> APIToolsLibInfo:
        """Return tool library information for the specified index."""
        if index is None:
            return APIToolsLibInfo()

        def fill(record, reply):
            record.data.__dict__.update(_copy_values(reply["res"], _TOOL_ENTRY))

        return _query(self, APIToolsLibInfo, '{"get":"tools.lib.info","index":' + str(index) + "}", fill)

    def get_tools_lib_infos(self) -> APIToolsLibInfos:
        """Return all tool library information entries."""
        return _query(self, APIToolsLibInfos, '{"get":"tools.lib.infos"}', _TOOLS_LIB_INFOS)

    @_checked
    def get_tools_lib_tool_index_from_id(self, tool_id: int = None) -> APIToolsLibToolIndexFromId:
        """Return tool library index for the specified tool id."""
        if tool_id is None:
            return APIToolsLibToolIndexFromId()
        return _query(self, APIToolsLibToolIndexFromId,
                      '{"get":"tools.lib.tool.index.from.id","id":' + str(tool_id) + "}", _TOOLS_LIB_INDEX)

    @_false_on_error
    def set_tools_lib_info(self, info: APIToolsLibInfoForSet = None) -> bool:
        """Set info of a tool into the NC tools library."""
        if not self.is_connected:
            return False
        return _tool_write(self, {"set": "tools.lib.info"}, info, True)

    # -- simulator and work coordinates -------------------------------------------------------------------------------

    @_checked
    @_false_on_error
    def set_simulator_current_time_ms(self, value: int) -> bool:
        """Set simulator current time as ms."""
        if not self.is_connected:
            return False
        return self.__execute_request(json.dumps({"set": "simulator.current.time.ms", "value": value}))

    @_checked
    @_false_on_error
    def set_simulator_speed_track(self, value: int) -> bool:
        """Set simulator speed track in interval."""
        if not self.is_connected:
            return False
        return self.__execute_request(json.dumps({"set": "simulator.speed.track", "value": value}))

    @_checked
    @_false_on_error
    def set_wcs_info(self, wcs: int, offset: list, activate: bool = False) -> bool:
        """Set desired WCS offsets.

        wcs selects the work coordinate system, from 1 to 9; with activate True it becomes the working one. offset is
        a list of six elements, the offsets of X, Y, Z, A, B, C; None leaves an axis's offset as it is.
        """
        if not self.is_connected:
            return False
        if wcs < 1 or wcs > 9:
            return False
        if len(offset) != 6:
            return False
        request = {"set": "wcs.info", "wcs": wcs}
        if activate:
            request["activate"] = True
        data = request["data"] = {}
        for axis, value in zip("xyzabc", offset):
            if value is None:
                continue
            if not (isinstance(value, float) or type(value) is int):
                return False
            # An offset that is not finite would move the machine's origin to nowhere: refused unsent.
            if not math.isfinite(value):
                return False
            data[axis] = float(value)
        if not activate and not data:
            return False
        return self.__execute_request(self.create_compact_json_request(request))

    # -- work orders --------------------------------------------------------------------------------------------------

    @_checked
    @_false_on_error
    def work_order_add(self, order_code: str, data: APIWorkOrderDataForAdd = None) -> bool:
        """Add a work order with the given code and data."""
        if not self.is_connected:
            return False
        request = _work_order_request({"cmd": "work.order.add", "order.code": order_code}, data,
                                      APIWorkOrderDataForAdd, False)
        return request is not None and self.__execute_request(json.dumps(request))

    @_checked
    @_false_on_error
    def work_order_delete(self, order_code: str) -> bool:
        """Delete the work order with the given code."""
        return self.__execute_request('{"cmd":"work.order.delete","order.code":' + json.dumps(order_code) + "}")

    @_checked
    def set_work_order_data(self, order_code: str, data: APIWorkOrderDataForSet) -> bool:
        """Set work order data for the specified order code."""
        if not self.is_connected:
            return False
        request = _work_order_request({"set": "work.order.data", "order.code": order_code}, data,
                                      APIWorkOrderDataForSet, True)
        return request is not None and self.__execute_request(json.dumps(request))

    def get_work_order_code_list(self) -> APIWorkOrderCodeList:
        """Return work order code list."""

        def fill(record, reply):
            items = reply["res"]
            entries = [record.ListData() for _ in range(len(items))]
            for entry, item in zip(entries, items):
                entry.order_code, entry.order_state, entry.revision_number = item[0], item[1], item[2]
            record.data = entries

        if not self.is_connected:
            return APIWorkOrderCodeList()
        return _query(self, APIWorkOrderCodeList, '{"get":"work.order.code.list"}', fill)

    @_checked(order=("mode", "order_code"))
    def get_work_order_data(self, order_code: str, mode: int = 0) -> APIWorkOrderDataForGet:
        """Return work order data for the specified order code."""
        if not self.is_connected:
            return APIWorkOrderDataForGet()
        request = ('{"get":"work.order.data","order.code":"' + json.dumps(order_code)[1:-1] + '"'
                   + (',"mode":1' if mode == 1 else "") + "}")
        return _query(self, APIWorkOrderDataForGet, request, _WORK_ORDER_DATA)

    @_checked
    def get_work_order_file_list(self, path: str = "", file_filter: str = "") -> APIWorkOrderFileList:
        """Return work order file list."""
        if not self.is_connected:
            return APIWorkOrderFileList()
        request = '{"get":"work.order.file.list"'
        if path:
            request += ',"path":"' + json.dumps(path)[1:-1] + '"'
        if file_filter:
            request += ',"file.filter":"' + json.dumps(file_filter)[1:-1] + '"'
        return _query(self, APIWorkOrderFileList, request + "}", _WORK_ORDER_FILE_LIST)

    # -- virtual machine geometry and work information ----------------------------------------------------------------

    @_checked
    def get_vm_geometry_info(self, names: list):
        """Return virtual machine geometry information for the specified names."""
        try:
            count = len(names)
            if count == 0:
                return None
            result = [APIVMGeometryInfo() for _ in range(count)]
            request = '{"get":"vm.geometry.info", "name":['
            for index, name in enumerate(names):
                if not isinstance(name, str):
                    return None
                request += json.dumps(name) + ("," if index < count - 1 else "")
            reply = self.__send_command(request + "]}")
            if not reply:
                return result
            res = json.loads(reply)["res"]
            for index, record in enumerate(result):
                record.__dict__.update(_copy_values(res[index], _VM_GEOMETRY_INFO))
                record.has_data = record.name != ""
            return result
        except Exception as error:
            _log.debug("APIVMGeometryInfo: no data: %r", error)
            return None

    @_checked
    @_false_on_error
    def set_vm_geometry_info(self, values: list) -> bool:
        """Set virtual machine geometry information."""
        if not self.is_connected:
            return False
        if not values:
            return False
        objects = []
        for record in values:
            if not isinstance(record, APIVMGeometryInfo) or not isinstance(record.name, str):
                return False
            members = ['"name":' + json.dumps(record.name, ensure_ascii=False)]
            for attr, path, _, _ in _VM_GEOMETRY_INFO[1:]:
                # A value that is not finite makes _literal_value raise: the call gives False, nothing sent.
                members.append(f'"{path[0]}":' + _literal_value(getattr(record, attr)))
            objects.append("{" + ",".join(members) + "}")
        return self.__execute_request('{"set":"vm.geometry.info", "data":[' + ",".join(objects) + "]}")

    def get_work_info(self) -> APIWorkInfo:
        """Return work information."""
        if not self.is_connected:
            return APIWorkInfo()
        return _query(self, APIWorkInfo, '{"get":"work.info"}', _WORK_INFO)


class CncAPIInfoContext:
    """Service class for cnc api info context"""

    axes_info = APIAxesInfo()
    cnc_info = APICncInfo()
    compile_info = APICompileInfo()
    enabled_commands = APIEnabledCommands()

    def __init__(self, api):
        """Initialize CNC API info context service."""
        self.__api = api

    def update(self) -> bool:
        """Update cnc api info context."""
        if self.__api.is_connected:
            self.axes_info = self.__api.get_axes_info()
            self.cnc_info = self.__api.get_cnc_info()
            self.compile_info = self.__api.get_compile_info()
            self.enabled_commands = self.__api.get_enabled_commands()
            return True
        self.axes_info = APIAxesInfo()
        self.cnc_info = APICncInfo()
        self.compile_info = APICompileInfo()
        self.enabled_commands = APIEnabledCommands()
        return False
