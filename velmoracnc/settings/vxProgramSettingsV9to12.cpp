// Layouts of the "program_settings" element, versions 9 to 12: the layout of version 13 less the attributes each
// version did not hold yet. All four store the simulator switch negated ("enable_simulator_data_creation") where
// version 13 has its two generation switches; versions 9 and 10 hold the API server in a group "api_server" of its
// own instead of "service_servers" and have no work-orders group.

#include "vxProgramSettingsLayout.h"

namespace ProgramSettingsLayout {

TLayout BuildLayoutVersion9to12(int Version) {
  using S = TProgramSettings;
  TLayout layout = LayoutVersion13();
  const QStringList general{"general"};
  const QStringList controls{"controls"};
  const QStringList compiler{"compiler"};
  const QStringList colors{"gcode_view", "colors"};

  RemoveKey(layout, compiler, "disable_toolpath_simulation_data_generation");
  ReplaceKey(layout, compiler, "disable_toolpath_visualization_data_generation",
             NegatedKey<&S::DisableToolpathSimulationDataGeneration>("enable_simulator_data_creation"));
  if (Version <= 11) {
    RemoveKey(layout, general, "gantry_axes_visible");
    RemoveKey(layout, controls, "start_from_line_button_visible");
    RemoveKey(layout, controls, "resume_from_line_button_visible");
    RemoveKey(layout, compiler, "tool_path_mode");
    RemoveKey(layout, {"gcode_view", "general"}, "scene_shader_mode");
    RemoveKey(layout, colors, "background_gradient_luminance");
  }
  if (Version <= 10) {
    RemoveKey(layout, general, "file_list_sort_mode");
    RemoveKey(layout, controls, "go_to_position_permitted_axes_mask");
    RemoveSection(layout, {"work_orders"});
    RemoveSection(layout, {"service_servers"});
    InsertSection(layout, APIServerSectionV6to10(), {"connection"});
  }
  if (Version <= 9) {
    RemoveKey(layout, controls, "jog_space_stop_mode");
    RemoveKey(layout, colors, "scan_area_block_color");
  }
  return layout;
}

}  // namespace ProgramSettingsLayout
