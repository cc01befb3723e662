// Layouts of the "program_settings" element, versions 5 to 8, each built from the one before it (version 5 from
// version 4). Version 8 gives three groups their current names and adds the left toolbar and the overrides view.

#include "vxProgramSettingsLayout.h"

namespace ProgramSettingsLayout {

namespace {

using S = TProgramSettings;

#define K(field, name) Key<&S::field>(name)

// Version 5: the user macro folder, the jog-mode button and the custom DRO values.
void ApplyVersion5(TLayout& layout) {
  const QStringList compiler{"compiler"};
  InsertKey(layout, compiler, K(UserMacroPathMode, "user_macro_path_mode"), "mapd_axis_x");
  InsertKey(layout, compiler, K(UserMacroPath, "user_macro_path"), "mapd_axis_x");
  const QStringList toolbar{"toolbar_viewer"};
  InsertKey(layout, toolbar, K(JogModeEnabled, "jog_mode_enabled"), "probe_state_visible");
  InsertKey(layout, toolbar, K(JogModeVisible, "jog_mode_visible"), "probe_state_visible");
  InsertSection(layout, Group({"custom_values"}, CustomValueKeys()), {"scene_camera_views_info"});
}

// Version 6: the API server, the background image and TCP axes colour, the open-file button and the external
// programs.
void ApplyVersion6(TLayout& layout) {
  InsertSection(layout, APIServerSectionV6to10(), {"connection"});
  const QStringList colors{"gcode_viewer", "colors"};
  InsertKey(layout, colors, K(BackgroundFileName, "background_file_name"), "background");
  InsertKey(layout, colors, K(TCPAxesReferenceColor, "tcp_axes_reference"), "user_message_text");
  const QStringList toolbar{"toolbar_viewer"};
  InsertKey(layout, toolbar, K(OpenFileVisible, "open_file_visible"), "work_coordinates_visible");
  for (TKey key : ExternalProgramKeys()) InsertKey(layout, toolbar, key, "show_jog_controls_visible");
}

// Version 7: the continue button.
void ApplyVersion7(TLayout& layout) {
  InsertKey(layout, {"controls"}, K(ContinueButtonVisible, "continue_button_visible"), "resume_button_visible");
}

// Version 8: renamed groups, the left toolbar takes the jog and MDI buttons, four more auxiliary outputs, the
// overrides view.
void ApplyVersion8(TLayout& layout) {
  RenameGroup(layout, "gcode_viewer", "gcode_view");
  RenameGroup(layout, "toolbar_viewer", "top_toolbar");
  RenameGroup(layout, "camera_viewer", "camera_view");
  const QStringList toolbar{"top_toolbar"};
  RemoveKey(layout, toolbar, "show_jog_controls_visible");
  RemoveKey(layout, toolbar, "show_mdi_commands_visible");
  for (TKey key : AuxKeys(5, 8)) InsertKey(layout, toolbar, key, "macro_1_visible");
  InsertSection(layout, Group({"left_toolbar"}, LeftToolbarKeys()), {"camera_view"});
  InsertSection(layout, Group({"overrides_view"}, OverridesViewKeys()), {"camera_view"});
}

#undef K

}  // namespace

TLayout BuildLayoutVersion5to8(int Version) {
  TLayout layout = BuildLayoutVersion1to4(4);
  ApplyVersion5(layout);
  if (Version >= 6) ApplyVersion6(layout);
  if (Version >= 7) ApplyVersion7(layout);
  if (Version >= 8) ApplyVersion8(layout);
  return layout;
}

}  // namespace ProgramSettingsLayout
