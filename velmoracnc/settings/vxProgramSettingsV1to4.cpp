// Layouts of the "program_settings" element, versions 1 to 4. Version 1 is also the legacy layout whose groups stand
// directly under the settings root. These versions name three groups differently ("gcode_viewer",
// "toolbar_viewer", "camera_viewer"), store the simulator switch negated ("enable_simulator_data_creation"), spell
// the M-code colour "editor_mocde_color", and version 1 keeps some lengths as integers in thousandths (hundredths
// for the grid size).

#include "vxProgramSettingsLayout.h"

namespace ProgramSettingsLayout {

namespace {

using S = TProgramSettings;

// The field is passed as a pointer to member in a template argument, so it has to be a member of
// TProgramSettings known at compile time; a misspelled field fails to compile. The name is free
// text that no compiler checks, and it has to match the attribute in stored files letter for
// letter.
#define K(field, name) Key<&S::field>(name)

// Builds the base list from which versions 2 to 8 are derived by edits. Those edits find their
// place by group path and attribute name, so renaming or dropping an entry here also affects the
// later steps that use it as an anchor.
TLayout BuildVersion1() {
  TLayout layout;
  layout.push_back(Group({"general"}, {
                                          K(UnitsMode, "units_mode"),
                                          K(AutoUpdateCheck, "auto_update_check"),
                                          K(EnableAutoConnection, "enable_auto_connection"),
                                          K(EnableDefaultGCodeFilesFolder, "enable_default_gcode_files_folder"),
                                          K(DefaultGCodeFilesFolder, "default_gcode_files_folder"),
                                          K(EnableCheckChangedFile, "enable_check_changed_file"),
                                          K(CheckChangedFileAction, "check_changed_file_action"),
                                      }));
  // "pause_button_visible", "enable_jog_with_keyboard" and "enable_dynamic_offset_x" double as
  // anchors for the keys ApplyVersion3 inserts. The offsets step is a scaled integer here: 250 in
  // the file stands for 0.25 in the setting.
  layout.push_back(Group({"controls"}, {
                                           K(PauseButtonVisible, "pause_button_visible"),
                                           K(EnableJogWithKeyboard, "enable_jog_with_keyboard"),
                                           K(AutoDisableJogSpaceMode, "auto_disable_jog_space_mode"),
                                           K(EnableDynamicOffsetX, "enable_dynamic_offset_x"),
                                           K(EnableDynamicOffsetY, "enable_dynamic_offset_y"),
                                           K(EnableDynamicOffsetZ, "enable_dynamic_offset_z"),
                                           ScaledKey<&S::DynamicOffsetsStep, 1000>("dynamic_offsets_step"),
                                       }));
  // The attribute names are the stored format, so "arc_radius_tollerance" has to keep its
  // spelling; ApplyVersion2 looks it up in the same form. The simulator switch is inverted on its
  // way to the field: a file that enables data creation gives
  // DisableToolpathSimulationDataGeneration = false. Not every length is scaled: the gouging
  // threshold and the restart distance are plain values already in version 1.
  layout.push_back(
      Group({"compiler"}, {
                              K(ModalMacroMotionType, "modal_macro_motion_type"),
                              K(CutterCompensationOption, "cutter_compensation_option"),
                              K(CutterCompensationGougingThreshold, "cutter_compensation_gouging_threshold"),
                              ScaledKey<&S::ArcRadiusTolerance, 1000>("arc_radius_tollerance"),
                              K(InfiniteLoopThreshold, "infinite_loop_threshold"),
                              K(BlockDelete, "block_delete"),
                              K(G43Persistent, "g43_persistent"),
                              K(G52Independent, "g52_independent"),
                              K(G92Persistent, "g92_persistent"),
                              K(OriginOffsetPersistent, "origin_offset_persistent"),
                              K(EnableUserMCodesArguments, "enable_user_m_codes_arguments"),
                              NegatedKey<&S::DisableToolpathSimulationDataGeneration>("enable_simulator_data_creation"),
                              ScaledKey<&S::MAPDAxisX, 1000>("mapd_axis_x"),
                              ScaledKey<&S::MAPDAxisY, 1000>("mapd_axis_y"),
                              ScaledKey<&S::MAPDAxisZ, 1000>("mapd_axis_z"),
                              ScaledKey<&S::MAPDAxisA, 1000>("mapd_axis_a"),
                              ScaledKey<&S::MAPDAxisB, 1000>("mapd_axis_b"),
                              ScaledKey<&S::MAPDAxisC, 1000>("mapd_axis_c"),
                              K(RestartDefaultMovementMode, "restart_default_movement_mode"),
                              K(RestartFirstMovementSpeed, "restart_first_movement_speed"),
                              K(RestartMaxDistance, "restart_max_distance"),
                              K(RestartForceToolMeasurement, "restart_force_tool_measurement"),
                          }));
  layout.push_back(Group({"connection"}, {
                                             K(ResourceIP, "ip"),
                                         }));
  // A path of two names addresses a group nested in another, here "general" inside "gcode_viewer",
  // which is distinct from the top-level "general". The grid size has factor 100 where its
  // neighbours have 1000: 1000 in the file means a size of 10, while a grid Z position of 1000
  // means 1.
  layout.push_back(Group({"gcode_viewer", "general"},
                         {
                             ScaledKey<&S::GridSize, 100>("grid_size"),
                             ScaledKey<&S::GridZPosition, 1000>("grid_z_position"),
                             K(InitialView, "initial_view"),
                             K(SceneAntiAliasing, "scene_anti_aliasing"),
                             K(SceneNuanceMode, "scene_nuance_mode"),
                             K(ScanPointsColorMode, "scan_points_color_mode"),
                             K(ScanMeshColorMode, "scan_mesh_color_mode"),
                             K(HideTool, "hide_tool"),
                             K(PathLineSize, "path_line_size"),
                             K(ToolTipSize, "tool_tip_size"),
                             ScaledKey<&S::ToolPathPreviewResolution, 1000>("toolpath_preview_resolution"),
                             K(SetPointsForBlock, "set_points_for_block"),
                             K(PointsForBlock, "points_for_block"),
                         }));
  // Join makes one key list out of the shared tool colours and the colours named here. Version 6
  // later uses "background" and "user_message_text" from this list as anchors.
  layout.push_back(Group({"gcode_viewer", "colors"}, Join({ToolColorKeys(),
                                                           {
                                                               K(ModelColor, "model"),
                                                               K(BackgroundColor, "background"),
                                                               K(RapidMoveColor, "rapid_move"),
                                                               K(GridColor, "grid"),
                                                               K(ToolColor, "tool"),
                                                               K(ToolTipColor, "tool_tip"),
                                                               K(ScanPointsColor, "scan_points"),
                                                               K(ScanMeshColor, "scan_mesh"),
                                                               K(AxisTextColor, "axis_text"),
                                                               K(UserMessageTextColor, "user_message_text"),
                                                               K(FloatPanelsBorderColor, "float_panels_border"),
                                                           }})));
  // The editor keys come from a shared helper that takes the name of the M-code colour attribute
  // as its argument, so the odd spelling stays confined to the layouts that pass it.
  layout.push_back(Group({"gcode_viewer", "editor"}, EditorKeys("editor_mocde_color")));
  layout.push_back(Group({"gcode_viewer", "analysis_and_simulation"}, AnalysisAndSimulationKeys()));
  // Just the auxiliary outputs 1 to 4 are requested; version 8 adds 5 to 8 through the same
  // helper.
  layout.push_back(Group({"toolbar_viewer"}, Join({MachineButtonKeys(),
                                                   AuxKeys(1, 4),
                                                   MacroKeys(),
                                                   {
                                                       K(AskBeforeExecuteMacro, "ask_before_execute_macro"),
                                                   }})));
  layout.push_back(Group({"camera_viewer"}, {
                                                K(CameraType, "camera_type"),
                                            }));
  // A nested group is an entry of its own in the layout and not a part of the "camera_viewer"
  // entry pushed before it.
  layout.push_back(Group({"camera_viewer", "ip"}, IPCameraKeys()));
  layout.push_back(AccessLevelsSection());
  layout.push_back(CameraViewsSection());
  return layout;
}

// Version 2 holds the lengths of version 1 as plain doubles.
void ApplyVersion2(TLayout& Layout) {
  // These paths have to equal the ones BuildVersion1 used. The "gcode_viewer" name still holds at
  // this stage, because the renaming to "gcode_view" comes with version 8.
  const QStringList controls{"controls"};
  const QStringList compiler{"compiler"};
  const QStringList general{"gcode_viewer", "general"};
  // Attribute names stay the same and just the conversion changes, so the version decides what a
  // number means: "250" is 0.25 in version 1 and 250 in version 2. The eleven replacements match
  // the eleven ScaledKey entries of BuildVersion1 one for one. A scaled key added there without a
  // replacement here would stay scaled in versions 2 to 8.
  ReplaceKey(Layout, controls, "dynamic_offsets_step", K(DynamicOffsetsStep, "dynamic_offsets_step"));
  ReplaceKey(Layout, compiler, "arc_radius_tollerance", K(ArcRadiusTolerance, "arc_radius_tollerance"));
  ReplaceKey(Layout, compiler, "mapd_axis_x", K(MAPDAxisX, "mapd_axis_x"));
  ReplaceKey(Layout, compiler, "mapd_axis_y", K(MAPDAxisY, "mapd_axis_y"));
  ReplaceKey(Layout, compiler, "mapd_axis_z", K(MAPDAxisZ, "mapd_axis_z"));
  ReplaceKey(Layout, compiler, "mapd_axis_a", K(MAPDAxisA, "mapd_axis_a"));
  ReplaceKey(Layout, compiler, "mapd_axis_b", K(MAPDAxisB, "mapd_axis_b"));
  ReplaceKey(Layout, compiler, "mapd_axis_c", K(MAPDAxisC, "mapd_axis_c"));
  // The plain key takes the place of the one with factor 100, so a grid size of 10 is stored as 10
  // instead of 1000.
  ReplaceKey(Layout, general, "grid_size", K(GridSize, "grid_size"));
  ReplaceKey(Layout, general, "grid_z_position", K(GridZPosition, "grid_z_position"));
  ReplaceKey(Layout, general, "toolpath_preview_resolution",
             K(ToolPathPreviewResolution, "toolpath_preview_resolution"));
}

// Version 3: more control buttons, the jog pulse, the DRO view and more toolbar buttons.
void ApplyVersion3(TLayout& Layout) {
  // The last argument of InsertKey names an attribute already in the group and so fixes the place
  // of the new one. Version 7 in turn anchors its continue button on "resume_button_visible",
  // which enters the layout here.
  const QStringList controls{"controls"};
  InsertKey(Layout, controls, K(StartButtonVisible, "start_button_visible"), "pause_button_visible");
  InsertKey(Layout, controls, K(StopButtonVisible, "stop_button_visible"), "pause_button_visible");
  InsertKey(Layout, controls, K(ResumeButtonVisible, "resume_button_visible"), "enable_jog_with_keyboard");
  InsertKey(Layout, controls, K(JogPulseDistance, "jog_pulse_distance"), "enable_dynamic_offset_x");
  // The anchor of a section is a whole path, since "general" alone would name the top-level group.
  InsertSection(Layout, Group({"dro_view"}, DROViewKeys()), {"gcode_viewer", "general"});
  const QStringList toolbar{"toolbar_viewer"};
  // The anchor "homing_button_type" is not spelled out in BuildVersion1, so it has to come from
  // one of the helper lists joined there. "work_coordinates_visible" from this loop is itself an
  // anchor in version 6.
  for (TKey key : {
           K(AccessLevelVisible, "access_level_visible"),
           K(AccessLevelEnabled, "access_level_enabled"),
           K(SafeMachineVisible, "safe_machine_visible"),
           K(SafeMachineEnabled, "safe_machine_enabled"),
           K(WorkCoordinatesVisible, "work_coordinates_visible"),
           K(ParametersLibraryVisible, "parameters_library_visible"),
           K(ToolsLibraryVisible, "tools_library_visible"),
           K(FeedListVisible, "feed_list_visible"),
           K(HomingButtonVisible, "homing_button_visible"),
       })
    InsertKey(Layout, toolbar, key, "homing_button_type");
  // "aux_1_enabled" likewise depends on the helper lists of version 1. Version 5 places its
  // jog-mode keys relative to "probe_state_visible" from this loop.
  for (TKey key : {
           K(ProbeStateVisible, "probe_state_visible"),
           K(ATCManagementVisible, "atc_management_visible"),
           K(ProbeScannerVisible, "probe_scanner_visible"),
           K(MacrosManagementVisible, "macros_management_visible"),
       })
    InsertKey(Layout, toolbar, key, "aux_1_enabled");
  // These keys are inserted without an anchor. Version 8 removes two attributes from the toolbar
  // by name and builds the "left_toolbar" group from the same helper, so a key added to
  // LeftToolbarKeys would also appear here and remain in the toolbar of version 8.
  for (TKey key : LeftToolbarKeys()) InsertKey(Layout, toolbar, key);
}

// Version 4: overwriting the board settings at connection, and the custom states.
void ApplyVersion4(TLayout& Layout) {
  // The three n's in "connnection" belong to the stored attribute name; correcting them would make
  // the layout look for a different attribute.
  InsertKey(Layout, {"general"},
            K(EnableOverwriteCNCBoardSettingsAtConnection, "enable_overwrite_cnc_board_settings_at_connnection"),
            "enable_default_gcode_files_folder");
  // Version 6 uses the same anchor for its external program keys, and version 8 removes it, so
  // steps that rely on it have to run before version 8.
  for (TKey key : CustomStateKeys()) InsertKey(Layout, {"toolbar_viewer"}, key, "show_jog_controls_visible");
}

#undef K

}  // namespace

// Edits accumulate: Version 3 runs the base, then ApplyVersion2, then ApplyVersion3. The number is
// not checked: anything below 2 yields version 1 and anything above 4 yields version 4.
// BuildLayoutVersion5to8 calls this with 4 to get its starting point, so a change in any step here
// reaches those versions too.
TLayout BuildLayoutVersion1to4(int Version) {
  TLayout layout = BuildVersion1();
  // The steps have to run in ascending order, because a later one may anchor on keys that an
  // earlier one inserted.
  if (Version >= 2) ApplyVersion2(layout);
  if (Version >= 3) ApplyVersion3(layout);
  if (Version >= 4) ApplyVersion4(layout);
  return layout;
}

}  // namespace ProgramSettingsLayout
