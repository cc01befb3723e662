// Output start: INIT_CANON, the preamble that restates the modal state, and the restart of a
// program from a line or a command id.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "canon.h"

namespace {

// Restates the modal state through the emitters. 0, or 1 when a tool check failed.
int write_preamble(CanonState* cs) {
  canon_set_grouped_axes(cs, cs->grouped_axes);
  canon_set_motion_control_mode(cs, cs->motion_control_mode, cs->tolerances[0], cs->tolerances[1]);
  canon_set_motion_dynamics(cs, cs->dynamics[0], cs->dynamics[1], cs->dynamics[2]);

  if (cs->tool_table && cs->settings.tool_change_enabled) {
    cs->current_tool_id = cs->tool_table[0].tool_id;
    if (cs->current_tool_id != cs->spindle_tool_id) {
      canon_report_error(cs, CANON_ERROR_SPINDLE_TOOL);
      return 1;
    }
    if (cs->current_tool_id <= 0) {
      cs->current_slot = 0;
    } else {
      int32_t slot = -1;
      if (cs->settings.random_tool_changer) {
        slot = 0;
      } else {
        int32_t count = cs->settings.max_tools > kToolTableSize ? kToolTableSize : cs->settings.max_tools;
        for (int32_t p = 1; p < count; ++p)
          if (cs->tool_table[p].tool_id == cs->current_tool_id) {
            slot = p;
            break;
          }
      }
      if (slot < 0) {
        canon_report_error(cs, CANON_ERROR_TOOL_NOT_FOUND);
        return 1;
      }
      cs->current_slot = slot;
      canon_set_current_tool(cs, slot, cs->current_tool_id);
    }
  }

  canon_set_length_units(cs, cs->length_units);
  canon_select_plane(cs, cs->plane);
  canon_set_feed_override_mode(cs, cs->feed_override_mode);
  canon_set_speed_override_mode(cs, cs->speed_override_mode);
  const double* o = cs->origin_offsets;
  canon_set_origin_offsets(cs, cs->origin_id, o[0], o[1], o[2], o[3], o[4], o[5]);
  canon_write_traverse_rate(cs);
  canon_set_feed_reference(cs, cs->feed_reference);
  canon_write_feed_rate(cs);
  if (cs->spindle_speed > 0) canon_set_spindle_speed(cs, cs->spindle_speed);
  if (cs->pallet != -1) canon_pallet_shuttle(cs);
  switch (cs->spindle_state) {
    case 1: canon_stop_spindle_turning(cs); break;
    case 2: canon_start_spindle_clockwise(cs); break;
    case 3: canon_start_spindle_counterclockwise(cs); break;
    default: break;
  }
  if (cs->thc == 0)
    canon_set_thc(cs, false);
  else if (cs->thc == 1)
    canon_set_thc(cs, true);
  if (cs->probe == 0)
    canon_turn_probe_off(cs);
  else if (cs->probe == 1)
    canon_turn_probe_on(cs);
  if (cs->mist == 0)
    canon_set_mist(cs, false);
  else if (cs->mist == 1)
    canon_set_mist(cs, true);
  if (cs->flood == 0)
    canon_set_flood(cs, false);
  else if (cs->flood == 1)
    canon_set_flood(cs, true);
  for (int i = 0; i < kCanonOutputs; ++i) {
    if (cs->outputs[i] == 0)
      canon_turn_off_out(cs, i);
    else if (cs->outputs[i] == 1)
      canon_turn_on_out(cs, i);
  }
  switch (cs->rtcp.mode) {
    case 0: canon_rtcp_off(cs); break;
    case 1: {
      double offsets[6];
      std::memcpy(offsets, cs->rtcp.offsets, sizeof(offsets));
      canon_rtcp_normal(cs, offsets);
      break;
    }
    case 2: canon_rtcp_tool(cs, cs->rtcp.tool_id); break;
    case 3: {
      ToolTableEntry record = cs->rtcp.record;
      canon_rtcp_tool_record(cs, &record);
      break;
    }
    default: break;
  }
  return 0;
}

// Drops every answer whose id is at or above the first command id of this output; the others
// keep their order. Answers arrive in ascending id order, so these are the last ones.
void remove_stale_runtime_data(CanonState* cs) {
  uint64_t kept = 0;
  for (uint64_t i = 0; i < cs->runtime_data_count; ++i) {
    if (cs->runtime_data[i].id >= cs->first_id) continue;
    if (kept != i) cs->runtime_data[kept] = cs->runtime_data[i];
    ++kept;
  }
  for (uint64_t i = kept; i < cs->runtime_data_count; ++i) cs->runtime_data[i] = RuntimeDataInfo{};
  cs->runtime_data_count = kept;
}

// True when the stopped job left its stop position and the machine still stands there (an unknown
// value on either side is false).
bool continues_from_stop_point(const CanonState* cs, double allowed) {
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(cs->machine_position[i] - cs->stop_position[i]) <= allowed)) return false;
  return true;
}

}  // namespace

void canon_configure_restart(CanonState* cs, uint32_t line, uint32_t forced_first_id) {
  cs->restart_line = line + 1;
  cs->header_line = 0;
  cs->main_line = 0;
  cs->restart_target_id = forced_first_id ? forced_first_id : kCanonNoTarget;
  cs->current_id = 0;
  cs->first_id = 0;
  if (line == 0 && forced_first_id == 0) {
    cs->restart_pending = 0;
  } else {
    cs->restart_pending = 1;
    if (cs->restart_target_id == kCanonNoTarget)
      canon_message_printf(cs, "DEBUG: Configured to restart from line %u\n", line);
    else
      canon_message_printf(cs, "DEBUG: Configured to restart from Canon code %u\n", forced_first_id);
  }
  canon_message_printf(cs, cs->settings.external_data_handling ? "DEBUG: External data handling enabled\n"
                                                               : "DEBUG: External data handling disabled\n");
  if (!cs->restart_pending) canon_start_output(cs, false, 0, kCanonNoTarget);
}

int canon_start_output(CanonState* cs, bool restart, uint32_t line, uint32_t target_id) {
  const uint32_t kept_header = cs->header_line;
  if (restart) {
    if (target_id == kCanonNoTarget) {
      cs->fixed_id = cs->current_id;
      canon_message_printf(cs, "DEBUG: Restarting from line %u\n", line);
    } else {
      cs->fixed_id = target_id;
      canon_message_printf(cs, "DEBUG: Restarting from Canon code %u\n", target_id);
    }
    cs->restart_pending = 0;
  } else {
    cs->fixed_id = 0;
  }
  cs->message_buffer[0] = '\0';
  cs->trace_buffer[0] = '\0';
  cs->last_written_feed = DBL_MAX;
  cs->saved_main_line = cs->main_line;
  cs->saved_command_index = cs->command_index;
  cs->current_id = cs->fixed_id ? cs->fixed_id : 1;
  cs->header_line = 0;
  cs->output_enabled = 1;
  cs->main_line = 0;
  cs->command_index = 1;

  canon_trace_command(cs, cs->current_id, "INIT_CANON:\n");
  canon_put_header(cs, INIT_CANON, cs->current_id);
  canon_put(cs, 1);
  canon_put(cs, static_cast<int32_t>(kCanonStreamVersion));
  cs->first_id = cs->current_id;

  if (cs->settings.autoremove_runtime_data) {
    cs->settings.autoremove_runtime_data = 0;
    remove_stale_runtime_data(cs);
  }

  if (restart && cs->restart_hook) {
    cs->restart_hook_called = 1;
    cs->restart_hook(cs->user, 0);
    cs->header_line = kept_header - 1;
    return 1;
  }

  if (write_preamble(cs) != 0) return 1;

  if (!restart) {
    cs->header_line = kept_header;
    return 0;
  }

  // The machine must stand at the point where the program continues.
  const double allowed = cs->settings.restart_max_distance / (cs->length_units == 1 ? 25.4 : 1.0);
  if (target_id != kCanonNoTarget && continues_from_stop_point(cs, allowed)) {
    // The command the job stopped in goes on from where the machine stopped, not from where it began:
    // its end point (and an arc's centre) stay as programmed.
    for (int i = 0; i < 6; ++i) cs->current_position[i] = cs->stop_position[i] - cs->origin_offsets[i];
  }
  bool too_far = false;
  for (int i = 0; i < 6; ++i) {
    cs->last_target[i] = cs->current_position[i] + cs->origin_offsets[i];
    if (std::fabs(cs->machine_position[i] - cs->last_target[i]) > allowed) too_far = true;
  }
  if (too_far) {
    canon_report_error(cs, CANON_ERROR_RESTART_DISTANCE);
    cs->header_line = kept_header;
    return 1;
  }

  // The approach goes to the kept current position as it stands: on a lathe in plane XZ the moves before the restart
  // point already kept their tip-shifted end, and shifting it again would put the target one nose radius off.
  const double* p = cs->current_position;
  switch (cs->settings.restart_movement_mode) {
    case 0: {
      const double feed = cs->feed_rate;
      const double given = cs->feed_rate_given;
      canon_set_feed_rate(cs, cs->settings.restart_first_speed);
      canon_restart_approach(cs, CANON_CMD_STRAIGHT_FEED);
      cs->feed_rate = feed;
      cs->feed_rate_given = given;
      canon_write_feed_rate(cs);
      break;
    }
    case 1: canon_restart_approach(cs, CANON_CMD_STRAIGHT_TRAVERSE); break;
    case 2: canon_restart_target_position(cs, p[0], p[1], p[2], p[3], p[4], p[5]); break;
    default: break;
  }
  if (cs->settings.force_tool_measurement) canon_change_tool(cs, cs->current_slot, cs->current_tool_id);

  cs->main_line = cs->saved_main_line;
  cs->command_index = cs->saved_command_index;
  cs->fixed_id = 0;
  canon_message_printf(cs, "DEBUG: Restarting procedure finished\n");
  cs->header_line = kept_header;
  return 0;
}

void canon_check_restart_line(CanonState* cs, uint32_t line) {
  if (!cs->restart_pending || cs->restart_target_id != kCanonNoTarget) return;
  if (line + 1 >= cs->restart_line) canon_start_output(cs, true, cs->restart_line - 1, kCanonNoTarget);
}
