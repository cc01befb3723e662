// The current layout of the "program_settings" element, version 13: every group and attribute in the order in which
// they are written, and the runs of it that older versions hold alike. Attribute names are file keys and keep their
// historical spelling ("arc_radius_tollerance", "enable_overwrite_cnc_board_settings_at_connnection", "_offeset").

#include "vxProgramSettingsLayout.h"

namespace ProgramSettingsLayout {

namespace {

using S = TProgramSettings;

// Ties a settings field, given as a member pointer at compile time, to its attribute name. A
// misspelt field does not compile, but a changed name does: it becomes another file key, and
// values saved under the old one no longer match it.
#define K(field, name) Key<&S::field>(name)
// For fields that hold a password: the FTP server's and the IP camera's. By the scheme described
// in vxProgramSettingsSecrets.h the attribute name is also the associated data of the cipher, so a
// protected value copied to a renamed key would not decipher.
#define P(field, name) SecretKey<&S::field>(name)

// Adds the sections in file order. An edit to a list spelled out here touches this version only,
// while an edit to one of the key functions further down touches each layout that calls it.
TLayout Build() {
  TLayout layout;
  // Enumerations are stored as numbers, so 2 in check_changed_file_action means ccfaLoadIfReady. A
  // new member may only go at the end of its enumeration, with EnumMemberCount raised to match, or
  // numbers in existing files change their meaning.
  layout.push_back(Group({"general"}, {
                                          K(UnitsMode, "units_mode"),
                                          K(GantryAxesVisible, "gantry_axes_visible"),
                                          K(AutoUpdateCheck, "auto_update_check"),
                                          K(EnableAutoConnection, "enable_auto_connection"),
                                          K(EnableOverwriteCNCBoardSettingsAtConnection,
                                            "enable_overwrite_cnc_board_settings_at_connnection"),
                                          K(EnableDefaultGCodeFilesFolder, "enable_default_gcode_files_folder"),
                                          K(DefaultGCodeFilesFolder, "default_gcode_files_folder"),
                                          K(EnableCheckChangedFile, "enable_check_changed_file"),
                                          K(CheckChangedFileAction, "check_changed_file_action"),
                                          K(PageAtControlSoftwareOpening, "page_at_control_software_opening"),
                                          K(FileListSortMode, "file_list_sort_mode"),
                                      }));
  // jog_space_stop_mode is 0 to go on to the full distance and 1 to stop on release. The dynamic
  // offsets have a switch for each of X, Y and Z but share one step, and the permitted axes are
  // one combined value.
  layout.push_back(Group({"controls"}, {
                                           K(StartButtonVisible, "start_button_visible"),
                                           K(StopButtonVisible, "stop_button_visible"),
                                           K(PauseButtonVisible, "pause_button_visible"),
                                           K(ContinueButtonVisible, "continue_button_visible"),
                                           K(ResumeButtonVisible, "resume_button_visible"),
                                           K(StartFromLineButtonVisible, "start_from_line_button_visible"),
                                           K(ResumeFromLineButtonVisible, "resume_from_line_button_visible"),
                                           K(EnableJogWithKeyboard, "enable_jog_with_keyboard"),
                                           K(JogSpaceStopMode, "jog_space_stop_mode"),
                                           K(AutoDisableJogSpaceMode, "auto_disable_jog_space_mode"),
                                           K(JogPulseDistance, "jog_pulse_distance"),
                                           K(EnableDynamicOffsetX, "enable_dynamic_offset_x"),
                                           K(EnableDynamicOffsetY, "enable_dynamic_offset_y"),
                                           K(EnableDynamicOffsetZ, "enable_dynamic_offset_z"),
                                           K(DynamicOffsetsStep, "dynamic_offsets_step"),
                                           K(GoToPositionPermittedAxesMask, "go_to_position_permitted_axes_mask"),
                                       }));
  // user_macro_path is searched only when user_macro_path_mode is 2 (umpm_UserDefined). It is a
  // key of its own, so the folder need not be cleared when another mode is chosen. tool_path_mode
  // runs from 0 to 4 and cutter_compensation_option from 0 to 2.
  layout.push_back(Group(
      {"compiler"}, {
                        K(ToolPathMode, "tool_path_mode"),
                        K(ModalMacroMotionType, "modal_macro_motion_type"),
                        K(CutterCompensationOption, "cutter_compensation_option"),
                        K(CutterCompensationGougingThreshold, "cutter_compensation_gouging_threshold"),
                        K(ArcRadiusTolerance, "arc_radius_tollerance"),
                        K(InfiniteLoopThreshold, "infinite_loop_threshold"),
                        K(BlockDelete, "block_delete"),
                        K(G43Persistent, "g43_persistent"),
                        K(G52Independent, "g52_independent"),
                        K(G92Persistent, "g92_persistent"),
                        K(OriginOffsetPersistent, "origin_offset_persistent"),
                        K(EnableUserMCodesArguments, "enable_user_m_codes_arguments"),
                        K(DisableToolpathSimulationDataGeneration, "disable_toolpath_simulation_data_generation"),
                        K(DisableToolpathVisualizationDataGeneration, "disable_toolpath_visualization_data_generation"),
                        K(UserMacroPathMode, "user_macro_path_mode"),
                        K(UserMacroPath, "user_macro_path"),
                        K(MAPDAxisX, "mapd_axis_x"),
                        K(MAPDAxisY, "mapd_axis_y"),
                        K(MAPDAxisZ, "mapd_axis_z"),
                        K(MAPDAxisA, "mapd_axis_a"),
                        K(MAPDAxisB, "mapd_axis_b"),
                        K(MAPDAxisC, "mapd_axis_c"),
                        K(RestartDefaultMovementMode, "restart_default_movement_mode"),
                        K(RestartFirstMovementSpeed, "restart_first_movement_speed"),
                        K(RestartMaxDistance, "restart_max_distance"),
                        K(RestartForceToolMeasurement, "restart_force_tool_measurement"),
                    }));
  layout.push_back(Group({"work_orders"}, {
                                              K(WorkOrdersGCodeFilesFolder, "work_order_gcode_files_folder"),
                                          }));
  // Three servers share this element, so the attributes carry their server's prefix;
  // ftp_root_folder alone leaves out "server". The API and FTP security policies are numbers from
  // 0 (none) to 2 (TLS 1.3 only). The OPC UA server instead has separate switches, for signing and
  // for signing with encryption under each policy plus one for none, so several can be on
  // together.
  layout.push_back(
      Group({"service_servers"},
            {
                K(APIServerEnabled, "api_server_enabled"),
                K(APIServerListenPort, "api_server_listen_port"),
                K(APIServerCmdCommandsGroupEnabled, "api_server_cmd_commands_group_enabled"),
                K(APIServerSetCommandsGroupEnabled, "api_server_set_commands_group_enabled"),
                K(APIServerSecurityPolicy, "api_server_security_policy"),
                K(APIServerListenAddress, "api_server_listen_address"),
                K(FTPServerEnabled, "ftp_server_enabled"),
                K(FTPServerListenPort, "ftp_server_listen_port"),
                K(FTPServerUsername, "ftp_server_username"),
                P(FTPServerPassword, "ftp_server_password"),
                K(FTPServerRootFolder, "ftp_root_folder"),
                K(FTPServerSecurityPolicy, "ftp_server_security_policy"),
                K(OPCUAServerEnabled, "opcua_server_enabled"),
                K(OPCUAServerListenPort, "opcua_server_listen_port"),
                K(OPCUAServerSPNoneEnabled, "opcua_server_sp_none_enabled"),
                K(OPCUAServerSPBasic128Rsa15SignEnabled, "opcua_server_sp_basic128rsa15_sign_enabled"),
                K(OPCUAServerSPBasic128Rsa15SignEncryptEnabled, "opcua_server_sp_basic128rsa15_sign_encrypt_enabled"),
                K(OPCUAServerSPBasic256Sha256SignEnabled, "opcua_server_sp_basic256sha256_sign_enabled"),
                K(OPCUAServerSPBasic256Sha256SignEncryptEnabled, "opcua_server_sp_basic256sha256_sign_encrypt_enabled"),
                K(OPCUAServerSPAes128Sha256RsaOaepSignEnabled, "opcua_server_sp_aes128sha256rsaoaep_sign_enabled"),
                K(OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled,
                  "opcua_server_sp_aes128sha256rsaoaep_sign_encrypt_enabled"),
                K(OPCUAServerSPAes256Sha256RsaPssSignEnabled, "opcua_server_sp_aes256sha256rsapss_sign_enabled"),
                K(OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled,
                  "opcua_server_sp_aes256sha256rsapss_sign_encrypt_enabled"),
            }));
  // The field and its key differ: ResourceIP is stored as plain "ip", and only the group tells
  // which address it is.
  layout.push_back(Group({"connection"}, {
                                             K(ResourceIP, "ip"),
                                         }));
  layout.push_back(Group({"dro_view"}, DROViewKeys()));
  // A path of two names puts a group inside an outer element, so this is not the top-level general
  // group. The next three groups lie in the same gcode_view element. Note
  // toolpath_preview_resolution here against tool_path_mode in the compiler group: the two
  // spellings differ and both are file keys.
  layout.push_back(Group({"gcode_view", "general"}, {
                                                        K(GridSize, "grid_size"),
                                                        K(GridZPosition, "grid_z_position"),
                                                        K(InitialView, "initial_view"),
                                                        K(SceneAntiAliasing, "scene_anti_aliasing"),
                                                        K(SceneNuanceMode, "scene_nuance_mode"),
                                                        K(SceneShaderMode, "scene_shader_mode"),
                                                        K(ScanPointsColorMode, "scan_points_color_mode"),
                                                        K(ScanMeshColorMode, "scan_mesh_color_mode"),
                                                        K(HideTool, "hide_tool"),
                                                        K(PathLineSize, "path_line_size"),
                                                        K(ToolTipSize, "tool_tip_size"),
                                                        K(ToolPathPreviewResolution, "toolpath_preview_resolution"),
                                                        K(SetPointsForBlock, "set_points_for_block"),
                                                        K(PointsForBlock, "points_for_block"),
                                                    }));
  // Joins the shared tool colours and this version's own keys into one list, tool colours first.
  // The keys drop the ending Color of their fields, except scan_area_block_color, so a name cannot
  // be derived from its field by rule.
  layout.push_back(
      Group({"gcode_view", "colors"}, Join({ToolColorKeys(),
                                            {
                                                K(ModelColor, "model"),
                                                K(BackgroundFileName, "background_file_name"),
                                                K(BackgroundColor, "background"),
                                                K(BackgroundGradientLuminance, "background_gradient_luminance"),
                                                K(RapidMoveColor, "rapid_move"),
                                                K(GridColor, "grid"),
                                                K(ToolColor, "tool"),
                                                K(ToolTipColor, "tool_tip"),
                                                K(ScanAreaBlockColor, "scan_area_block_color"),
                                                K(ScanPointsColor, "scan_points"),
                                                K(ScanMeshColor, "scan_mesh"),
                                                K(AxisTextColor, "axis_text"),
                                                K(TCPAxesReferenceColor, "tcp_axes_reference"),
                                                K(UserMessageTextColor, "user_message_text"),
                                                K(FloatPanelsBorderColor, "float_panels_border"),
                                            }})));
  // The name of the M code colour is passed in because it is the one key of the shared run that is
  // not fixed. Eighteen shared keys and two icon colours make a group of twenty.
  layout.push_back(Group({"gcode_view", "editor"},
                         Join({EditorKeys("editor_mcode_color"),
                               {
                                   K(EditorActiveLineIconColor, "editor_active_line_icon_color"),
                                   K(EditorStartResumePointIconColor, "editor_start_resume_point_icon_color"),
                               }})));
  layout.push_back(Group({"gcode_view", "analysis_and_simulation"}, AnalysisAndSimulationKeys()));
  // Eight parts make one flat group of 10 + 13 + 6 + 16 + 24 + 1 + 8 + 40 = 118 keys. The parts
  // are not split by subject: homing_button_visible ends the first one and homing_button_type
  // opens MachineButtonKeys. Moving a part changes the order in which the attributes are written.
  layout.push_back(Group({"top_toolbar"}, Join({{
                                                    K(AccessLevelVisible, "access_level_visible"),
                                                    K(AccessLevelEnabled, "access_level_enabled"),
                                                    K(SafeMachineVisible, "safe_machine_visible"),
                                                    K(SafeMachineEnabled, "safe_machine_enabled"),
                                                    K(OpenFileVisible, "open_file_visible"),
                                                    K(WorkCoordinatesVisible, "work_coordinates_visible"),
                                                    K(ParametersLibraryVisible, "parameters_library_visible"),
                                                    K(ToolsLibraryVisible, "tools_library_visible"),
                                                    K(FeedListVisible, "feed_list_visible"),
                                                    K(HomingButtonVisible, "homing_button_visible"),
                                                },
                                                MachineButtonKeys(),
                                                {
                                                    K(JogModeVisible, "jog_mode_visible"),
                                                    K(JogModeEnabled, "jog_mode_enabled"),
                                                    K(ProbeStateVisible, "probe_state_visible"),
                                                    K(ATCManagementVisible, "atc_management_visible"),
                                                    K(ProbeScannerVisible, "probe_scanner_visible"),
                                                    K(MacrosManagementVisible, "macros_management_visible"),
                                                },
                                                AuxKeys(1, 8),
                                                MacroKeys(),
                                                {
                                                    K(AskBeforeExecuteMacro, "ask_before_execute_macro"),
                                                },
                                                CustomStateKeys(),
                                                ExternalProgramKeys()})));
  layout.push_back(Group({"left_toolbar"}, LeftToolbarKeys()));
  layout.push_back(Group({"overrides_view"}, OverridesViewKeys()));
  // camera_type (0 for USB, 1 for IP) lies on camera_view itself. The IP camera's address and
  // login go into the nested ip group that follows and are listed whichever type is chosen.
  layout.push_back(Group({"camera_view"}, {
                                              K(CameraType, "camera_type"),
                                          }));
  layout.push_back(Group({"camera_view", "ip"}, IPCameraKeys()));
  // This section and CameraViewsSection come ready made instead of as key lists for Group. Their
  // place among the other calls still decides where they stand in the layout.
  layout.push_back(AccessLevelsSection());
  layout.push_back(Group({"custom_values"}, CustomValueKeys()));
  layout.push_back(CameraViewsSection());
  return layout;
}

}  // namespace

// A shared run: a key added, moved or removed here changes each layout that calls it, including
// those for files already written. A key meant for this version only belongs in Build.
std::vector<TKey> ToolColorKeys() {
  return {
      K(Toolxx0Color, "toolxx0"), K(Toolxx1Color, "toolxx1"), K(Toolxx2Color, "toolxx2"), K(Toolxx3Color, "toolxx3"),
      K(Toolxx4Color, "toolxx4"), K(Toolxx5Color, "toolxx5"), K(Toolxx6Color, "toolxx6"), K(Toolxx7Color, "toolxx7"),
      K(Toolxx8Color, "toolxx8"), K(Toolxx9Color, "toolxx9"),
  };
}

// MCodeColorName becomes the key of EditorMCodeColor at its fixed place, eleventh of eighteen,
// between the G code and NOP colours. A layout that spells this attribute differently passes its
// own name and shares the rest.
std::vector<TKey> EditorKeys(const char* MCodeColorName) {
  return {
      K(EditorFontName, "editor_font_name"),
      K(EditorFontSize, "editor_font_size"),
      K(EditorTabSize, "editor_tab_size"),
      K(EditorBackgroundInEditColor, "editor_background_in_edit_color"),
      K(EditorBackgroundInRunColor, "editor_background_in_run_color"),
      K(EditorBlockDeleteColor, "editor_block_delete_color"),
      K(EditorCommentColor, "editor_comment_color"),
      K(EditorIdentifierColor, "editor_identifier_color"),
      K(EditorKeywordColor, "editor_keyword_color"),
      K(EditorGCodeColor, "editor_gcode_color"),
      K(EditorMCodeColor, MCodeColorName),
      K(EditorNOPColor, "editor_nop_color"),
      K(EditorNumberColor, "editor_number_color"),
      K(EditorStringColor, "editor_string_color"),
      K(EditorSymbolColor, "editor_symbol_color"),
      K(EditorVariableColor, "editor_variable_color"),
      K(EditorActiveLineRunColor, "editor_active_line_run_color"),
      K(EditorActiveLineEditColor, "editor_active_line_edit_color"),
  };
}

// Four rf keys, then five rv and five rz keys of the same shape: a mode, a wavelength range and
// two gradient colours. Range and gradient are both listed whatever the mode holds.
std::vector<TKey> AnalysisAndSimulationKeys() {
  return {
      K(RFThreshold, "rf_threshold"),
      K(RFThresholdColorLower, "rf_threshold_color_lower"),
      K(RFThresholdColorEqual, "rf_threshold_color_equal"),
      K(RFThresholdColorUpper, "rf_threshold_color_upper"),
      K(RVColorMode, "rv_color_mode"),
      K(RVWavelengthMin, "rv_wavelength_min"),
      K(RVWavelengthMax, "rv_wavelength_max"),
      K(RVGradientColorMin, "rv_gradient_color_min"),
      K(RVGradientColorMax, "rv_gradient_color_max"),
      K(RZColorMode, "rz_color_mode"),
      K(RZWavelengthMin, "rz_wavelength_min"),
      K(RZWavelengthMax, "rz_wavelength_max"),
      K(RZGradientColorMin, "rz_gradient_color_min"),
      K(RZGradientColorMax, "rz_gradient_color_max"),
  };
}

std::vector<TKey> DROViewKeys() {
// The stem is pasted into the field name, and the prefix is joined to the suffix as adjacent
// string literals, so it must be a literal too. DRO(TargetFeed, "target_feed") gives five keys,
// from target_feed_visible to target_feed_decimals, the fourth being target_feed_offeset. That
// spelling is set only here, and changing it would rename eight file keys.
#define DRO(stem, prefix)                                                                                            \
  K(stem##Visible, prefix "_visible"), K(stem##Customized, prefix "_customized"), K(stem##Factor, prefix "_factor"), \
      K(stem##Offset, prefix "_offeset"), K(stem##Decimals, prefix "_decimals")
  return {
      DRO(ProgrammedFeed, "programmed_feed"), DRO(TargetFeed, "target_feed"),
      DRO(ReferenceFeed, "reference_feed"),   DRO(ProgrammedSpeed, "programmed_speed"),
      DRO(TargetSpeed, "target_speed"),       DRO(ActualSpeed, "actual_speed"),
      DRO(SpindleLoad, "spindle_load"),       DRO(SpindleTorque, "spindle_torque"),
  };
#undef DRO
}

// Gives the keys for the numbers First to Last, both included. Callers must keep 1 <= First <=
// Last <= 8, as the bounds go straight into the iterators.
std::vector<TKey> AuxKeys(int First, int Last) {
// Each number adds exactly two entries, which is the factor 2 in the return below; a third key
// would need that factor changed too. Enabled comes before visible here, the reverse of
// MachineButtonKeys.
#define AUX(n) K(Aux##n##Enabled, "aux_" #n "_enabled"), K(Aux##n##Visible, "aux_" #n "_visible")
  const std::vector<TKey> all{AUX(1), AUX(2), AUX(3), AUX(4), AUX(5), AUX(6), AUX(7), AUX(8)};
#undef AUX
  // First counts from 1 and the end iterator is exclusive: AuxKeys(5, 8) takes entries 8 up to but
  // not including 16, from aux_5_enabled to aux_8_visible.
  return {all.begin() + 2 * (First - 1), all.begin() + 2 * Last};
}

std::vector<TKey> MacroKeys() {
// The number is pasted into the field and turned into text for the key, so MACRO(3) pairs
// Macro3FileName with macro_3_filename. Here "filename" is one word, whereas the external programs
// write "file_name".
#define MACRO(n)                                                                                \
  K(Macro##n##Visible, "macro_" #n "_visible"), K(Macro##n##FileName, "macro_" #n "_filename"), \
      K(Macro##n##Hint, "macro_" #n "_hint")
  return {MACRO(1), MACRO(2), MACRO(3), MACRO(4), MACRO(5), MACRO(6), MACRO(7), MACRO(8)};
#undef MACRO
}

// The homing button type (0 single, 1 full) comes first, then a visible and an enabled key for
// each of six buttons. In the top toolbar the type therefore directly follows
// homing_button_visible.
std::vector<TKey> MachineButtonKeys() {
  return {
      K(HomingButtonType, "homing_button_type"),
      K(SpindleCWVisible, "spindle_cw_visible"),
      K(SpindleCWEnabled, "spindle_cw_enabled"),
      K(SpindleCCWVisible, "spindle_ccw_visible"),
      K(SpindleCCWEnabled, "spindle_ccw_enabled"),
      K(MistVisible, "mist_visible"),
      K(MistEnabled, "mist_enabled"),
      K(FloodVisible, "flood_visible"),
      K(FloodEnabled, "flood_enabled"),
      K(TorchVisible, "torch_visible"),
      K(TorchEnabled, "torch_enabled"),
      K(THCDisableVisible, "thc_disable_visible"),
      K(THCDisableEnabled, "thc_disable_enabled"),
  };
}

std::vector<TKey> CustomStateKeys() {
  return {
      K(CustomState1Visible, "custom_state_1_visible"), K(CustomState2Visible, "custom_state_2_visible"),
      K(CustomState3Visible, "custom_state_3_visible"), K(CustomState4Visible, "custom_state_4_visible"),
      K(CustomState5Visible, "custom_state_5_visible"), K(CustomState6Visible, "custom_state_6_visible"),
      K(CustomState7Visible, "custom_state_7_visible"), K(CustomState8Visible, "custom_state_8_visible"),
  };
}

std::vector<TKey> ExternalProgramKeys() {
// Five keys for each number, forty in all: EXTERNAL(2) runs from external_program_2_visible to
// external_program_2_short_cut. The order is by program, not by kind of key.
#define EXTERNAL(n)                                                            \
  K(ExternalProgram##n##Visible, "external_program_" #n "_visible"),           \
      K(ExternalProgram##n##FileName, "external_program_" #n "_file_name"),    \
      K(ExternalProgram##n##Parameters, "external_program_" #n "_parameters"), \
      K(ExternalProgram##n##Hint, "external_program_" #n "_hint"),             \
      K(ExternalProgram##n##ShortCut, "external_program_" #n "_short_cut")
  return {EXTERNAL(1), EXTERNAL(2), EXTERNAL(3), EXTERNAL(4), EXTERNAL(5), EXTERNAL(6), EXTERNAL(7), EXTERNAL(8)};
#undef EXTERNAL
}

std::vector<TKey> LeftToolbarKeys() {
  return {
      K(ShowJogControlsVisible, "show_jog_controls_visible"),
      K(ShowMDICommandsVisible, "show_mdi_commands_visible"),
  };
}

// These keys hold visibility only; the override values themselves are not among them.
std::vector<TKey> OverridesViewKeys() {
  return {
      K(JogOverrideVisible, "jog_override_visible"),
      K(SpindleOverrideVisible, "spindle_override_visible"),
      K(FastOverrideVisible, "fast_override_visible"),
      K(FeedOverrideVisible, "feed_override_visible"),
      K(XForwardOverrideVisible, "x_forward_override_visible"),
      K(XBackwardOverrideVisible, "x_backward_override_visible"),
      K(PlasmaPowerOverrideVisible, "plasma_power_override_visible"),
      K(PlasmaVoltageOverrideVisible, "plasma_voltage_override_visible"),
  };
}

// The names need no camera prefix because the group camera_view/ip sets them apart, so username
// here does not clash with ftp_server_username. camera_brand is a number from 0 (none set) to 14,
// video_format is 0 or 1, and the password goes through P instead of K.
std::vector<TKey> IPCameraKeys() {
  return {
      K(IPCameraIPHost, "ip_host"),    K(IPCameraIPPort, "ip_port"),           K(IPCameraUsername, "username"),
      P(IPCameraPassword, "password"), K(IPCameraCameraBrand, "camera_brand"), K(IPCameraVideoFormat, "video_format"),
  };
}

// The leading zero is part of both field and key, unlike the aux, macro and custom state numbers:
// custom_value_1_visible would be a different key.
std::vector<TKey> CustomValueKeys() {
  return {
      K(CustomValue01Visible, "custom_value_01_visible"), K(CustomValue01Decimals, "custom_value_01_decimals"),
      K(CustomValue02Visible, "custom_value_02_visible"), K(CustomValue02Decimals, "custom_value_02_decimals"),
      K(CustomValue03Visible, "custom_value_03_visible"), K(CustomValue03Decimals, "custom_value_03_decimals"),
  };
}

// Build does not use this section. The API server has an element of its own here; the first four
// keys are those of service_servers, but TLSEnabledKey stands where version 13 has the security
// policy, and there is no listen address. It uses K, so it must stay above the #undef lines.
TSection APIServerSectionV6to10() {
  return Group({"api_server"}, {
                                   K(APIServerEnabled, "api_server_enabled"),
                                   K(APIServerListenPort, "api_server_listen_port"),
                                   K(APIServerCmdCommandsGroupEnabled, "api_server_cmd_commands_group_enabled"),
                                   K(APIServerSetCommandsGroupEnabled, "api_server_set_commands_group_enabled"),
                                   TLSEnabledKey(),
                               });
}

#undef K
#undef P

// Built on the first call and then shared; C++ runs the initialisation of a local static once even
// when threads race for it. Building on demand also avoids depending on the order in which other
// units initialise their globals. Callers get a const reference, valid until static objects are
// destroyed at exit.
const TLayout& LayoutVersion13() {
  static const TLayout layout = Build();
  return layout;
}

}  // namespace ProgramSettingsLayout
