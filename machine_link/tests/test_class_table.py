"""The whole module against its class table: module attributes in binding order, the record classes with their bases,
docstrings, nested classes and class-level fields, and every method of MachineLink and CncAPIInfoContext with its
parameters, defaults and annotation texts."""

import inspect

import machine_link as ml
import pytest

RECORDS = [
    ("APIAlarmsWarningsList", "API data structure for alarms and warnings list."),
    ("APIAnalogInputs", "API data structure for analog inputs."),
    ("APIAnalogOutputs", "API data structure for analog outputs."),
    ("APIAxesInfo", "API data structure for axes info."),
    ("APICncInfo", "API data structure for cnc info."),
    ("APICncParameters", "API data structure for cnc parameters."),
    ("APICompileInfo", "API data structure for compile info."),
    ("APICoordinateSystemsInfo", "API coordinate systems info."),
    ("APIDigitalInputs", "API data structure for digital inputs."),
    ("APIDigitalOutputs", "API data structure for digital outputs."),
    ("APIEnabledCommands", "API data structure for enabled commands."),
    ("APILocalizationInfo", "API data structure for localization info."),
    ("APIMachineSettings", "API data structure with machine settings."),
    ("APIMachiningInfoUsedTool", "API data structure with used tool info."),
    ("APIMachiningInfo", "API data structure for machining info."),
    ("APIOperatorRequest", "API data structure for operator request."),
    ("APIOperatorResponse", "API data structure for operator response."),
    ("APIProgramInfo", "API data structure for program info."),
    ("APIProgrammedPoints", "API data structure for programmed points."),
    ("APIScanningLaserInfo", "API data structure for scanning laser info."),
    ("APISystemInfo", "API data structure for system info."),
    ("APIToolpathData", "API data structure for toolpath data."),
    ("APIToolsLibCount", "API data structure for tools library count."),
    ("APIToolsLibInfoForGet", "API data structure for tools lib info for get."),
    ("APIToolsLibInfoForSet", "API data structure for tools lib info for set."),
    ("APIToolsLibInfo", "API data structure for tools library infos."),
    ("APIToolsLibInfos", "API data structure for tools library infos."),
    ("APIToolsLibToolIndexFromId", "API data structure for tools library tool index from Id."),
    ("APIVMGeometryInfo", "API data structure for virtual machine geometry info."),
    ("APIWorkInfo", "API data structure for work info."),
    ("APIWorkOrderCodeListData", "API data structure for work order code list data."),
    ("APIWorkOrderCodeList", "API data structure for work order code list."),
    ("APIWorkOrderDataForAdd", "API data structure of work order data for add."),
    ("APIWorkOrderDataForGet", "API data structure for work order data for get."),
    ("APIWorkOrderDataForSet", "API data structure of work order data for set."),
    ("APIWorkOrderFileList", "API data structure for work order file list."),
]

NESTED = {
    "APIAlarmsWarningsList": {"AlarmWarningData": "Data structure for alarm & warning list data."},
    "APILocalizationInfo": {"LocalizationData": None},
    "APIWorkOrderCodeList": {"ListData": "Data structure for work order code list data."},
    "APIWorkOrderDataForAdd": {"FileData": "Data structure for work order data file list data."},
    "APIWorkOrderDataForGet": {"FileData": "Data structure for work order data file list data.",
                               "LogItemData": "Data structure for work order data log items data."},
    "APIWorkOrderDataForSet": {"FileData": "Data structure for work order data file list data."},
    "APIWorkOrderFileList": {"FileData": "Data structure for work order data file list data."},
}

CLASS_ANNOTATIONS = {
    "APIWorkOrderCodeList": {"has_data": "bool", "data": "List[ListData]"},
    "APIWorkOrderFileList": {"has_data": "bool", "files": "List[FileData]"},
    "APIWorkOrderDataForAdd": {"order_locked": "bool", "order_priority": "int", "job_order_code": "str",
                               "customer_code": "str", "item_code": "str", "material_code": "str", "order_notes": "str",
                               "use_deadline_datetime": "bool", "deadline_datetime": "datetime"},
    "APIWorkOrderDataForSet": {"order_state": "int", "order_locked": "bool", "order_priority": "int",
                               "job_order_code": "str", "customer_code": "str", "item_code": "str",
                               "material_code": "str", "order_notes": "str", "use_deadline_datetime": "bool",
                               "deadline_datetime": "datetime"},
    "APIWorkOrderDataForGet": {"has_data": "bool", "revision_number": "int", "order_state": "int",
                               "order_locked": "bool", "order_code": "str", "order_priority": "int",
                               "job_order_code": "str", "customer_code": "str", "item_code": "str",
                               "material_code": "str", "order_notes": "str", "files": "List[FileData]",
                               "use_deadline_datetime": "bool", "creation_datetime": "datetime",
                               "deadline_datetime": "datetime", "reception_datetime": "datetime",
                               "acceptance_datetime": "datetime", "begin_datetime": "datetime",
                               "end_datetime": "datetime", "archived_datetime": "datetime", "time_for_setup": "int",
                               "time_for_idle": "int", "time_for_work": "int", "time_total": "int",
                               "operator_notes": "str", "log_items": "List[LogItemData]"},
}

B = "-> 'bool'"
# Every method of MachineLink: its signature as the runtime prints it, annotations as texts.
METHODS = {
    "__init__": "(self)",
    "connect": "(self, host: 'str', port: 'int', use_ssl: 'bool' = False, timeout: 'float' = 5.0) " + B,
    "connect_direct": "(self) " + B,
    "close": "(self) " + B,
    "cnc_connection_close": "(self) " + B,
    "connection_clone": "(self) -> 'MachineLink'",
    "cnc_change_function_state_mode": "(self, name: 'int', mode: 'int') " + B,
    "cnc_connection_open": "(self, use_ui: 'bool' = False, use_fast_mode: 'bool' = False, "
                           "skip_firmware_check: 'bool' = False, overwrite_cnc_settings: 'bool' = False) " + B,
    **{name: "(self) " + B for name in ("cnc_continue", "cnc_pause", "cnc_start", "cnc_stop")},
    "cnc_homing": "(self, axes_mask: 'int') " + B,
    "cnc_jog_command": "(self, command: 'int') " + B,
    "cnc_mdi_command": "(self, command: 'str') " + B,
    **{name: "(self, line: 'int') " + B for name in ("cnc_resume", "cnc_resume_from_line", "cnc_start_from_line")},
    **{name: "(self, point: 'int') " + B for name in ("cnc_resume_from_point", "cnc_start_from_point")},
    **{name: "(self, text: 'str') " + B for name in ("log_add", "program_gcode_add_text", "program_gcode_set_text")},
    "program_analysis": "(self, mode: 'str') " + B,
    **{name: "(self) " + B for name in (
        "program_analysis_abort", "program_gcode_clear", "program_new", "program_save", "reset_alarms",
        "reset_alarms_history", "reset_warnings", "reset_warnings_history", "simulator_continue", "simulator_pause",
        "simulator_start", "simulator_step_backward", "simulator_step_forward", "simulator_stop")},
    "program_load": "(self, file_name) " + B,
    "program_save_as": "(self, file_name: 'str') " + B,
    "show_ui_dialog": "(self, uid_id: 'int' = 0) " + B,
    "simulator_place_and_pause_to_line": "(self, line: 'int')",
    "tools_lib_add": "(self, info: 'APIToolsLibInfoForSet' = None) " + B,
    "tools_lib_insert": "(self, info: 'APIToolsLibInfoForSet' = None) " + B,
    "tools_lib_clear": "(self) " + B,
    "tools_lib_delete": "(self, index: 'int' = None) " + B,
    "work_order_add": "(self, order_code: 'str', data: 'APIWorkOrderDataForAdd' = None) " + B,
    "work_order_delete": "(self, order_code: 'str') " + B,
    **{f"get_{name}": f"(self) -> '{record}'" for name, record in (
        ("analog_inputs", "APIAnalogInputs"), ("analog_outputs", "APIAnalogOutputs"), ("axes_info", "APIAxesInfo"),
        ("compile_info", "APICompileInfo"), ("coordinate_systems_info", "APICoordinateSystemsInfo"),
        ("digital_inputs", "APIDigitalInputs"), ("digital_outputs", "APIDigitalOutputs"), ("cnc_info", "APICncInfo"),
        ("enabled_commands", "APIEnabledCommands"), ("machine_settings", "APIMachineSettings"),
        ("machining_info", "APIMachiningInfo"), ("localization_info", "APILocalizationInfo"),
        ("operator_request", "APIOperatorRequest"), ("program_info", "APIProgramInfo"),
        ("programmed_points", "APIProgrammedPoints"), ("scanning_laser_info", "APIScanningLaserInfo"),
        ("system_info", "APISystemInfo"), ("tools_lib_count", "APIToolsLibCount"),
        ("tools_lib_infos", "APIToolsLibInfos"), ("alarms_current_list", "APIAlarmsWarningsList"),
        ("alarms_history_list", "APIAlarmsWarningsList"), ("warnings_current_list", "APIAlarmsWarningsList"),
        ("warnings_history_list", "APIAlarmsWarningsList"), ("work_info", "APIWorkInfo"),
        ("work_order_code_list", "APIWorkOrderCodeList"))},
    "get_cnc_parameters": "(self, address: 'int', elements: 'int') -> 'APICncParameters'",
    "get_toolpath_data": "(self, mode: 'int' = 0) -> 'APIToolpathData'",
    "get_tools_lib_info": "(self, index: 'int' = None) -> 'APIToolsLibInfo'",
    "get_tools_lib_tool_index_from_id": "(self, tool_id: 'int' = None) -> 'APIToolsLibToolIndexFromId'",
    "get_vm_geometry_info": "(self, names: 'list')",
    "get_work_order_data": "(self, order_code: 'str', mode: 'int' = 0) -> 'APIWorkOrderDataForGet'",
    "get_work_order_file_list": "(self, path: 'str' = '', file_filter: 'str' = '') -> 'APIWorkOrderFileList'",
    "set_cnc_parameters": "(self, address: 'int', values: 'list' = None, descriptions: 'list' = None) " + B,
    "set_localization": "(self, units_mode: 'int | None' = None, locale_name: 'str | None' = None) " + B,
    "set_operator_response": "(self, response: 'APIOperatorResponse' = None) " + B,
    **{f"set_override_{name}": "(self, value: 'int') " + B for name in (
        "fast", "feed", "feed_custom_1", "feed_custom_2", "jog", "plasma_power", "plasma_voltage", "spindle")},
    **{f"set_program_position_{axis}": "(self, value: 'float') " + B for axis in "abcxyz"},
    "set_program_position_x_with_laser_reference": "(self, value: 'float' = 0.0) " + B,
    "set_program_position_y_with_laser_reference": "(self, value: 'float' = 0.0) " + B,
    "set_program_position_z_with_laser_reference": "(self, value: 'float' = 0.0, sample_count: 'int' = 3) " + B,
    "set_simulator_current_time_ms": "(self, value: 'int') " + B,
    "set_simulator_speed_track": "(self, value: 'int') " + B,
    "set_tools_lib_info": "(self, info: 'APIToolsLibInfoForSet' = None) " + B,
    "set_wcs_info": "(self, wcs: 'int', offset: 'list', activate: 'bool' = False) " + B,
    "set_vm_geometry_info": "(self, values: 'list') " + B,
    "set_work_order_data": "(self, order_code: 'str', data: 'APIWorkOrderDataForSet') " + B,
    "_MachineLink__evaluate_response": "(response: 'str') " + B,
    "_MachineLink__execute_request": "(self, request: 'str') " + B,
    "_MachineLink__send_command": "(self, request, first_timeout=5.0, chunk_timeout=2.0) -> 'str'",
    "_MachineLink__send_command_raw": "(self, request, first_timeout=5.0, chunk_timeout=2.0) -> 'bytearray | None'",
    "create_compact_json_request": "(data: 'dict') -> 'str'",
    "datetime_to_filetime": "(dt: 'datetime') -> 'int'",
    "_MachineLink__d": "(filetime: 'int') -> 'datetime'",
    "_MachineLink__b": "(value) " + B,
    "_MachineLink__i": "(value) -> 'int'",
    "_MachineLink__s": "(value) -> 'str'",
}
STATIC = {"_MachineLink__evaluate_response", "create_compact_json_request", "datetime_to_filetime", "_MachineLink__d",
          "_MachineLink__b", "_MachineLink__i", "_MachineLink__s"}


def test_module_attributes_in_binding_order():
    public = [name for name in vars(ml) if not name.startswith("_")]
    assert public[:13] == ["ssl", "math", "json", "time", "base64", "socket", "Any", "List", "median", "datetime",
                           "timedelta", "import_module", "cnc_direct_access_available"]
    classes = [name for name in public if isinstance(getattr(ml, name), type) and name not in ("Any", "datetime",
                                                                                             "timedelta")]
    assert classes == ["APIComparableMixin", *(name for name, _ in RECORDS), "MachineLink", "CncAPIInfoContext"]
    constants = public[13:public.index("APIComparableMixin")]
    assert constants[:2] == ["UM_METRIC", "UM_IMPERIAL"] and constants[-1] == "SPMEM_WORK_COORDINATES"
    assert constants.index("FS_ALLOWED_COMBO") < constants.index("UID_ID_ABOUT") < constants.index("UID_ID_LAST")
    assert all(type(getattr(ml, name)) is int for name in constants
               if name != "FS_ALLOWED_COMBO" and not name.startswith("ANALYSIS_"))
    assert public[public.index("APIComparableMixin") + 1] == "APIAlarmsWarningsList"
    assert [name for name in public if callable(getattr(ml, name)) and not isinstance(getattr(ml, name), type)][-1:] == [
        "import_module"]
    assert callable(ml._deep_compare) and ml._deep_compare.__annotations__ == {"a": "Any", "b": "Any",
                                                                             "return": "bool"}


def test_mixin():
    mixin = ml.APIComparableMixin
    assert mixin.__bases__ == (object,) and len(mixin.__doc__.splitlines()) == 7
    assert str(inspect.signature(mixin.is_equal)) == "(self, other: 'Any') -> 'bool'"
    assert str(inspect.signature(mixin.are_equal)) == "(a: 'Any', b: 'Any') -> 'bool'"
    assert isinstance(mixin.__dict__["are_equal"], staticmethod)


@pytest.mark.parametrize("name, doc", RECORDS, ids=[r[0] for r in RECORDS])
def test_record_class(name, doc):
    cls = getattr(ml, name)
    assert cls.__bases__ == (ml.APIComparableMixin,) and type(cls) is type
    assert cls.__doc__ == doc
    nested = {key: value for key, value in vars(cls).items() if isinstance(value, type)}
    assert list(nested) == list(NESTED.get(name, {}))
    for inner, inner_doc in NESTED.get(name, {}).items():
        assert nested[inner].__bases__ == (object,)
        if inner_doc:
            assert nested[inner].__doc__ == inner_doc
    assert vars(cls).get("__annotations__", {}) == CLASS_ANNOTATIONS.get(name, {})
    methods = {key for key, value in vars(cls).items() if inspect.isfunction(value)}
    assert methods <= {"__init__", "copy_data_from_request"}
    if name in ("APIWorkInfo", "APIWorkOrderCodeListData", "APIWorkOrderCodeList"):
        assert "__init__" not in methods
    cls()  # built without arguments


def test_class_level_fields_of_the_work_records():
    assert [(k, v) for k, v in vars(ml.APIWorkInfo).items() if not k.startswith("__")] == [
        ("has_data", False), ("work_mode", 0), ("active_work_order_code", ""), ("active_work_order_file_index", -1),
        ("file_name", ""), ("planned_time", "00:00:00"), ("worked_time", "00:00:00")]
    fields = [k for k in vars(ml.APIWorkOrderDataForAdd) if not k.startswith("__") and k != "FileData"]
    assert fields[-1] == "files" and ml.APIWorkOrderDataForAdd.files is None
    assert ml.APIWorkOrderDataForGet.FileData.__annotations__ == {
        "file_name": "str", "file_state": "int", "pieces_per_file": "int", "requested_pieces": "int",
        "produced_pieces": "int", "discarded_pieces": "int"}
    assert ml.APIWorkOrderDataForGet.LogItemData.log_datetime == ml.datetime.min
    assert ml.APIWorkOrderFileList.FileData.__annotations__["creation_datetime"] == "datetime"
    response = ml.APIOperatorResponse.copy_data_from_request
    assert str(inspect.signature(response)) == "(self, request: 'APIOperatorRequest' = None) -> 'bool'"


def test_machine_link_methods():
    cls = ml.MachineLink
    members = {k for k, v in vars(cls).items() if inspect.isfunction(v) or isinstance(v, staticmethod)}
    assert members == set(METHODS)
    for name, signature in METHODS.items():
        member = getattr(cls, name)
        assert str(inspect.signature(member)) == signature, name
        assert isinstance(vars(cls)[name], staticmethod) is (name in STATIC), name
    assert cls.__bases__ == (object,)
    assert inspect.getdoc(cls).splitlines()[1:] == [
        "An instance of this class reaches a single API Server.",
        "If you have several CNC to reach you need to instance this class for each server."]
    assert cls.get_cnc_info.__doc__ == "Return CNC information." and cls.cnc_stop.__doc__.startswith("Stop the")


def test_info_context_class():
    cls = ml.CncAPIInfoContext
    assert cls.__doc__ == "Service class for cnc api info context" and cls.__bases__ == (object,)
    assert [(k, type(v)) for k, v in vars(cls).items() if not k.startswith("__") and not callable(v)] == [
        ("axes_info", ml.APIAxesInfo), ("cnc_info", ml.APICncInfo), ("compile_info", ml.APICompileInfo),
        ("enabled_commands", ml.APIEnabledCommands)]
    assert str(inspect.signature(cls.__init__)) == "(self, api)"
    assert str(inspect.signature(cls.update)) == "(self) -> 'bool'"
    assert cls.update.__doc__ == "Update cnc api info context."
