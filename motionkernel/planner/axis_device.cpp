// Emulated axis devices: read and write slots, single-axis profiles, scaling, parameter check.
#include "axis_device.h"
#include "plan_math.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kStopFirstHalf = 0.8333333333333334;  // share of a jerk-limited stop in its first half

int32_t round32(double v) { return plan_clamp_i32(std::round(v)); }

double round_away(double v) { return v < 0 ? -std::ceil(-v) : std::ceil(v); }

bool has(const AxisDevice* d, uint16_t bits) { return (d->status & bits) != 0; }
bool param_error(const AxisDevice* d) { return has(d, kAxParameterError); }
bool locked(const AxisDevice* d) { return has(d, kAxLocked); }
bool standing(const AxisDevice* d) { return has(d, kAxStanding); }
bool homing(const AxisDevice* d) { return has(d, kAxHoming); }
// Ready for a move of its own: standing, position taken over, not manual, not locked, no parameter error.
bool ready(const AxisDevice* d) {
  return standing(d) && !has(d, kAxNotTakenOver | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError);
}

void command_error(AxisDevice* d, int slot, int kind, int arg = 0) {
  d->cmd_error_kind = static_cast<uint8_t>(kind);
  d->cmd_error_slot = static_cast<uint8_t>(slot);
  d->cmd_error_arg = static_cast<uint8_t>(arg);
  d->status |= kAxCommandError;
}

void parameter_error(AxisDevice* d, int slot) {
  d->par_error_kind = 1;
  d->par_error_slot = static_cast<uint8_t>(slot);
  d->par_error_arg = 0;
}

AxisMoveProfile* spare(AxisDevice* d) { return d->active == &d->profiles[0] ? &d->profiles[1] : &d->profiles[0]; }

bool jerk_kind(const AxisDevice* d) { return d->profile_kind == 1; }

// The device's own position becomes the active profile's position (leaving a manual state).
void take_over_position(AxisDevice* d) {
  d->active->current_position = d->position_counter;
  d->active->target = d->position_counter;
  d->active->current_speed = 0.0;
}

int32_t to_pulses_up(const AxisDevice* d, int32_t value) {
  return plan_clamp_i32(std::ceil(static_cast<double>(value) * d->scale * 0.1));
}

// Starts a move of the device's own towards `target` (pulses) at speed limit `limit` (pulses per time unit).
int start_move_pulses(AxisDevice* d, double target, double limit) {
  AxisMoveProfile* p = spare(d);
  AxisMoveProfile saved = *p;
  const double u = std::fabs(d->active->current_speed);
  if (axis_profile_compute(p, true, target, limit, d->speed_max, d->accel_rate, d->decel_rate,
                           d->active->current_position, u, jerk_kind(d)) != 0) {
    *p = saved;
    return 1;
  }
  d->active = p;
  d->status &= static_cast<uint16_t>(~kAxStanding);
  return 0;
}

// Store-and-reconfigure rule of several write slots: with a parameter error only store;
// standing and not locked: store and run the routine; otherwise refused with kind 2.
template <typename Store, typename Run>
void idle_reconfigure(AxisDevice* d, int slot, Store store, Run run) {
  if (param_error(d)) {
    store();
    return;
  }
  if ((d->status & 0x210) == 0x10) {
    store();
    run();
    return;
  }
  command_error(d, slot, 2);
}

void rescale(AxisDevice* d) {
  axis_scaling(d, d->pulse, d->measure, d->timebase_type, d->per_second);
  axis_output_scaling(d);
}

}  // namespace

int axis_profile_compute(AxisMoveProfile* p, bool check, double T, double L1, double L2, double A, double D, double p0,
                         double u, bool jerk) {
  const double acc = std::fabs(A), dec = std::fabs(D);
  const double distance = std::fabs(T - p0);
  // A device without a positive acceleration or deceleration cannot plan a move.
  if (!(acc > 0.0) || !(dec > 0.0)) return 1;
  if (check && distance < 0.5 / dec * u * u) return 1;
  p->distance = distance;
  p->target = T;
  p->speed_limit = L1 < L2 ? L1 : L2;
  p->acceleration = acc;
  p->deceleration = dec;
  double peak = std::sqrt((u * u / acc + 2.0 * distance) / (1.0 / acc + 1.0 / dec));
  if (peak > p->speed_limit) peak = p->speed_limit;
  if (peak < 0.0) peak = 0.0;
  p->peak_speed = peak;
  double rate = acc;
  if (peak != u) {
    if (std::fabs(u) > peak) rate = dec;
    p->accel_time = std::fabs(peak - u) / rate;
  } else {
    p->accel_time = 0.0;
  }
  p->decel_time = peak / dec;
  p->accel_distance = std::fabs(0.5 / rate * (peak * peak - u * u));
  p->decel_distance = 0.5 / dec * peak * peak;
  p->cruise_distance = distance - p->accel_distance - p->decel_distance;
  p->cruise_time = peak > 0.0 ? p->cruise_distance / peak : 0.0;
  p->phase = 2;
  p->accel_jerk = p->decel_jerk = 0.0;
  p->accel_first_half = p->accel_second_half = p->decel_first_half = 0.0;
  if (jerk) {
    p->decel_jerk = p->decel_time > 0.0 ? 4.0 * peak / (p->decel_time * p->decel_time) : 0.0;
    p->decel_first_half = p->decel_distance * kStopFirstHalf;
    if (p->accel_time != 0.0) {
      const double ta = p->accel_time;
      p->accel_jerk = 4.0 * (peak - u) / (ta * ta);
      p->accel_first_half = u * ta * 0.5 + p->accel_jerk * ta * ta * ta * 0.020833333333333332;
      p->accel_second_half = p->accel_distance - p->accel_first_half;
      p->phase = 5;
    } else {
      p->phase = 4;
    }
  }
  p->negative = T <= p0 ? 1 : 0;
  if (std::fabs(u) > peak) p->acceleration = -p->acceleration;
  p->start_position = p->current_position = p0;
  p->start_speed = p->current_speed = u;
  p->running_a = 0.0;
  p->start_speed_copy = u;
  p->running_b = 0.0;
  p->elapsed = 0.0;
  return 0;
}

void axis_controlled_stop(AxisDevice* d, bool jerk) {
  AxisMoveProfile* p = d->active;
  if (p->phase == 3 || p->phase == 7 || p->phase == 8) return;
  const double v = p->current_speed, x = p->current_position;
  const double dec = std::fabs(p->deceleration) > 0.0 ? std::fabs(p->deceleration) : d->decel_rate;
  p->start_position = x;
  p->peak_speed = v;
  p->elapsed = 0.0;
  if (dec > 0.0) {
    p->deceleration = dec;
    p->distance = v * v * 0.5 / dec;
    p->decel_time = std::fabs(v) / dec;
  } else {  // nothing to decelerate with: the stop is immediate
    p->distance = 0.0;
    p->decel_time = 0.0;
  }
  p->target = p->negative ? x - p->distance : x + p->distance;
  if (jerk) {
    p->phase = 7;
    p->decel_jerk = p->decel_time > 0.0 ? 4.0 * std::fabs(v) / (p->decel_time * p->decel_time) : 0.0;
    p->decel_first_half = p->distance * kStopFirstHalf;
  } else {
    p->phase = 3;
  }
}

int axis_positioning_move(AxisDevice* d, double units) {
  for (;;) {
    d->interrupted = 0;
    double target = round_away(units * d->scale);
    if (target > 2147483647.0) target = 2147483647.0;
    if (target < -2147483648.0) target = -2147483648.0;
    const AxisMoveProfile* a = d->active;
    if (!standing(d)) {
      if (!a->negative && target < a->current_position) return 1;
      if (a->negative && target > a->current_position) return 1;
    }
    AxisMoveProfile* p = spare(d);
    AxisMoveProfile saved = *p;
    if (axis_profile_compute(p, true, target, a->speed_limit > 0.0 ? a->speed_limit : d->speed_max, d->speed_max,
                             d->accel_rate, d->decel_rate, a->current_position, std::fabs(a->current_speed),
                             jerk_kind(d)) != 0) {
      *p = saved;
      return 1;
    }
    if (d->interrupted) continue;
    d->active = p;
    d->last_target = plan_clamp_i32(units);
    return 0;
  }
}

bool axis_position_shift(AxisDevice* d, int64_t p) {
  const int64_t delta = p - d->position_counter;
  if (standing(d)) {
    d->position_counter = static_cast<int32_t>(p);
    d->active->current_position += static_cast<double>(delta);
    d->second_counter = static_cast<int32_t>(d->second_counter + delta);
    d->output_copy = static_cast<int32_t>(d->output_copy + delta);
    if (d->output_channel == 0) d->input_counter = static_cast<uint16_t>(d->position_counter & 0xFFFF);
    d->fraction_remainder = 0.0;
    return false;
  }
  const AxisMoveProfile* a = d->active;
  if ((!a->negative && static_cast<double>(p) > a->target) || (a->negative && static_cast<double>(p) < a->target))
    return true;
  AxisMoveProfile* s = spare(d);
  AxisMoveProfile saved = *s;
  if (axis_profile_compute(s, false, a->target, a->speed_limit, d->speed_max, d->accel_rate, d->decel_rate,
                           a->current_position + static_cast<double>(delta), std::fabs(a->current_speed),
                           jerk_kind(d)) != 0) {
    *s = saved;
    return true;
  }
  d->position_counter = static_cast<int32_t>(p);
  d->second_counter = static_cast<int32_t>(d->second_counter + delta);
  d->output_copy = static_cast<int32_t>(d->output_copy + delta);
  d->active = s;
  return false;
}

void axis_scaling(AxisDevice* d, double P, double M, int t, int f) {
  d->per_second = static_cast<uint8_t>(f);
  d->timebase_type = static_cast<uint8_t>(t);
  d->measure = static_cast<uint32_t>(M);
  d->pulse = static_cast<uint32_t>(P);
  d->scale = M != 0.0 ? P / M : 0.0;
  d->p10_pulses = plan_clamp_i32(static_cast<double>(d->p10) * d->scale * 0.1);
  d->p11_pulses = plan_clamp_i32(static_cast<double>(d->p11) * d->scale * 0.1);
  double c = 1000.0;
  if (t == 1)
    c = 100.0;
  else if (t == 2)
    c = 10.0;
  else if (t == 3)
    c = 1.0;
  d->speed_factor = f ? d->scale / c : d->scale / (c * 60.0);
  d->speed_max = d->max_velocity * d->speed_factor;
  d->accel_rate = d->accel_time != 0 ? 0.1 / d->accel_time * d->speed_max : d->speed_max;
  d->decel_rate = d->decel_time != 0 ? 0.1 / d->decel_time * d->speed_max : d->speed_max;
  const int32_t step = d->scale > 0.0 ? plan_clamp_i32(std::ceil(1.0 / d->scale)) : 1;
  d->min_pulse_step[0] = d->min_pulse_step[1] = step;
}

int axis_speed_setup(AxisDevice* d, double V, double ta, double td) {
  const double x = V * d->speed_factor;
  const double ar = ta != 0.0 ? 0.1 / ta * x : x;
  const double dr = td != 0.0 ? 0.1 / td * x : x;
  if (!standing(d)) {
    AxisMoveProfile* p = spare(d);
    const AxisMoveProfile* a = d->active;
    AxisMoveProfile saved = *p;
    if (axis_profile_compute(p, true, a->target, a->speed_limit, x, ar, dr, a->current_position,
                             std::fabs(a->current_speed), jerk_kind(d)) != 0) {
      *p = saved;
      return 1;
    }
    d->active = p;
  }
  d->speed_max = x;
  d->accel_rate = ar;
  d->decel_rate = dr;
  d->accel_time = static_cast<uint16_t>(ta);
  d->decel_time = static_cast<uint16_t>(td);
  return 0;
}

void axis_output_scaling(AxisDevice* d) {
  const double s = d->speed_max > 0.0 ? 1.0 / d->speed_max : 0.0;
  d->gain_full = s * 32767.0;
  d->gain21 = d->p21 * 32.767 * s;
  d->gain22 = d->p22 * 32.767 * s;
  d->gain23 = d->p23 != 0 ? d->sample_time * d->gain21 / d->p23 : 0.0;
}

bool axis_check_parameters(AxisDevice* d) {
  int slot = 0;
  if (d->measure == 0)
    slot = 1;
  else if (d->pulse == 0)
    slot = 2;
  else if (d->max_velocity <= 0)
    slot = 7;
  else if (d->home_velocity < 0)
    slot = 8;
  else if (d->home_velocity2 < 0)
    slot = 9;
  else if (d->p10 < 0)
    slot = 10;
  else if (d->p11 < 0)
    slot = 11;
  else if (d->counting_mode < 0 || d->counting_mode > 4)
    slot = 12;
  else if (d->p13 < 0 || d->p13 > 4)
    slot = 13;
  else if (d->profile_kind < 0 || d->profile_kind > 2)
    slot = 14;
  else if (d->p22 > 2000)
    slot = 22;
  else if (d->p25 < 0 || d->p25 > 3)
    slot = 25;
  else if (d->home_direction != 0 && d->home_direction != 1)
    slot = 26;
  else if (d->home_input_logic != 0 && d->home_input_logic != 1)
    slot = 27;
  else if (d->per_second > 1)
    slot = 28;
  else if (d->device_max_limit < d->device_min_limit)
    slot = 4;
  else if (d->move_speed < 0)
    slot = 32;
  if (slot != 0) {
    parameter_error(d, slot);
    d->status |= kAxParameterError;
    return false;
  }
  d->par_error_kind = d->par_error_slot = d->par_error_arg = 0;
  d->status &= static_cast<uint16_t>(~kAxParameterError);
  return true;
}

int axis_apply_parameters(AxisDevice* d) {
  d->status |= kAxStanding;
  d->sample_counter = d->samples_per_32 > 0 ? d->samples_per_32 - 1u : 0u;
  d->second_counter = d->position_counter;
  d->output_copy = d->position_counter;
  d->speed_factor = 0.0;
  if (param_error(d)) return 1024;
  axis_scaling(d, d->pulse, d->measure, d->timebase_type, d->per_second);
  axis_speed_setup(d, d->max_velocity, d->accel_time, d->decel_time);
  axis_output_scaling(d);
  d->p10_pulses = to_pulses_up(d, d->p10);
  d->p11_pulses = to_pulses_up(d, d->p11);
  return 0;
}

int axis_reconfigure(AxisDevice* d) {
  d->active = &d->profiles[0];
  if (!axis_check_parameters(d)) return 1024;
  return axis_apply_parameters(d);
}

void axis_device_init(AxisDevice* d, const AxisStartValues& v) {
  std::memset(d, 0, sizeof(*d));
  d->sample_time = v.sample_time;
  d->slot_index = v.slot_index;
  d->flag_byte = 1;
  d->reconfigure = axis_reconfigure;
  d->measure = v.measure;
  d->pulse = v.pulse;
  d->device_max_limit = v.device_max_limit;
  d->device_min_limit = v.device_min_limit;
  d->max_velocity = v.max_velocity;
  d->home_velocity = v.home_velocity;
  d->home_velocity2 = v.home_velocity2;
  d->home_offset = v.home_offset;
  d->p11 = 999999;
  d->accel_time = d->decel_time = v.ramp_time;
  d->home_direction = v.home_direction;
  d->home_input_logic = v.home_input_logic;
  d->timebase_type = 3;
  d->output_table = v.output_cells;
  d->active = &d->profiles[0];
  axis_device_reset(d);
}

void axis_device_reset(AxisDevice* d) {
  d->active = &d->profiles[0];
  if (d->scale == 0.0) d->scale = 1.0;
  d->min_pulse_step[0] = d->min_pulse_step[1] = plan_clamp_i32(std::ceil(1.0 / d->scale));
  d->active->current_position = d->position_counter;
  d->samples_per_32 = d->sample_time > 0 ? static_cast<uint16_t>((32 + d->sample_time - 1) / d->sample_time) : 0;
  d->status = static_cast<uint16_t>((d->status & 0xF053) | 0x11);
  d->status2 &= static_cast<uint16_t>(~0x7u);
  d->status3 &= static_cast<uint16_t>(~0x1Fu);
  // Channels 0..10 map to one of the six output cells of the owner's table.
  const uint16_t channel = static_cast<uint16_t>(d->output_channel) & 0xFFFE;
  if (channel <= 10) {
    d->status2 |= 1u << 6;
    d->output_cell = d->output_table ? &d->output_table[channel / 2] : nullptr;
    if (d->output_cell) *d->output_cell = plan_clamp_i32(d->active->current_position);
  }
  if (d->output_channel == 0) d->input_counter = static_cast<uint16_t>(d->position_counter & 0xFFFF);
  d->output_bits |= 1u << 3;
  if (d->reconfigure) d->reconfigure(d);
}

int32_t axis_read(AxisDevice* d, int slot) {
  const AxisMoveProfile* a = d->active;
  const double sc = d->scale != 0.0 ? d->scale : 1.0;
  switch (slot) {
    case 1: return static_cast<int32_t>(d->measure);
    case 2: return static_cast<int32_t>(d->pulse);
    case 3: return d->device_max_limit;
    case 4: return d->device_min_limit;
    case 5: return d->home_offset;
    case 6: return d->p6;
    case 7: return d->max_velocity;
    case 8: return d->home_velocity;
    case 9: return d->home_velocity2;
    case 10: return d->p10;
    case 11: return d->p11;
    case 12: return d->counting_mode;
    case 13: return d->p13;
    case 14: return d->profile_kind;
    case 15: return d->accel_time;
    case 16: return d->decel_time;
    case 17: return d->p17;
    case 18: return plan_clamp_i32(d->p18 / sc * 10.0);
    case 19: return plan_clamp_i32(d->p19 / sc * 10.0);
    case 20: return d->p20;
    case 21: return d->p21;
    case 22: return d->p22;
    case 23: return d->p23;
    case 24: return d->p24;
    case 25: return d->p25;
    case 26: return d->home_direction;
    case 27: return d->home_input_logic;
    case 28: return d->per_second;
    case 29: return d->timebase_type;
    case 30: return d->p30;
    case 31: return d->last_target;
    case 32: return d->move_speed;
    case 33: return round32(d->manual_analog * 0.0030518509475997192);
    case 34: {
      const double den = static_cast<double>(d->samples_per_32) * d->speed_factor * d->sample_time;
      return den != 0.0 ? round32(d->sample_count_value / den) : 0;
    }
    case 35: {
      const double den = static_cast<double>(d->samples_per_32) * 4.0 * d->sample_time;
      d->read35 = den != 0.0 ? round32(1000.0 / den * d->sample_count_value) : 0;
      return d->read35;
    }
    case 36: return plan_clamp_i32(d->position_counter / sc);
    case 37: return d->position_counter;
    case 38: return plan_clamp_i32(d->cleared_counter_a / sc * 10.0);
    case 39:
    case 40:
    case 41:
    case 42: return round32(d->analog[slot - 39]);
    case 43: return d->last_command_word;
    case 44:
      if (d->status & kAxRecomputePosition) {
        double v = a->current_position / sc;
        if (d->counting_mode == 2 || d->counting_mode == 4) v = -v;
        d->position_value = plan_clamp_i32(v);
        d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      }
      return d->position_value;
    case 45: return plan_clamp_i32(a->current_position / sc);
    case 46: return plan_clamp_i32((a->negative ? a->target + a->decel_distance : a->target - a->decel_distance) / sc);
    case 47: return d->cmd_error_kind;
    case 48: return d->cmd_error_slot;
    case 49: return d->cmd_error_arg;
    case 50: return d->par_error_kind;
    case 51: return d->par_error_slot;
    case 52: return d->par_error_arg;
    case 53: return (d->status3 >> 2) & 1;
    case 54: return d->status & 1;
    case 55: return (d->status >> 1) & 1;
    case 56: return (d->status >> 3) & 1;
    case 57: return (d->status >> 4) & 1;
    case 58: return (d->status >> 2) & 1;
    case 59: return a->negative ? 1 : 0;
    case 60: return (d->status >> 5) & 1;
    case 61: return (d->status >> 6) & 1;
    case 62: return (d->status >> 7) & 1;
    case 63: return (d->status >> 8) & 1;
    case 64:
      return (a->accel_time > 0 && a->acceleration > 0 && (a->phase == 2 || a->phase == 5 || a->phase == 6)) ? 1 : 0;
    case 65:
      return ((a->decel_time > 0 && (a->phase == 3 || a->phase == 7 || a->phase == 8)) ||
              (a->accel_time > 0 && a->acceleration < 0 && (a->phase == 2 || a->phase == 5 || a->phase == 6)))
                 ? 1
                 : 0;
    case 66: return (a->cruise_time > 0 && a->phase == 4) ? 1 : 0;
    case 67: return (d->status >> 11) & 1;
    case 68: return (d->status >> 10) & 1;
    case 69: return (d->status3 >> 1) & 1;
    case 70: return d->output_bits & 1;
    case 71: return d->output_bits & 2;
    case 72: return (d->status >> 9) & 1;
    default: return 0;
  }
}

void axis_write(AxisDevice* d, int slot, int32_t value) {
  switch (slot) {
    case 1:
    case 2:
      if (value <= 0) return command_error(d, slot, 1);
      idle_reconfigure(
          d, slot, [&] { (slot == 1 ? d->measure : d->pulse) = static_cast<uint32_t>(value); }, [&] { rescale(d); });
      return;
    case 3:
    case 4:
      if (locked(d)) return command_error(d, slot, 2);
      (slot == 3 ? d->device_max_limit : d->device_min_limit) = value;
      return;
    case 5: d->home_offset = value; return;
    case 7:
      if (value <= 0) return command_error(d, 7, 1);
      idle_reconfigure(
          d, 7, [&] { d->max_velocity = value; },
          [&] {
            axis_speed_setup(d, d->max_velocity, d->accel_time, d->decel_time);
            axis_output_scaling(d);
          });
      return;
    case 8:
    case 9:
      if (value <= 0 || value > d->max_velocity) return command_error(d, slot, 1);
      (slot == 8 ? d->home_velocity : d->home_velocity2) = value;
      return;
    case 10:
    case 11:
      if (value < 0) return command_error(d, slot, 1);
      (slot == 10 ? d->p10 : d->p11) = value;
      if (!param_error(d)) (slot == 10 ? d->p10_pulses : d->p11_pulses) = to_pulses_up(d, value);
      return;
    case 12:
    case 13:
      if (value < 0 || value > 4) return command_error(d, slot, 1);
      if (slot == 12 && (d->status3 & 2)) return command_error(d, 12, 2);
      (slot == 12 ? d->counting_mode : d->p13) = value;
      return;
    case 14:
      if (!param_error(d)) {
        if (value < 0 || value >= 3) return command_error(d, 14, 1);
        if (!standing(d)) return command_error(d, 14, 2);
      }
      d->profile_kind = value;
      return;
    case 15:
    case 16: {
      if (value < 0) return command_error(d, slot, 1);
      uint16_t& t = slot == 15 ? d->accel_time : d->decel_time;
      const uint16_t v16 = value > 65535 ? 65535 : static_cast<uint16_t>(value);
      if (param_error(d)) {
        t = v16;
        return;
      }
      if (locked(d)) return command_error(d, slot, 2);
      const double ta = slot == 15 ? v16 : d->accel_time, td = slot == 16 ? v16 : d->decel_time;
      if (axis_speed_setup(d, d->max_velocity, ta, td) != 0) return command_error(d, slot, 2);
      return;
    }
    case 17:
    case 20:
      if (value < 0) return command_error(d, slot, 1);
      (slot == 17 ? d->p17 : d->p20) = value;
      return;
    case 18: d->p18 = value; return;
    case 19: d->p19 = value; return;
    case 30: d->p30 = value; return;
    case 21:
      if (value < 0) return command_error(d, 21, 1);
      d->p21 = static_cast<uint16_t>(value > 65535 ? 65535 : value);
      axis_output_scaling(d);
      return;
    case 22:
      if (value > 2000) return command_error(d, 22, 1);
      d->p22 = static_cast<uint16_t>(value < 0 ? 0 : value);
      d->gain22 = d->speed_max > 0.0 ? d->p22 * 32.767 / d->speed_max : 0.0;
      return;
    case 23:
      if (value < 0) return command_error(d, 23, 1);
      d->p23 = static_cast<uint16_t>(value > 65535 ? 65535 : value);
      if (value == 0) {
        d->gain23 = 0.0;
        d->analog[0] = 0.0;
      } else {
        d->gain23 = d->sample_time * d->gain21 / d->p23;
      }
      return;
    case 25:
      if (value < 0 || value > 3) return command_error(d, 25, 1);
      if (homing(d) && !param_error(d)) return command_error(d, 25, 2);
      d->p25 = value;
      return;
    case 26:
    case 27:
      if (value != 0 && value != 1) return command_error(d, slot, 1);
      if (homing(d) && !param_error(d)) return command_error(d, slot, 2);
      (slot == 26 ? d->home_direction : d->home_input_logic) = value;
      return;
    case 28:
      if (value != 0 && value != 1) return command_error(d, 28, 1);
      idle_reconfigure(
          d, 28, [&] { d->per_second = static_cast<uint8_t>(value); }, [&] { rescale(d); });
      return;
    case 29:
      if (value < 0 || value > 3) return command_error(d, 29, 1);
      idle_reconfigure(
          d, 29, [&] { d->timebase_type = static_cast<uint8_t>(value); }, [&] { rescale(d); });
      return;
    case 31:
      if (value < d->device_min_limit || value > d->device_max_limit) return command_error(d, 31, 1);
      if (standing(d) || locked(d) || param_error(d)) {
        d->last_target = value;
        return;
      }
      if (axis_positioning_move(d, value) != 0) command_error(d, 31, 2);
      return;
    case 32:
      if (value < 0 || value > d->max_velocity) return command_error(d, 32, 1);
      if (!(homing(d) || standing(d) || locked(d) || param_error(d))) {
        AxisMoveProfile* p = spare(d);
        const AxisMoveProfile* a = d->active;
        AxisMoveProfile saved = *p;
        if (axis_profile_compute(p, true, a->target, value * d->speed_factor, d->speed_max, d->accel_rate,
                                 d->decel_rate, a->current_position, std::fabs(a->current_speed), jerk_kind(d)) != 0) {
          *p = saved;
          return command_error(d, 32, 2);
        }
        d->active = p;
      }
      d->move_speed = value;
      return;
    case 33:
      if (value < -100 || value > 100) return command_error(d, 33, 1);
      if (!has(d, kAxManualAnalog) || locked(d) || param_error(d)) return command_error(d, 33, 2);
      d->manual_analog = value * 327.67;
      return;
    case 36:
    case 37: {
      if (locked(d)) return command_error(d, slot, 2);
      const double shift = slot == 36 ? round_away(value * d->scale) : static_cast<double>(value);
      const double target = static_cast<double>(d->position_counter) + shift;
      if (target > 2147483647.0 || target < -2147483648.0 || axis_position_shift(d, static_cast<int64_t>(target)))
        command_error(d, slot, 2);
      return;
    }
    case 43: {
      d->last_command_word = value;
      const uint32_t w = static_cast<uint32_t>(value);
      if (w < 0x1000000u) return;
      const uint32_t top = w >> 24, low = w & 0xFFFFFFu;
      switch (top) {
        case 1:
          if (!ready(d)) return command_error(d, 43, 3);
          if (start_move_pulses(d, low != 0 ? 2147483647.0 : -2147483647.0, d->move_speed * d->speed_factor) != 0)
            command_error(d, 43, 3);
          return;
        case 2: d->command_counter = static_cast<int32_t>(low); return;
        case 3:
          d->command_flag = static_cast<uint8_t>(low & 0xFF);
          d->command_counter = 0;
          return;
        case 4: d->command_value = static_cast<int32_t>(low); return;
        default: return command_error(d, 43, 2, static_cast<int>(top));
      }
    }
    case 44:
      if (d->status & kAxStatus1) return command_error(d, 44, 2);
      d->position_value = value;
      d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      return;
    case 73:
      if (d->counting_mode == 0 || param_error(d)) return command_error(d, 73, 3);
      if (value == 1) {
        d->status3 |= 2;
        if (d->counting_mode >= 1 && d->counting_mode <= 4) {
          d->status3 &= static_cast<uint16_t>(~2u);
          command_error(d, 73, 3);
        }
      } else {
        d->status3 &= static_cast<uint16_t>(~2u);
      }
      return;
    case 74:
      if (value == 1) {
        d->active->phase = 0;
        d->status2 &= static_cast<uint16_t>(~2u);
        d->cleared_counter_a = d->cleared_counter_b = 0;
        d->status &= static_cast<uint16_t>(~kAxHoming);
        d->status |= kAxNotTakenOver | kAxStanding;
        return;
      }
      if (value == 0 && (d->status & kAxNotTakenOver)) {
        d->active->current_position = d->position_counter;
        d->status &= static_cast<uint16_t>(~kAxNotTakenOver);
        return;
      }
      return command_error(d, 74, 3, param_error(d) ? 2 : 1);
    case 75:
      if (has(d, kAxNotTakenOver | kAxStanding | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError))
        return command_error(d, 75, 3);
      axis_controlled_stop(d, jerk_kind(d));
      d->status &= static_cast<uint16_t>(~kAxHoming);
      d->status2 &= static_cast<uint16_t>(~2u);
      return;
    case 76: {
      if (!ready(d)) return command_error(d, 76, 3);
      double t = d->last_target;
      if (t > d->device_max_limit) t = d->device_max_limit;
      if (t < d->device_min_limit) t = d->device_min_limit;
      if (start_move_pulses(d, round_away(t * d->scale), d->move_speed * d->speed_factor) != 0) command_error(d, 76, 3);
      return;
    }
    case 77: {
      const bool ok = d->p25 != 2 &&
                      !has(d, kAxNotTakenOver | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError) &&
                      d->p11 != 0 && d->home_velocity > 0 && d->home_velocity2 > 0 &&
                      (d->home_request_counter != 0 || standing(d)) && (d->p25 != 1 || d->flag_byte);
      if (!ok) return command_error(d, 77, 3);
      d->status |= kAxHoming;
      d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      d->status3 &= static_cast<uint16_t>(~1u);
      d->home_request_counter = 0;
      return;
    }
    case 78:
      if (locked(d) || param_error(d)) return command_error(d, 78, 3);
      if (value == 1) {
        if (!has(d, kAxHeld)) take_over_position(d);
        d->status |= kAxHeld;
      } else {
        d->status &= static_cast<uint16_t>(~kAxHeld);
      }
      return;
    case 79:
    case 80: {
      const double limit = slot == 79 ? d->device_max_limit : d->device_min_limit;
      const double pos = d->active->current_position / (d->scale != 0.0 ? d->scale : 1.0);
      const bool behind = slot == 79 ? limit < pos : limit > pos;
      if (!ready(d) || behind) return command_error(d, slot, 3);
      if (start_move_pulses(d, round_away(limit * d->scale), d->move_speed * d->speed_factor) != 0)
        command_error(d, slot, 3);
      return;
    }
    case 81:
      if (locked(d) || param_error(d)) return command_error(d, 81, 3);
      if (value == 1) {
        d->status |= kAxManualAnalog;
      } else {
        if (has(d, kAxManualAnalog)) take_over_position(d);
        d->status &= static_cast<uint16_t>(~kAxManualAnalog);
      }
      return;
    case 82:
      if (param_error(d)) return command_error(d, 82, 3);
      d->status3 &= static_cast<uint16_t>(~4u);
      return;
    case 83:
      if (locked(d) || param_error(d)) return command_error(d, 83, 3);
      d->output_bits = static_cast<uint8_t>(value ? (d->output_bits | 1u) : (d->output_bits & ~1u));
      return;
    case 84:
      if (!standing(d) || locked(d) || param_error(d)) return command_error(d, 84, 3);
      d->output_bits = static_cast<uint8_t>(value ? (d->output_bits | 2u) : (d->output_bits & ~2u));
      return;
    case 85:
      if (locked(d) || param_error(d) || (value == 1 && !standing(d)) || (value != 1 && !has(d, kAxManual)))
        return command_error(d, 85, 3);
      if (value == 1) {
        d->status |= kAxManual;
      } else {
        d->status &= static_cast<uint16_t>(~kAxManual);
        if (!has(d, kAxNotTakenOver)) take_over_position(d);
      }
      return;
    case 86: {
      if (param_error(d) || locked(d)) return command_error(d, 86, 3);
      if (d->status & kAxRecomputePosition) axis_read(d, 44);
      const double want = d->position_value * d->scale + d->fraction_remainder;
      const double whole = std::trunc(want);
      const double target = d->active->current_position + whole;
      if (start_move_pulses(d, target, d->move_speed * d->speed_factor) != 0) return command_error(d, 86, 3);
      d->fraction_remainder = want - whole;
      return;
    }
    case 87: d->status &= static_cast<uint16_t>(~kAxRecomputePosition); return;
    case 88:
      if (param_error(d)) axis_reconfigure(d);
      return;
    case 89:
      d->cmd_error_kind = d->cmd_error_slot = d->cmd_error_arg = 0;
      d->status &= static_cast<uint16_t>(~kAxCommandError);
      return;
    default: return;
  }
}
