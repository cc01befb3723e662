// Emulated axis devices: read and write slots, single-axis profiles, scaling, parameter check.
#include "axis_device.h"
#include "plan_math.h"

#include <cmath>
#include <cstring>

namespace {

// Top byte of a command word written to AX_COMMAND_WORD; the low 24 bits are its argument.
enum CommandWordKind : uint32_t { kWordMove = 1, kWordSetCounter = 2, kWordSetFlag = 3, kWordSetValue = 4 };

// A stop from speed v in time t covers v*t/2. With constant jerk 4v/t², its first half covers
// v*t/2 - v*t/12 = 5/12 v*t, and 5/12 divided by 1/2 is 5/6.
constexpr double kStopFirstHalf = 0.8333333333333334;  // share of a jerk-limited stop in its first half

// Halves round away from zero, as std::round does, before the value is limited to 32 bits.
int32_t round32(double v) { return plan_clamp_i32(std::round(v)); }

// Rounds to the next whole number away from zero: 2.1 gives 3 and -2.1 gives -3, so a small
// nonzero distance does not shrink to 0 pulses.
double round_away(double v) { return v < 0 ? -std::ceil(-v) : std::ceil(v); }

// True as soon as one of the given bits is set. Callers rely on this when they pass several
// refusal conditions in one mask.
bool has(const AxisDevice* d, uint16_t bits) { return (d->status & bits) != 0; }
bool param_error(const AxisDevice* d) { return has(d, kAxParameterError); }
bool locked(const AxisDevice* d) { return has(d, kAxLocked); }
bool standing(const AxisDevice* d) { return has(d, kAxStanding); }
bool homing(const AxisDevice* d) { return has(d, kAxHoming); }
// Ready for a move of its own: standing, position taken over, not manual, not locked, no parameter error.
bool ready(const AxisDevice* d) {
  // The mask is a list of blocking states; a single one of them is enough to make the device not
  // ready.
  return standing(d) && !has(d, kAxNotTakenOver | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError);
}

// axis_write returns nothing, so a refusal is visible only here: kind, slot and argument overwrite
// those of the previous refusal, and the status bit stays set until AX_CMD_CLEAR_COMMAND_ERROR or
// a reset.
void command_error(AxisDevice* d, int slot, int kind, int arg = 0) {
  d->cmd_error_kind = static_cast<uint8_t>(kind);
  d->cmd_error_slot = static_cast<uint8_t>(slot);
  d->cmd_error_arg = static_cast<uint8_t>(arg);
  d->status |= kAxCommandError;
}

// Fills in the error fields only. The status bit kAxParameterError is set by the caller,
// axis_check_parameters.
void parameter_error(AxisDevice* d, int slot) {
  d->par_error_kind = 1;
  d->par_error_slot = static_cast<uint8_t>(slot);
  d->par_error_arg = 0;
}

// The two profiles work as a double buffer: a new plan is computed in the one not in use, and
// switching d->active puts it into effect. A refused plan therefore leaves the running move as it
// was.
AxisMoveProfile* spare(AxisDevice* d) { return d->active == &d->profiles[0] ? &d->profiles[1] : &d->profiles[0]; }

// Only kind 1 plans jerk-limited ramps; the other accepted kinds, 0 and 2, get constant
// acceleration.
bool jerk_kind(const AxisDevice* d) { return d->profile_kind == 1; }

// The device's own position becomes the active profile's position (leaving a manual state).
void take_over_position(AxisDevice* d) {
  // Target and position are made equal and the speed zero, so the profile has no distance left to
  // travel from a place the device has since moved away from.
  d->active->current_position = d->position_counter;
  d->active->target = d->position_counter;
  d->active->current_speed = 0.0;
}

// The value counts tenths of a unit, hence the 0.1. Rounding up keeps a part of a pulse: 7 at
// scale 2 is 1.4 pulses and gives 2.
int32_t to_pulses_up(const AxisDevice* d, int32_t value) {
  return plan_clamp_i32(std::ceil(static_cast<double>(value) * d->scale * 0.1));
}

// Starts a move of the device's own towards `target` (pulses) at speed limit `limit` (pulses per time unit).
int start_move_pulses(AxisDevice* d, double target, double limit) {
  // Plans in the spare profile from the present position and speed, and switches over only on
  // success. Returns 1 when the plan is refused, with the active profile and the standing bit
  // unchanged.
  AxisMoveProfile* p = spare(d);
  AxisMoveProfile saved = *p;
  // The planner works with the size of the speed; the direction follows from target and start
  // position.
  const double u = std::fabs(d->active->current_speed);
  if (axis_profile_compute(p, true, target, limit, d->speed_max, d->accel_rate, d->decel_rate,
                           d->active->current_position, u, jerk_kind(d)) != 0) {
    *p = saved;
    return 1;
  }
  d->active = p;
  // The standing bit goes only once the new profile is active, so a refused start still leaves the
  // device standing.
  d->status &= static_cast<uint16_t>(~kAxStanding);
  return 0;
}

// Store-and-reconfigure rule of several write slots: with a parameter error only store;
// standing and not locked: store and run the routine; otherwise refused with kind 2.
template <typename Store, typename Run>
void idle_reconfigure(AxisDevice* d, int slot, Store store, Run run) {
  // Stored values are enough here: AX_CMD_RECHECK_PARAMETERS later checks them and rebuilds the
  // derived ones through axis_reconfigure.
  if (param_error(d)) {
    store();
    return;
  }
  // 0x10 is the standing bit and 0x200 the locked bit, as axis_read reports them. Comparing with
  // 0x10 tests "standing and not locked" in one step.
  if ((d->status & 0x210) == 0x10) {
    // The order matters, because the routine reads the new value back from the device.
    store();
    run();
    return;
  }
  command_error(d, slot, kDevErrState);
}

// Output gains are derived from speed_max, which axis_scaling recomputes, so they have to be
// refreshed second.
void rescale(AxisDevice* d) {
  axis_scaling(d, d->pulse, d->measure, d->timebase_type, d->per_second);
  axis_output_scaling(d);
}

}  // namespace

// Plans a ramp to a peak speed, a cruise and a ramp to zero from position p0 and speed u to target
// T, with L1 and L2 as speed limits and A and D as ramp rates. Speeds are magnitudes. Example:
// distance 100, u 0, both rates 2, limit 10 gives ramps of 25 in time 5 each and a cruise of 50 in
// time 5. Returns 1 on refusal, before anything in p is written.
int axis_profile_compute(AxisMoveProfile* p, bool check, double T, double L1, double L2, double A, double D, double p0,
                         double u, bool jerk) {
  const double acc = std::fabs(A), dec = std::fabs(D);
  const double distance = std::fabs(T - p0);
  // A device without a positive acceleration or deceleration cannot plan a move.
  if (!(acc > 0.0) || !(dec > 0.0)) return 1;
  // Braking from u needs u²/(2*dec). With u 10 and dec 2 that is 25, so a distance of 20 is
  // refused and exactly 25 is accepted. Callers that pass check as false skip this test.
  if (check && distance < 0.5 / dec * u * u) return 1;
  p->distance = distance;
  p->target = T;
  p->speed_limit = L1 < L2 ? L1 : L2;
  p->acceleration = acc;
  p->deceleration = dec;
  // Solves distance = (peak² - u²)/(2*acc) + peak²/(2*dec) for peak, the speed at which both ramps
  // just fill the distance and no cruise remains.
  double peak = std::sqrt((u * u / acc + 2.0 * distance) / (1.0 / acc + 1.0 / dec));
  // When the limit cuts the peak, the ramps get shorter and the rest of the distance becomes
  // cruise.
  if (peak > p->speed_limit) peak = p->speed_limit;
  if (peak < 0.0) peak = 0.0;
  p->peak_speed = peak;
  double rate = acc;
  // Already at peak speed means no first ramp. Above the peak, for example after the speed limit
  // was lowered, the first ramp slows down and uses the deceleration rate.
  if (peak != u) {
    if (std::fabs(u) > peak) rate = dec;
    p->accel_time = std::fabs(peak - u) / rate;
  } else {
    p->accel_time = 0.0;
  }
  p->decel_time = peak / dec;
  // Uses the rate chosen above, so the distance is right for speeding up and for slowing down; the
  // absolute value keeps it positive in both cases.
  p->accel_distance = std::fabs(0.5 / rate * (peak * peak - u * u));
  p->decel_distance = 0.5 / dec * peak * peak;
  p->cruise_distance = distance - p->accel_distance - p->decel_distance;
  // A peak of zero has no cruise, and the test avoids dividing by it.
  p->cruise_time = peak > 0.0 ? p->cruise_distance / peak : 0.0;
  // Phase numbers as axis_read groups them: 2, 5 and 6 are the first ramp, 4 is cruise, 3, 7 and 8
  // are braking. Here 2 stands for the constant-rate ramp and 5 for the jerk-limited one.
  p->phase = 2;
  p->accel_jerk = p->decel_jerk = 0.0;
  p->accel_first_half = p->accel_second_half = p->decel_first_half = 0.0;
  if (jerk) {
    // The jerk acts upwards for half the time and downwards for the other half. Each half removes
    // jerk*t²/8 of speed, so removing the whole peak needs 4*peak/t². Time and distance stay those
    // of the constant-rate ramp, and the deceleration at mid-ramp is twice the constant rate.
    p->decel_jerk = p->decel_time > 0.0 ? 4.0 * peak / (p->decel_time * p->decel_time) : 0.0;
    p->decel_first_half = p->decel_distance * kStopFirstHalf;
    if (p->accel_time != 0.0) {
      const double ta = p->accel_time;
      // Signed on purpose: negative when the ramp slows down to the peak.
      p->accel_jerk = 4.0 * (peak - u) / (ta * ta);
      // The factor is 1/48, from jerk*(ta/2)³/6. With u 0, peak 10 and ta 5 the jerk is 1.6 and
      // the first half covers about 4.17 of the 25, leaving about 20.83 for the second half.
      p->accel_first_half = u * ta * 0.5 + p->accel_jerk * ta * ta * ta * 0.020833333333333332;
      p->accel_second_half = p->accel_distance - p->accel_first_half;
      p->phase = 5;
    } else {
      // Without a first ramp a jerk-limited profile begins directly in its cruise phase.
      p->phase = 4;
    }
  }
  // A target equal to the start also counts as negative.
  p->negative = T <= p0 ? 1 : 0;
  // The sign tells axis_read whether the first ramp speeds up or slows down; AX_ACCELERATING and
  // AX_BRAKING both depend on it.
  if (std::fabs(u) > peak) p->acceleration = -p->acceleration;
  p->start_position = p->current_position = p0;
  p->start_speed = p->current_speed = u;
  p->running_a = 0.0;
  p->start_speed_copy = u;
  p->running_b = 0.0;
  p->elapsed = 0.0;
  return 0;
}

// Turns the active profile itself into a braking ramp from the present speed to zero, without
// using the spare one. It cannot be refused and changes no status bits, so the caller updates
// those.
void axis_controlled_stop(AxisDevice* d, bool jerk) {
  AxisMoveProfile* p = d->active;
  // A stop already under way is left alone; starting it again would reset elapsed and the ramp
  // data in mid-braking.
  if (p->phase == 3 || p->phase == 7 || p->phase == 8) return;
  const double v = p->current_speed, x = p->current_position;
  // The profile's own rate comes first; the device rate serves profiles that have none.
  const double dec = std::fabs(p->deceleration) > 0.0 ? std::fabs(p->deceleration) : d->decel_rate;
  p->start_position = x;
  p->peak_speed = v;
  p->elapsed = 0.0;
  if (dec > 0.0) {
    p->deceleration = dec;
    // Speed 10 with rate 2 gives a distance of 25 and a time of 5. From position 100 the new
    // target is 125, or 75 in the negative direction.
    p->distance = v * v * 0.5 / dec;
    p->decel_time = std::fabs(v) / dec;
  } else {  // nothing to decelerate with: the stop is immediate
    p->distance = 0.0;
    p->decel_time = 0.0;
  }
  // The old target is replaced by the place where braking ends, so the move finishes there.
  p->target = p->negative ? x - p->distance : x + p->distance;
  if (jerk) {
    p->phase = 7;
    // Same relation as in axis_profile_compute; a zero time occurs when the speed is already zero
    // or there is no rate, and then no jerk is needed.
    p->decel_jerk = p->decel_time > 0.0 ? 4.0 * std::fabs(v) / (p->decel_time * p->decel_time) : 0.0;
    p->decel_first_half = p->distance * kStopFirstHalf;
  } else {
    p->phase = 3;
  }
}

// Redirects the device to a target in units, keeping the active profile's speed limit and present
// speed. Returns 1 when refused. The standing bit is not touched, unlike in start_move_pulses.
int axis_positioning_move(AxisDevice* d, double units) {
  for (;;) {
    // Cleared before the active profile is read, so that an interruption during planning is still
    // seen at the test below.
    d->interrupted = 0;
    double target = round_away(units * d->scale);
    // Limits the target to the 32-bit range in which the position counter is kept.
    if (target > 2147483647.0) target = 2147483647.0;
    if (target < -2147483648.0) target = -2147483648.0;
    const AxisMoveProfile* a = d->active;
    // While moving, a target behind the present position would need a reversal and is refused. One
    // that lies ahead but too close for braking is refused by the planner.
    if (!standing(d)) {
      if (!a->negative && target < a->current_position) return 1;
      if (a->negative && target > a->current_position) return 1;
    }
    AxisMoveProfile* p = spare(d);
    AxisMoveProfile saved = *p;
    // An active profile that was never planned has a speed limit of 0, in which case the device
    // maximum applies.
    if (axis_profile_compute(p, true, target, a->speed_limit > 0.0 ? a->speed_limit : d->speed_max, d->speed_max,
                             d->accel_rate, d->decel_rate, a->current_position, std::fabs(a->current_speed),
                             jerk_kind(d)) != 0) {
      *p = saved;
      return 1;
    }
    // The plan may rest on outdated position or speed, so it is dropped and made again from the
    // present state.
    if (d->interrupted) continue;
    d->active = p;
    // Recorded in units, and only once the new plan is active, so a refused target does not
    // replace the last one.
    d->last_target = plan_clamp_i32(units);
    return 0;
  }
}

// Redefines the present position as p and moves the related counters by the same amount. Returns
// true when refused, in which case nothing has changed.
bool axis_position_shift(AxisDevice* d, int64_t p) {
  // 64 bits, because the difference of two 32-bit positions can exceed 32 bits.
  const int64_t delta = p - d->position_counter;
  if (standing(d)) {
    d->position_counter = static_cast<int32_t>(p);
    d->active->current_position += static_cast<double>(delta);
    d->second_counter = static_cast<int32_t>(d->second_counter + delta);
    d->output_copy = static_cast<int32_t>(d->output_copy + delta);
    if (d->output_channel == 0) d->input_counter = static_cast<uint16_t>(d->position_counter & 0xFFFF);
    // The remainder belongs to earlier relative moves and has no meaning from a newly set
    // position.
    d->fraction_remainder = 0.0;
    return false;
  }
  const AxisMoveProfile* a = d->active;
  // While moving, the target keeps its value, so the new position must not lie beyond it in the
  // direction of travel. Being exactly on it is accepted.
  if ((!a->negative && static_cast<double>(p) > a->target) || (a->negative && static_cast<double>(p) < a->target))
    return true;
  AxisMoveProfile* s = spare(d);
  AxisMoveProfile saved = *s;
  // Plans the rest of the move from the shifted position, without the braking-distance test. Going
  // from 100 to 150 with target 500 leaves 350 to travel instead of 400.
  if (axis_profile_compute(s, false, a->target, a->speed_limit, d->speed_max, d->accel_rate, d->decel_rate,
                           a->current_position + static_cast<double>(delta), std::fabs(a->current_speed),
                           jerk_kind(d)) != 0) {
    *s = saved;
    return true;
  }
  // The counters change only after the plan has succeeded, so counters and profile stay in step.
  d->position_counter = static_cast<int32_t>(p);
  d->second_counter = static_cast<int32_t>(d->second_counter + delta);
  d->output_copy = static_cast<int32_t>(d->output_copy + delta);
  d->active = s;
  return false;
}

// Stores the unit settings and derives from them in order of dependence: scale (pulses per unit),
// speed factor, maximum speed, ramp rates. Example: P 1000, M 500, t 3, f 0 and max_velocity 3000
// give scale 2, factor 2/60 and speed_max 100; an accel_time of 10 then gives rate 1.
void axis_scaling(AxisDevice* d, double P, double M, int t, int f) {
  d->per_second = static_cast<uint8_t>(f);
  d->timebase_type = static_cast<uint8_t>(t);
  d->measure = static_cast<uint32_t>(M);
  d->pulse = static_cast<uint32_t>(P);
  // A zero measure gives scale 0 instead of a division by zero; later steps and axis_read test for
  // that.
  d->scale = M != 0.0 ? P / M : 0.0;
  d->param10_pulses = plan_clamp_i32(static_cast<double>(d->param10) * d->scale * 0.1);
  d->param11_pulses = plan_clamp_i32(static_cast<double>(d->param11) * d->scale * 0.1);
  // Going from t 0 to t 3 the divisor drops tenfold per step, so the same velocity number means
  // ten times the speed. With f 0 velocities are per minute, hence the extra 60.
  double c = 1000.0;
  if (t == 1)
    c = 100.0;
  else if (t == 2)
    c = 10.0;
  else if (t == 3)
    c = 1.0;
  d->speed_factor = f ? d->scale / c : d->scale / (c * 60.0);
  d->speed_max = d->max_velocity * d->speed_factor;
  // The maximum speed is reached after ten time units per count of accel_time. A time of 0 means
  // one time unit, which also avoids the division.
  d->accel_rate = d->accel_time != 0 ? 0.1 / d->accel_time * d->speed_max : d->speed_max;
  d->decel_rate = d->decel_time != 0 ? 0.1 / d->decel_time * d->speed_max : d->speed_max;
  // The smallest whole number of units that makes up at least one pulse: scale 0.3 gives 4, scale
  // 2 gives 1.
  const int32_t step = d->scale > 0.0 ? plan_clamp_i32(std::ceil(1.0 / d->scale)) : 1;
  d->min_pulse_step[0] = d->min_pulse_step[1] = step;
}

// Derives maximum speed and ramp rates from velocity V and the ramp times, using the speed_factor
// that axis_scaling must have set. Returns 1, with nothing stored, if a running move cannot
// continue under the new values. V is not stored; that is left to the caller.
int axis_speed_setup(AxisDevice* d, double V, double ta, double td) {
  const double x = V * d->speed_factor;
  const double ar = ta != 0.0 ? 0.1 / ta * x : x;
  const double dr = td != 0.0 ? 0.1 / td * x : x;
  // A running move is planned anew from its present state to the same target. A standing device
  // has nothing to plan, so the call then succeeds.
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
  // Stored last, so that the device values match the profile that is now active.
  d->speed_max = x;
  d->accel_rate = ar;
  d->decel_rate = dr;
  d->accel_time = static_cast<uint16_t>(ta);
  d->decel_time = static_cast<uint16_t>(td);
  return 0;
}

// Has to follow each change of speed_max. Gains turn a speed into an output value, with speed_max
// giving 32767; a speed_max of 0 switches them off.
void axis_output_scaling(AxisDevice* d) {
  const double s = d->speed_max > 0.0 ? 1.0 / d->speed_max : 0.0;
  d->gain_full = s * 32767.0;
  // The factor 32.767 makes param21 count in thousandths: 1000 gives the same gain as gain_full.
  d->gain21 = d->param21 * 32.767 * s;
  d->gain22 = d->param22 * 32.767 * s;
  // Built on gain21, so it must be computed after it; a param23 of 0 disables it.
  d->gain23 = d->param23 != 0 ? d->sample_time * d->gain21 / d->param23 : 0.0;
}

// Reports only the first failing slot in the order of this chain, so after a correction the next
// check may name another one. A pass clears both the error fields and the status bit.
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
  else if (d->param10 < 0)
    slot = 10;
  else if (d->param11 < 0)
    slot = 11;
  else if (d->counting_mode < 0 || d->counting_mode > 4)
    slot = 12;
  else if (d->param13 < 0 || d->param13 > 4)
    slot = 13;
  else if (d->profile_kind < 0 || d->profile_kind > 2)
    slot = 14;
  else if (d->param22 > 2000)
    slot = 22;
  else if (d->param25 < 0 || d->param25 > 3)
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

// Expects checked parameters and rebuilds the derived values from them. Returns 1024 while a
// parameter error is present, 0 otherwise.
int axis_apply_parameters(AxisDevice* d) {
  // Set first, so that axis_speed_setup below takes its standing path and plans no move.
  d->status |= kAxStanding;
  d->sample_counter = d->samples_per_32 > 0 ? d->samples_per_32 - 1u : 0u;
  d->second_counter = d->position_counter;
  d->output_copy = d->position_counter;
  // Stays 0 if the parameter error ends the function early; AX_SAMPLE_SPEED then reads as 0.
  d->speed_factor = 0.0;
  if (param_error(d)) return 1024;
  // Order is required: the speeds need the factor from axis_scaling, and the gains need speed_max.
  axis_scaling(d, d->pulse, d->measure, d->timebase_type, d->per_second);
  axis_speed_setup(d, d->max_velocity, d->accel_time, d->decel_time);
  axis_output_scaling(d);
  // Replaces the values axis_scaling has just derived with ones rounded up to whole pulses.
  d->param10_pulses = to_pulses_up(d, d->param10);
  d->param11_pulses = to_pulses_up(d, d->param11);
  return 0;
}

// Goes back to the first profile, checks the parameters and applies them only if they pass. On
// failure it returns 1024 and the derived values stay as they were.
int axis_reconfigure(AxisDevice* d) {
  d->active = &d->profiles[0];
  if (!axis_check_parameters(d)) return 1024;
  return axis_apply_parameters(d);
}

// Clears the whole device, then fills in the start values. The caller keeps ownership of the
// output table, whose pointer is stored, so the table must outlive the device.
void axis_device_init(AxisDevice* d, const AxisStartValues& v) {
  std::memset(d, 0, sizeof(*d));
  d->sample_time = v.sample_time;
  d->slot_index = v.slot_index;
  d->flag_byte = 1;
  // Must be set before axis_device_reset, which ends by calling it.
  d->reconfigure = axis_reconfigure;
  d->measure = v.measure;
  d->pulse = v.pulse;
  d->device_max_limit = v.device_max_limit;
  d->device_min_limit = v.device_min_limit;
  d->max_velocity = v.max_velocity;
  d->home_velocity = v.home_velocity;
  d->home_velocity2 = v.home_velocity2;
  d->home_offset = v.home_offset;
  // Must not be 0, since AX_CMD_HOME refuses to start with a zero param11.
  d->param11 = 999999;
  d->accel_time = d->decel_time = v.ramp_time;
  d->home_direction = v.home_direction;
  d->home_input_logic = v.home_input_logic;
  d->timebase_type = 3;
  d->output_table = v.output_cells;
  d->active = &d->profiles[0];
  axis_device_reset(d);
}

// Puts the device into its standing state with the position not taken over, keeping its parameters
// and position counter, and ends with a full reconfigure.
void axis_device_reset(AxisDevice* d) {
  d->active = &d->profiles[0];
  // After initialization the scale is still 0; 1 keeps the division below defined until the
  // reconfigure sets the real scale.
  if (d->scale == 0.0) d->scale = 1.0;
  d->min_pulse_step[0] = d->min_pulse_step[1] = plan_clamp_i32(std::ceil(1.0 / d->scale));
  d->active->current_position = d->position_counter;
  // Samples needed to cover 32 time units, rounded up: a sample time of 10 gives 4, one of 5 gives
  // 7.
  d->samples_per_32 = d->sample_time > 0 ? static_cast<uint16_t>((32 + d->sample_time - 1) / d->sample_time) : 0;
  // Keeps bits 0, 1, 4, 6 and 12 to 15 and drops the rest, among them homing, held, manual, locked
  // and both error bits. Setting 0x11 marks the device as standing and not taken over, so moves of
  // its own are refused until AX_CMD_ENABLE is written with 0.
  d->status = static_cast<uint16_t>((d->status & 0xF053) | 0x11);
  d->status2 &= static_cast<uint16_t>(~0x7u);
  d->status3 &= static_cast<uint16_t>(~0x1Fu);
  // Channels 0..10 map to one of the six output cells of the owner's table.
  const uint16_t channel = static_cast<uint16_t>(d->output_channel) & 0xFFFE;
  // The low bit is masked off, so channels 4 and 5 both use cell 2. Other channels leave
  // output_cell as it is.
  if (channel <= 10) {
    d->status2 |= 1u << 6;
    d->output_cell = d->output_table ? &d->output_table[channel / 2] : nullptr;
    // Starts the output at the present position, so it does not begin from an old cell value.
    if (d->output_cell) *d->output_cell = plan_clamp_i32(d->active->current_position);
  }
  if (d->output_channel == 0) d->input_counter = static_cast<uint16_t>(d->position_counter & 0xFFFF);
  d->output_bits |= 1u << 3;
  // Comes last because it replaces the provisional scale. Its result is not needed here: a failed
  // check shows in the status.
  if (d->reconfigure) d->reconfigure(d);
}

// Returns the value of a slot, or 0 for an unknown one. Positions are held in pulses and divided
// by the scale for slots in units. Not a pure read: AX_POSITION_VALUE and AX_SAMPLE_RATE store
// their result in the device.
int32_t axis_read(AxisDevice* d, int slot) {
  const AxisMoveProfile* a = d->active;
  // Keeps the divisions below defined while no scale is set.
  const double sc = d->scale != 0.0 ? d->scale : 1.0;
  switch (slot) {
    case AX_MEASURE: return static_cast<int32_t>(d->measure);
    case AX_PULSE: return static_cast<int32_t>(d->pulse);
    case AX_MAX_LIMIT: return d->device_max_limit;
    case AX_MIN_LIMIT: return d->device_min_limit;
    case AX_HOME_OFFSET: return d->home_offset;
    case AX_PARAM6: return d->param6;
    case AX_MAX_VELOCITY: return d->max_velocity;
    case AX_HOME_VELOCITY: return d->home_velocity;
    case AX_HOME_VELOCITY2: return d->home_velocity2;
    case AX_PARAM10: return d->param10;
    case AX_PARAM11: return d->param11;
    case AX_COUNTING_MODE: return d->counting_mode;
    case AX_PARAM13: return d->param13;
    case AX_PROFILE_KIND: return d->profile_kind;
    case AX_ACCEL_TIME: return d->accel_time;
    case AX_DECEL_TIME: return d->decel_time;
    case AX_PARAM17: return d->param17;
    // Times 10 because the result is in tenths of a unit.
    case AX_PARAM18: return plan_clamp_i32(d->param18 / sc * 10.0);
    case AX_PARAM19: return plan_clamp_i32(d->param19 / sc * 10.0);
    case AX_PARAM20: return d->param20;
    case AX_PARAM21: return d->param21;
    case AX_PARAM22: return d->param22;
    case AX_PARAM23: return d->param23;
    case AX_PARAM24: return d->param24;
    case AX_PARAM25: return d->param25;
    case AX_HOME_DIRECTION: return d->home_direction;
    case AX_HOME_INPUT_LOGIC: return d->home_input_logic;
    case AX_PER_SECOND: return d->per_second;
    case AX_TIMEBASE_TYPE: return d->timebase_type;
    case AX_PARAM30: return d->param30;
    case AX_LAST_TARGET: return d->last_target;
    case AX_MOVE_SPEED: return d->move_speed;
    // The factor is 100/32767, the inverse of the 327.67 used when writing: 50 is stored as
    // 16383.5 and reads back as 50.
    case AX_MANUAL_ANALOG_VALUE: return round32(d->manual_analog * 0.0030518509475997192);
    case AX_SAMPLE_SPEED: {
      const double den = static_cast<double>(d->samples_per_32) * d->speed_factor * d->sample_time;
      return den != 0.0 ? round32(d->sample_count_value / den) : 0;
    }
    case AX_SAMPLE_RATE: {
      // With sample time 8 and 4 samples the divisor is 128, so a count of 64 reads as 500.
      const double den = static_cast<double>(d->samples_per_32) * 4.0 * d->sample_time;
      d->read35 = den != 0.0 ? round32(1000.0 / den * d->sample_count_value) : 0;
      return d->read35;
    }
    case AX_POSITION_UNITS: return plan_clamp_i32(d->position_counter / sc);
    case AX_POSITION_PULSES: return d->position_counter;
    case AX_CLEARED_COUNTER: return plan_clamp_i32(d->cleared_counter_a / sc * 10.0);
    case AX_ANALOG_FIRST:
    case AX_ANALOG_FIRST + 1:
    case AX_ANALOG_FIRST + 2:
    case AX_ANALOG_FIRST + 3: return round32(d->analog[slot - AX_ANALOG_FIRST]);
    case AX_COMMAND_WORD: return d->last_command_word;
    case AX_POSITION_VALUE:
      // Computed on demand: a pending flag means the value is taken from the profile once, with
      // reversed sign in counting modes 2 and 4. After that the stored value is returned until the
      // flag is set again.
      if (d->status & kAxRecomputePosition) {
        double v = a->current_position / sc;
        if (d->counting_mode == 2 || d->counting_mode == 4) v = -v;
        d->position_value = plan_clamp_i32(v);
        d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      }
      return d->position_value;
    case AX_CURRENT_POSITION: return plan_clamp_i32(a->current_position / sc);
    case AX_BRAKING_POINT:
      // The place where braking has to begin: target 500 with a braking distance of 25 gives 475
      // pulses, or 525 when moving in the negative direction, before conversion to units.
      return plan_clamp_i32((a->negative ? a->target + a->decel_distance : a->target - a->decel_distance) / sc);
    case AX_CMD_ERROR_KIND: return d->cmd_error_kind;
    case AX_CMD_ERROR_SLOT: return d->cmd_error_slot;
    case AX_CMD_ERROR_ARG: return d->cmd_error_arg;
    case AX_PAR_ERROR_KIND: return d->par_error_kind;
    case AX_PAR_ERROR_SLOT: return d->par_error_slot;
    case AX_PAR_ERROR_ARG: return d->par_error_arg;
    case AX_STATUS3_BIT2: return (d->status3 >> 2) & 1;
    case AX_NOT_TAKEN_OVER: return d->status & 1;
    case AX_STATUS_BIT1: return (d->status >> 1) & 1;
    case AX_RECOMPUTE_PENDING: return (d->status >> 3) & 1;
    case AX_STANDING: return (d->status >> 4) & 1;
    case AX_HOMING: return (d->status >> 2) & 1;
    case AX_NEGATIVE: return a->negative ? 1 : 0;
    case AX_HELD: return (d->status >> 5) & 1;
    case AX_STATUS_BIT6: return (d->status >> 6) & 1;
    case AX_MANUAL: return (d->status >> 7) & 1;
    case AX_MANUAL_ANALOG: return (d->status >> 8) & 1;
    case AX_ACCELERATING:
      return (a->accel_time > 0 && a->acceleration > 0 && (a->phase == 2 || a->phase == 5 || a->phase == 6)) ? 1 : 0;
    case AX_BRAKING:
      // Braking covers the final ramp or a stop, and also a first ramp that slows down to a lower
      // speed.
      return ((a->decel_time > 0 && (a->phase == 3 || a->phase == 7 || a->phase == 8)) ||
              (a->accel_time > 0 && a->acceleration < 0 && (a->phase == 2 || a->phase == 5 || a->phase == 6)))
                 ? 1
                 : 0;
    case AX_CRUISING: return (a->cruise_time > 0 && a->phase == 4) ? 1 : 0;
    case AX_COMMAND_ERROR: return (d->status >> 11) & 1;
    case AX_PARAMETER_ERROR: return (d->status >> 10) & 1;
    case AX_STATUS3_BIT1: return (d->status3 >> 1) & 1;
    case AX_OUTPUT_BIT0: return d->output_bits & 1;
    case AX_OUTPUT_BIT1: return d->output_bits & 2;
    case AX_LOCKED: return (d->status >> 9) & 1;
    default: return 0;
  }
}

// Checks and carries out a write to a setting or command slot. Refusals go through command_error
// and leave the setting unchanged; range is generally tested before state. Unknown slots are
// ignored.
void axis_write(AxisDevice* d, int slot, int32_t value) {
  switch (slot) {
    case AX_MEASURE:
    case AX_PULSE:
      if (value <= 0) return command_error(d, slot, kDevErrRange);
      idle_reconfigure(
          d, slot, [&] { (slot == AX_MEASURE ? d->measure : d->pulse) = static_cast<uint32_t>(value); },
          [&] { rescale(d); });
      return;
    case AX_MAX_LIMIT:
    case AX_MIN_LIMIT:
      if (locked(d)) return command_error(d, slot, kDevErrState);
      (slot == AX_MAX_LIMIT ? d->device_max_limit : d->device_min_limit) = value;
      return;
    case AX_HOME_OFFSET: d->home_offset = value; return;
    case AX_MAX_VELOCITY:
      if (value <= 0) return command_error(d, AX_MAX_VELOCITY, kDevErrRange);
      idle_reconfigure(
          d, AX_MAX_VELOCITY, [&] { d->max_velocity = value; },
          [&] {
            // Runs only while standing, so no move is planned and the call cannot be refused.
            axis_speed_setup(d, d->max_velocity, d->accel_time, d->decel_time);
            axis_output_scaling(d);
          });
      return;
    case AX_HOME_VELOCITY:
    case AX_HOME_VELOCITY2:
      if (value <= 0 || value > d->max_velocity) return command_error(d, slot, kDevErrRange);
      (slot == AX_HOME_VELOCITY ? d->home_velocity : d->home_velocity2) = value;
      return;
    case AX_PARAM10:
    case AX_PARAM11:
      if (value < 0) return command_error(d, slot, kDevErrRange);
      (slot == AX_PARAM10 ? d->param10 : d->param11) = value;
      // With a parameter error only the raw value is kept; axis_apply_parameters derives the
      // pulses after a successful recheck.
      if (!param_error(d)) (slot == AX_PARAM10 ? d->param10_pulses : d->param11_pulses) = to_pulses_up(d, value);
      return;
    case AX_COUNTING_MODE:
    case AX_PARAM13:
      if (value < 0 || value > 4) return command_error(d, slot, kDevErrRange);
      if (slot == AX_COUNTING_MODE && (d->status3 & 2)) return command_error(d, AX_COUNTING_MODE, kDevErrState);
      (slot == AX_COUNTING_MODE ? d->counting_mode : d->param13) = value;
      return;
    case AX_PROFILE_KIND:
      // With a parameter error the value is stored unchecked; the recheck tests its range and
      // reports slot 14.
      if (!param_error(d)) {
        if (value < 0 || value >= 3) return command_error(d, AX_PROFILE_KIND, kDevErrRange);
        if (!standing(d)) return command_error(d, AX_PROFILE_KIND, kDevErrState);
      }
      d->profile_kind = value;
      return;
    case AX_ACCEL_TIME:
    case AX_DECEL_TIME: {
      if (value < 0) return command_error(d, slot, kDevErrRange);
      uint16_t& t = slot == AX_ACCEL_TIME ? d->accel_time : d->decel_time;
      const uint16_t v16 = value > 65535 ? 65535 : static_cast<uint16_t>(value);
      if (param_error(d)) {
        t = v16;
        return;
      }
      if (locked(d)) return command_error(d, slot, kDevErrState);
      // Combines the new time with the stored other one. The field itself is written by
      // axis_speed_setup, and only on success, so a refusal keeps the old time.
      const double ta = slot == AX_ACCEL_TIME ? v16 : d->accel_time, td = slot == AX_DECEL_TIME ? v16 : d->decel_time;
      if (axis_speed_setup(d, d->max_velocity, ta, td) != 0) return command_error(d, slot, kDevErrState);
      return;
    }
    case AX_PARAM17:
    case AX_PARAM20:
      if (value < 0) return command_error(d, slot, kDevErrRange);
      (slot == AX_PARAM17 ? d->param17 : d->param20) = value;
      return;
    case AX_PARAM18: d->param18 = value; return;
    case AX_PARAM19: d->param19 = value; return;
    case AX_PARAM30: d->param30 = value; return;
    case AX_PARAM21:
      if (value < 0) return command_error(d, AX_PARAM21, kDevErrRange);
      d->param21 = static_cast<uint16_t>(value > 65535 ? 65535 : value);
      // Both gain21 and gain23 depend on this parameter.
      axis_output_scaling(d);
      return;
    case AX_PARAM22:
      if (value > 2000) return command_error(d, AX_PARAM22, kDevErrRange);
      d->param22 = static_cast<uint16_t>(value < 0 ? 0 : value);
      // No other gain uses param22, so this one alone is refreshed.
      d->gain22 = d->speed_max > 0.0 ? d->param22 * 32.767 / d->speed_max : 0.0;
      return;
    case AX_PARAM23:
      if (value < 0) return command_error(d, AX_PARAM23, kDevErrRange);
      d->param23 = static_cast<uint16_t>(value > 65535 ? 65535 : value);
      if (value == 0) {
        d->gain23 = 0.0;
        d->analog[0] = 0.0;
      } else {
        d->gain23 = d->sample_time * d->gain21 / d->param23;
      }
      return;
    case AX_PARAM25:
      if (value < 0 || value > 3) return command_error(d, AX_PARAM25, kDevErrRange);
      if (homing(d) && !param_error(d)) return command_error(d, AX_PARAM25, kDevErrState);
      d->param25 = value;
      return;
    case AX_HOME_DIRECTION:
    case AX_HOME_INPUT_LOGIC:
      if (value != 0 && value != 1) return command_error(d, slot, kDevErrRange);
      if (homing(d) && !param_error(d)) return command_error(d, slot, kDevErrState);
      (slot == AX_HOME_DIRECTION ? d->home_direction : d->home_input_logic) = value;
      return;
    case AX_PER_SECOND:
      if (value != 0 && value != 1) return command_error(d, AX_PER_SECOND, kDevErrRange);
      idle_reconfigure(
          d, AX_PER_SECOND, [&] { d->per_second = static_cast<uint8_t>(value); }, [&] { rescale(d); });
      return;
    case AX_TIMEBASE_TYPE:
      if (value < 0 || value > 3) return command_error(d, AX_TIMEBASE_TYPE, kDevErrRange);
      idle_reconfigure(
          d, AX_TIMEBASE_TYPE, [&] { d->timebase_type = static_cast<uint8_t>(value); }, [&] { rescale(d); });
      return;
    case AX_LAST_TARGET:
      if (value < d->device_min_limit || value > d->device_max_limit)
        return command_error(d, AX_LAST_TARGET, kDevErrRange);
      // Without a running move the target is only remembered; AX_CMD_MOVE_TO_TARGET starts it.
      // During a move the device is redirected at once, and axis_positioning_move records the
      // target.
      if (standing(d) || locked(d) || param_error(d)) {
        d->last_target = value;
        return;
      }
      if (axis_positioning_move(d, value) != 0) command_error(d, AX_LAST_TARGET, kDevErrState);
      return;
    case AX_MOVE_SPEED:
      if (value < 0 || value > d->max_velocity) return command_error(d, AX_MOVE_SPEED, kDevErrRange);
      // A move in progress is planned anew with the new limit. While standing, homing or locked,
      // or with a parameter error, the speed is only stored for later moves.
      if (!(homing(d) || standing(d) || locked(d) || param_error(d))) {
        AxisMoveProfile* p = spare(d);
        const AxisMoveProfile* a = d->active;
        AxisMoveProfile saved = *p;
        if (axis_profile_compute(p, true, a->target, value * d->speed_factor, d->speed_max, d->accel_rate,
                                 d->decel_rate, a->current_position, std::fabs(a->current_speed), jerk_kind(d)) != 0) {
          *p = saved;
          return command_error(d, AX_MOVE_SPEED, kDevErrState);
        }
        d->active = p;
      }
      d->move_speed = value;
      return;
    case AX_MANUAL_ANALOG_VALUE:
      if (value < -100 || value > 100) return command_error(d, AX_MANUAL_ANALOG_VALUE, kDevErrRange);
      if (!has(d, kAxManualAnalog) || locked(d) || param_error(d))
        return command_error(d, AX_MANUAL_ANALOG_VALUE, kDevErrState);
      d->manual_analog = value * 327.67;
      return;
    case AX_POSITION_UNITS:
    case AX_POSITION_PULSES: {
      if (locked(d)) return command_error(d, slot, kDevErrState);
      // The value is a distance added to the position counter, not an absolute position. In units,
      // 1 at scale 0.3 becomes a shift of one whole pulse.
      const double shift = slot == AX_POSITION_UNITS ? round_away(value * d->scale) : static_cast<double>(value);
      const double target = static_cast<double>(d->position_counter) + shift;
      // The range test comes first, so axis_position_shift sees only positions that fit its 32-bit
      // counter.
      if (target > 2147483647.0 || target < -2147483648.0 || axis_position_shift(d, static_cast<int64_t>(target)))
        command_error(d, slot, kDevErrState);
      return;
    }
    case AX_COMMAND_WORD: {
      // Kept for reading back even if the word is refused or has no kind in its top byte.
      d->last_command_word = value;
      const uint32_t w = static_cast<uint32_t>(value);
      if (w < 0x1000000u) return;
      // For example, 0x02000005 is kind 2 with argument 5.
      const uint32_t top = w >> 24, low = w & 0xFFFFFFu;
      switch (top) {
        case kWordMove:
          if (!ready(d)) return command_error(d, AX_COMMAND_WORD, kDevErrRefused);
          // A move without a real destination: the target is the end of the 32-bit range, positive
          // for a nonzero argument and negative for 0. The device limits are not applied here.
          if (start_move_pulses(d, low != 0 ? 2147483647.0 : -2147483647.0, d->move_speed * d->speed_factor) != 0)
            command_error(d, AX_COMMAND_WORD, kDevErrRefused);
          return;
        case kWordSetCounter: d->command_counter = static_cast<int32_t>(low); return;
        case kWordSetFlag:
          d->command_flag = static_cast<uint8_t>(low & 0xFF);
          d->command_counter = 0;
          return;
        case kWordSetValue: d->command_value = static_cast<int32_t>(low); return;
        // The unknown kind is passed on as the error argument.
        default: return command_error(d, AX_COMMAND_WORD, kDevErrState, static_cast<int>(top));
      }
    }
    case AX_POSITION_VALUE:
      if (d->status & kAxStatus1) return command_error(d, AX_POSITION_VALUE, kDevErrState);
      d->position_value = value;
      // Without this the next read would replace the written value with one computed from the
      // profile.
      d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      return;
    case AX_CMD_COUNT_LATCH:
      if (d->counting_mode == 0 || param_error(d)) return command_error(d, AX_CMD_COUNT_LATCH, kDevErrRefused);
      if (value == 1) {
        d->status3 |= 2;
        if (d->counting_mode >= 1 && d->counting_mode <= 4) {
          d->status3 &= static_cast<uint16_t>(~2u);
          command_error(d, AX_CMD_COUNT_LATCH, kDevErrRefused);
        }
      } else {
        d->status3 &= static_cast<uint16_t>(~2u);
      }
      return;
    case AX_CMD_ENABLE:
      // Writing 1 releases the position: the move and homing are dropped and the device is
      // standing but not taken over, so ready() fails. Writing 0 takes the counter over as
      // position and ends that state.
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
      // The argument tells the causes apart: 2 for a parameter error, 1 for a value or state that
      // does not fit.
      return command_error(d, AX_CMD_ENABLE, kDevErrRefused, param_error(d) ? 2 : 1);
    case AX_CMD_STOP:
      // Only a move of the device's own can be stopped, so a standing or manual device refuses.
      if (has(d, kAxNotTakenOver | kAxStanding | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError))
        return command_error(d, AX_CMD_STOP, kDevErrRefused);
      axis_controlled_stop(d, jerk_kind(d));
      d->status &= static_cast<uint16_t>(~kAxHoming);
      d->status2 &= static_cast<uint16_t>(~2u);
      return;
    case AX_CMD_MOVE_TO_TARGET: {
      if (!ready(d)) return command_error(d, AX_CMD_MOVE_TO_TARGET, kDevErrRefused);
      double t = d->last_target;
      // The target may have been stored under other limits, so it is brought within the present
      // ones before conversion to pulses.
      if (t > d->device_max_limit) t = d->device_max_limit;
      if (t < d->device_min_limit) t = d->device_min_limit;
      if (start_move_pulses(d, round_away(t * d->scale), d->move_speed * d->speed_factor) != 0)
        command_error(d, AX_CMD_MOVE_TO_TARGET, kDevErrRefused);
      return;
    }
    case AX_CMD_HOME: {
      // Homing needs nonzero param11 and both home velocities, none of the blocking states, and
      // either standing or a nonzero home_request_counter. A param25 of 2 rules it out, and 1 also
      // requires flag_byte.
      const bool ok = d->param25 != 2 &&
                      !has(d, kAxNotTakenOver | kAxManual | kAxManualAnalog | kAxLocked | kAxParameterError) &&
                      d->param11 != 0 && d->home_velocity > 0 && d->home_velocity2 > 0 &&
                      (d->home_request_counter != 0 || standing(d)) && (d->param25 != 1 || d->flag_byte);
      if (!ok) return command_error(d, AX_CMD_HOME, kDevErrRefused);
      // Only marks homing as active; no profile is planned here.
      d->status |= kAxHoming;
      d->status &= static_cast<uint16_t>(~kAxRecomputePosition);
      d->status3 &= static_cast<uint16_t>(~1u);
      d->home_request_counter = 0;
      return;
    }
    case AX_CMD_HOLD:
      if (locked(d) || param_error(d)) return command_error(d, AX_CMD_HOLD, kDevErrRefused);
      if (value == 1) {
        // Only the first hold takes the position over; repeating the command leaves the profile
        // alone.
        if (!has(d, kAxHeld)) take_over_position(d);
        d->status |= kAxHeld;
      } else {
        d->status &= static_cast<uint16_t>(~kAxHeld);
      }
      return;
    case AX_CMD_MOVE_TO_MAX:
    case AX_CMD_MOVE_TO_MIN: {
      const double limit = slot == AX_CMD_MOVE_TO_MAX ? d->device_max_limit : d->device_min_limit;
      const double pos = d->active->current_position / (d->scale != 0.0 ? d->scale : 1.0);
      // Refuses to move away from the chosen limit when the device is already past it. Being
      // exactly on the limit is accepted.
      const bool behind = slot == AX_CMD_MOVE_TO_MAX ? limit < pos : limit > pos;
      if (!ready(d) || behind) return command_error(d, slot, kDevErrRefused);
      if (start_move_pulses(d, round_away(limit * d->scale), d->move_speed * d->speed_factor) != 0)
        command_error(d, slot, kDevErrRefused);
      return;
    }
    case AX_CMD_MANUAL_ANALOG:
      if (locked(d) || param_error(d)) return command_error(d, AX_CMD_MANUAL_ANALOG, kDevErrRefused);
      if (value == 1) {
        d->status |= kAxManualAnalog;
      } else {
        // The profile did not follow the device in this state, so the position is taken over on
        // leaving it. If the state was not active, a running move must not be disturbed.
        if (has(d, kAxManualAnalog)) take_over_position(d);
        d->status &= static_cast<uint16_t>(~kAxManualAnalog);
      }
      return;
    case AX_CMD_CLEAR_STATUS3_BIT2:
      if (param_error(d)) return command_error(d, AX_CMD_CLEAR_STATUS3_BIT2, kDevErrRefused);
      d->status3 &= static_cast<uint16_t>(~4u);
      return;
    case AX_CMD_OUTPUT0:
      if (locked(d) || param_error(d)) return command_error(d, AX_CMD_OUTPUT0, kDevErrRefused);
      d->output_bits = static_cast<uint8_t>(value ? (d->output_bits | 1u) : (d->output_bits & ~1u));
      return;
    case AX_CMD_OUTPUT1:
      if (!standing(d) || locked(d) || param_error(d)) return command_error(d, AX_CMD_OUTPUT1, kDevErrRefused);
      d->output_bits = static_cast<uint8_t>(value ? (d->output_bits | 2u) : (d->output_bits & ~2u));
      return;
    case AX_CMD_MANUAL:
      // Manual can be entered only from standing and left only when it is active.
      if (locked(d) || param_error(d) || (value == 1 && !standing(d)) || (value != 1 && !has(d, kAxManual)))
        return command_error(d, AX_CMD_MANUAL, kDevErrRefused);
      if (value == 1) {
        d->status |= kAxManual;
      } else {
        d->status &= static_cast<uint16_t>(~kAxManual);
        // If the position is not taken over, that step is left to AX_CMD_ENABLE.
        if (!has(d, kAxNotTakenOver)) take_over_position(d);
      }
      return;
    case AX_CMD_RELATIVE_MOVE: {
      if (param_error(d) || locked(d)) return command_error(d, AX_CMD_RELATIVE_MOVE, kDevErrRefused);
      // Called for its side effect: it brings position_value, used here as the distance, up to
      // date.
      if (d->status & kAxRecomputePosition) axis_read(d, AX_POSITION_VALUE);
      // Carries the part of a pulse that was not travelled. At scale 0.3 a distance of 5 is 1.5
      // pulses: it moves 1 and keeps 0.5, and the next 5 gives 2.0 and moves 2, so no distance is
      // lost over repeated moves.
      const double want = d->position_value * d->scale + d->fraction_remainder;
      const double whole = std::trunc(want);
      const double target = d->active->current_position + whole;
      if (start_move_pulses(d, target, d->move_speed * d->speed_factor) != 0)
        return command_error(d, AX_CMD_RELATIVE_MOVE, kDevErrRefused);
      // Updated only after a successful start, so a refused move leaves the remainder as it was.
      d->fraction_remainder = want - whole;
      return;
    }
    case AX_CMD_CLEAR_RECOMPUTE: d->status &= static_cast<uint16_t>(~kAxRecomputePosition); return;
    case AX_CMD_RECHECK_PARAMETERS:
      // Without a parameter error nothing happens, so a running move is not reset by a needless
      // reconfigure.
      if (param_error(d)) axis_reconfigure(d);
      return;
    case AX_CMD_CLEAR_COMMAND_ERROR:
      d->cmd_error_kind = d->cmd_error_slot = d->cmd_error_arg = 0;
      d->status &= static_cast<uint16_t>(~kAxCommandError);
      return;
    default: return;
  }
}
