// Axis offsets: G52 local offsets, G92 axis offsets and their cancels G92.1, G92.2 and G92.3.
//
// These codes shift the program coordinate system without moving the machine. Throughout,
// machine position = current + origin + axis (G92) + local (G52) offsets holds for every axis,
// and the canon layer receives the new total origin with the index word of the active system
// (bit 31 while G92 offsets are in force, bit 30 while G52 offsets are).
#include <cmath>

#include "gcode.h"

namespace {

constexpr int kG92Flag = 5210;     // 1 while G92 offsets are in force
constexpr int kG92Offsets = 5211;  // 5211 .. 5216: G92 offsets X .. C
constexpr int kG52Offsets = 5201;  // 5201 .. 5206: G52 offsets X .. C of the independent form

double stored(const InterpreterState* st, int n) {
  const double v = st->parameters[n];
  return std::isnan(v) ? 0.0 : v;
}

bool any_nonzero(const double v[6]) {
  for (int i = 0; i < 6; ++i)
    if (v[i] != 0) return true;
  return false;
}

void write_axis_parameters(InterpreterState* st) {
  st->parameters[kG92Flag] = st->axis_offsets_on ? 1.0 : 0.0;
  for (int i = 0; i < 6; ++i) st->parameters[kG92Offsets + i] = st->axis_offsets[i];
}

void write_local_parameters(InterpreterState* st) {
  for (int i = 0; i < 6; ++i) st->parameters[kG52Offsets + i] = st->local_offsets[i];
}

// G92: the named axes take the word as their current position; a G52 offset of such an axis is
// folded into its G92 offset.
void set_axis_offsets(GcodeBlock* b, InterpreterState* st) {
  st->axis_offsets_on = 1;
  for (int i = 0; i < 6; ++i) {
    if (!b->word_given[kAxisWords[i]]) continue;
    const double word = b->word_value[kAxisWords[i]];
    double& current = st->current_position[i];
    current += st->local_offsets[i];
    st->local_offsets[i] = 0;
    st->axis_offsets[i] = current + st->axis_offsets[i] - word;
    current = word;
  }
  if (st->settings.g52_independent) {
    st->local_offsets_on = any_nonzero(st->local_offsets) ? 1 : 0;
    write_local_parameters(st);
  }
  write_axis_parameters(st);
  gcode_emit_origin_offsets(st);
}

// G52: the word of each named axis becomes its offset. Shared with the G92 offsets unless the
// setting "g52_independent" gives G52 offsets of their own.
void set_local_offsets(GcodeBlock* b, InterpreterState* st) {
  const bool shared = !st->settings.g52_independent;
  double* offsets = shared ? st->axis_offsets : st->local_offsets;
  for (int i = 0; i < 6; ++i) {
    if (!b->word_given[kAxisWords[i]]) continue;
    const double word = b->word_value[kAxisWords[i]];
    st->current_position[i] = offsets[i] - word + st->current_position[i];
    offsets[i] = word;
  }
  st->local_offsets_on = any_nonzero(offsets) ? 1 : 0;
  if (shared) {
    // The shared offsets are G92 offsets: kept in 5211 .. 5216 so that G92.3 finds them.
    st->axis_offsets_on = 1;
    write_axis_parameters(st);
  } else {
    write_local_parameters(st);
  }
  gcode_emit_origin_offsets(st);
}

// G92.1 and G92.2: every axis and local offset is folded into the position and cleared, so the
// program runs in the bare work coordinate system. G92.1 also clears the stored G92 offsets.
void clear_offsets(int32_t code, InterpreterState* st) {
  for (int i = 0; i < 6; ++i) {
    st->current_position[i] += st->axis_offsets[i] + st->local_offsets[i];
    st->axis_offsets[i] = 0;
    st->local_offsets[i] = 0;
  }
  st->axis_offsets_on = 0;
  st->local_offsets_on = 0;
  write_local_parameters(st);
  gcode_emit_origin_offsets(st);
  st->parameters[kG92Flag] = 0;
  if (code == 921)
    for (int i = 0; i < 6; ++i) st->parameters[kG92Offsets + i] = 0;
}

// G92.3: the G92 offsets kept in 5211 .. 5216 are put in force again.
void restore_offsets(InterpreterState* st) {
  st->axis_offsets_on = 1;
  st->parameters[kG92Flag] = 1;
  for (int i = 0; i < 6; ++i) {
    const double kept = stored(st, kG92Offsets + i);
    st->current_position[i] += st->axis_offsets[i] - kept;
    st->axis_offsets[i] = kept;
  }
  gcode_emit_origin_offsets(st);
}

}  // namespace

int gcode_convert_axis_offsets(int32_t code, GcodeBlock* b, InterpreterState* st) {
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_CHANGE_AXIS_OFFSETS_WHILE_CUTTER_RADIUS_COMP_IS_ENABLED;
  switch (code) {
    case 520: set_local_offsets(b, st); return 0;
    case 920: set_axis_offsets(b, st); return 0;
    case 921:
    case 922: clear_offsets(code, st); return 0;
    case 923: restore_offsets(st); return 0;
    default: return GCODE_ERR_CODE_NOT_IN_G92_SERIES;
  }
}
