// Layouts of the "program_settings" element, versions 5 to 8, each built from the one before it (version 5 from
// version 4). Version 8 gives three groups their current names and adds the left toolbar and the overrides view.

#include "vxProgramSettingsLayout.h"

namespace ProgramSettingsLayout {

namespace {

using S = TProgramSettings;

#define K(field, name) Key<&S::field>(name)

// Version 5: the user macro folder, the jog-mode button and the custom DRO values.
void ApplyVersion5(TLayout& Layout) {
  const QStringList compiler{"compiler"};
  InsertKey(Layout, compiler, K(UserMacroPathMode, "user_macro_path_mode"), "mapd_axis_x");
  InsertKey(Layout, compiler, K(UserMacroPath, "user_macro_path"), "mapd_axis_x");
  const QStringList toolbar{"toolbar_viewer"};
  InsertKey(Layout, toolbar, K(JogModeEnabled, "jog_mode_enabled"), "probe_state_visible");
  InsertKey(Layout, toolbar, K(JogModeVisible, "jog_mode_visible"), "probe_state_visible");
  InsertSection(Layout, Group({"custom_values"}, CustomValueKeys()), {"scene_camera_views_info"});
}

// Version 6: the API server, the background image and TCP axes colour, the open-file button and the external
// programs.
void ApplyVersion6(TLayout& Layout) {
  InsertSection(Layout, APIServerSectionV6to10(), {"connection"});
  const QStringList colors{"gcode_viewer", "colors"};
  InsertKey(Layout, colors, K(BackgroundFileName, "background_file_name"), "background");
  InsertKey(Layout, colors, K(TCPAxesReferenceColor, "tcp_axes_reference"), "user_message_text");
  const QStringList toolbar{"toolbar_viewer"};
  InsertKey(Layout, toolbar, K(OpenFileVisible, "open_file_visible"), "work_coordinates_visible");
  for (TKey key : ExternalProgramKeys()) InsertKey(Layout, toolbar, key, "show_jog_controls_visible");
}

// Version 7: the continue button.
void ApplyVersion7(TLayout& Layout) {
  InsertKey(Layout, {"controls"}, K(ContinueButtonVisible, "continue_button_visible"), "resume_button_visible");
}

// Version 8: renamed groups, the left toolbar takes the jog and MDI buttons, four more auxiliary outputs, the
// overrides view.
void ApplyVersion8(TLayout& Layout) {
  RenameGroup(Layout, "gcode_viewer", "gcode_view");
  RenameGroup(Layout, "toolbar_viewer", "top_toolbar");
  RenameGroup(Layout, "camera_viewer", "camera_view");
  const QStringList toolbar{"top_toolbar"};
  RemoveKey(Layout, toolbar, "show_jog_controls_visible");
  RemoveKey(Layout, toolbar, "show_mdi_commands_visible");
  for (TKey key : AuxKeys(5, 8)) InsertKey(Layout, toolbar, key, "macro_1_visible");
  InsertSection(Layout, Group({"left_toolbar"}, LeftToolbarKeys()), {"camera_view"});
  InsertSection(Layout, Group({"overrides_view"}, OverridesViewKeys()), {"camera_view"});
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
