// Conversion of canonical commands into interpolator device blocks, pending non-motion blocks
// and conversion state. Device units: thousandths of a millimetre or degree; rates in mm/min.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "canon_codes.h"
#include "interp_run.h"
#include "mk_interpolator_results.h"

namespace {

// Rate words count thousandths of a mm/min. A word of 1500999 becomes 1500.999 and is cut to 1500
// where the state keeps whole numbers.
constexpr double kRateUnit = 0.001;
// The largest signed 32-bit value. It replaces the programmed rate of traverses, lines and arcs
// while preview_desampling is set.
constexpr double kPreviewFeed = 2147483647.0;

// Lives for one command. Its results leave by three routes: blocks written to the device, the
// single pending block in the conversion state, and the modal values in that state. The state is
// held by reference, so offsets, rates and plane set by one command apply to later ones.
struct Converter {
  InterpolatorHandle* h;
  InterpRun* run;
  ConversionState& c;
  InterpolatorDevice* d;
  const CanonCmdView* v;

  // A word beyond the argument count, or a null array, reads as 0. The cases below can therefore
  // ask for a fixed number of words without checking the length of the command.
  int32_t w(int i) const { return (i >= 0 && i < v->argument_count && v->arguments) ? v->arguments[i] : 0; }
  uint32_t uw(int i) const { return static_cast<uint32_t>(w(i)); }
  // With the scale of 0.1 set by INIT_CANON, a word of 12345 gives 1234.5 device units, which is
  // 1.2345 mm or degrees.
  double scaled(int i) const { return w(i) * c.word_scale; }

  int error() {
    const int32_t args[2] = {v->code, c.current_line};
    return interp_set_error(h, VELMORA_CNC_INTERP_BAD_COMMAND, 2, args);
  }

  // Type 0 marks the slot as empty, so a pending block must have a non-zero type.
  bool pending_waits() const { return c.pending.type != 0; }

  // Sets the pending block (dropped while one waits) and stops the pump until it is reported.
  void pending(int32_t type, int count, const int32_t* args) {
    if (pending_waits()) return;
    PendingBlock& p = c.pending;
    // Clearing the whole block first leaves the arguments beyond count at 0 instead of at the
    // values of an earlier block.
    std::memset(&p, 0, sizeof(p));
    p.type = type;
    p.argument_count = count;
    for (int i = 0; i < count && i < 32; ++i) p.arguments[i] = args[i];
    p.id = c.current_id;
    p.line = c.current_line;
    h->ctx.pump_enabled = 0;
  }
  void pending3(int32_t type, int32_t a, int32_t b, int32_t cc) {
    const int32_t args[3] = {a, b, cc};
    pending(type, 3, args);
  }
  // The same where a second pending block is a conversion error.
  int exclusive(int32_t type, int count, const int32_t* args) {
    // Unlike pending(), which drops the newcomer silently, this reports it. It suits commands
    // whose loss must not go unnoticed.
    if (pending_waits()) return error();
    pending(type, count, args);
    return 0;
  }

  // Programmed position plus offsets. The tool offset applies to the linear axes 0 to 2 only. Word
  // 10000 on axis 0 with origin 500 and tool offset 20 gives 1000 + 500 + 20 = 1520.
  double target(int axis, int word) const {
    double t = scaled(word) + c.origin_offsets[axis];
    if (axis < 3) t += c.tool_offsets[axis];
    return t;
  }

  double feed() const { return h->preview_desampling ? kPreviewFeed : static_cast<double>(c.feed_rate); }

  void block(int move_type, const double* targets, const double* feed, const double* params, int count,
             int32_t carried) {
    convert_queue_block(h, move_type, targets, feed, params, count, c.current_id, c.current_line, carried);
  }
  // The buffer takes at most 12 values and the copy loop has no check of its own, so a longer list
  // must not be passed. Null targets and feed leave those device fields unwritten.
  void data_block(int32_t carried, std::initializer_list<double> values) {
    double p[12] = {};
    int n = 0;
    for (double x : values) p[n++] = x;
    block(kBlkData, nullptr, nullptr, p, n, carried);
  }
  // The feed is passed as a pointer to zero, not as null, so the device's feed field is really
  // overwritten with 0.
  void mode_block(int mode, double p2, double p3) {
    const double p[3] = {static_cast<double>(mode), p2, p3};
    const double zero = 0.0;
    block(kBlkMode, nullptr, &zero, p, 3, 1);
  }

  // Reads six consecutive words, one per axis, from first_word on. Targets are worked out for
  // disabled axes too; convert_queue_block leaves those out by the axes mask.
  void straight(int move_type, int first_word, double f, int32_t carried) {
    double t[6];
    for (int i = 0; i < 6; ++i) t[i] = target(i, first_word + i);
    block(move_type, t, &f, nullptr, 0, carried);
  }

  // Words 0 and 1 are the end point in the plane, 2 and 3 the centre, 4 the signed rotation, 5 the
  // end along the axis normal to the plane, and 6 to 8 the rotary axes. Which machine axis "first"
  // and "second" mean depends on the selected plane.
  void arc() {
    double t[6] = {};
    for (int i = 0; i < 6; ++i) t[i] = target(i, 0);  // overwritten below per plane
    const double first_end = scaled(0), second_end = scaled(1);
    const double first_centre = scaled(2), second_centre = scaled(3);
    // The rotation is a plain signed number, so it is not scaled like the coordinates.
    double rotation = w(4);
    const double axis_end = scaled(5);
    // The same offsets that target() adds for a linear axis. The centre needs them as well as the
    // end point, or the two would lie in different coordinate systems.
    auto offs = [&](int axis) { return c.origin_offsets[axis] + c.tool_offsets[axis]; };
    double centre[2] = {0.0, 0.0};
    bool planar = true;
    switch (c.plane) {
      case 1:
        t[0] = first_end + offs(0);
        t[1] = second_end + offs(1);
        t[2] = axis_end + offs(2);
        centre[0] = first_centre + offs(0);
        centre[1] = second_centre + offs(1);
        break;
      case 2:
        t[0] = axis_end + offs(0);
        t[1] = first_end + offs(1);
        t[2] = second_end + offs(2);
        centre[0] = first_centre + offs(1);
        centre[1] = second_centre + offs(2);
        break;
      // In this plane the first word belongs to axis 2 and the second to axis 0, but the centre is
      // sent with axis 0 first. Swapping the two axes mirrors the plane, so the sense of rotation
      // is negated to keep the same path: 1 becomes -1.
      case 3:
        t[0] = second_end + offs(0);
        t[1] = axis_end + offs(1);
        t[2] = first_end + offs(2);
        centre[0] = second_centre + offs(0);
        centre[1] = first_centre + offs(2);
        rotation = -rotation;
        break;
      // Without a valid plane the words cannot be assigned to linear axes. Their targets are then
      // not written, and the centre stays at 0.
      default: planar = false; break;
    }
    // Rotary axes 3 to 5 read words 6 to 8 and get the origin offset but no tool offset.
    for (int k = 3; k < 6; ++k) t[k] = target(k, 6 + (k - 3));
    const double p[3] = {centre[0], centre[1], rotation};
    const double f = feed();
    InterpolatorDevice* dev = d;
    // Written in the same order as in convert_queue_block. The start command must stay last,
    // because it queues what the earlier writes have set.
    idev_command(dev, IOP_MOVE_TYPE, kBlkArc);
    for (int i = 0; i < 6; ++i) {
      if (!(h->ctx.axes_mask & (1u << i))) continue;
      if (i < 3 && !planar) continue;
      idev_write(dev, IOP_TARGET_FIRST + i, t[i]);
    }
    idev_write(dev, IOP_FEED, f);
    for (int i = 0; i < 3; ++i) idev_write(dev, IOP_PARAM_FIRST + i, p[i]);
    idev_command(dev, IOP_BLOCK_ID, static_cast<int32_t>(c.current_id));
    idev_command(dev, IOP_BLOCK_LINE, c.current_line);
    idev_command(dev, IOP_CARRIED_TYPE, 5);
    idev_command(dev, IOP_START_BLOCK, 1);
  }

  // The return value is not what the caller sees: canon_convert_command ignores it and takes the
  // outcome from status_check().
  int convert() {
    switch (v->code) {
      case INIT_CANON: {
        // The version is compared unsigned, so a negative word turns into a huge number and is
        // refused too.
        if (w(0) != 1 || uw(1) > kCanonStreamVersion) return error();
        c.stream_version = w(1);
        c.word_scale = 0.1;
        // -1 means that no mode is forced, and no mode block is queued here. A forced 0, 2 or 3
        // becomes the current mode; another forced value sends the current mode again.
        const int32_t forced = h->ForceMotionMode;
        if (forced != -1) {
          if (forced == 0 || forced == 2 || forced == 3) {
            c.motion_mode = forced;
            mode_block(forced, forced == 3 ? c.second_tolerance : 0.0, c.path_tolerance);
          } else {
            mode_block(c.motion_mode, 0.0, c.path_tolerance);
          }
        }
        pending3(41, 1, w(1), 0);
        return 0;
      }
      case CANON_CMD_SET_LENGTH_UNITS:
        c.length_units = w(0);
        data_block(42, {double(w(0))});
        return 0;
      case CANON_CMD_SET_ORIGIN_OFFSETS: {
        // Word 0 is passed on unchanged and axis i takes word i + 1. The reported offsets lose
        // their fraction: word 12345 is reported as 1234. Axes beyond axis_count keep their offset
        // in the state and are reported as 0.
        int32_t args[7] = {w(0), 0, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < h->ctx.axis_count && i < 6; ++i) {
          c.origin_offsets[i] = scaled(static_cast<int>(i) + 1);
          args[i + 1] = static_cast<int32_t>(std::trunc(c.origin_offsets[i]));
        }
        pending(43, 7, args);
        return 0;
      }
      case CANON_CMD_SET_TRAVERSE_RATE:
        c.traverse_rate = static_cast<int32_t>(std::trunc(uw(0) * kRateUnit));
        data_block(44, {double(w(0))});
        return 0;
      case CANON_CMD_STRAIGHT_TRAVERSE:
      case CANON_CMD_RESTART_TARGET_POSITION:
        straight(kBlkTraverse, 0, h->preview_desampling ? kPreviewFeed : static_cast<double>(c.traverse_rate), 7);
        return 0;
      case CANON_CMD_SET_FEED_RATE:
        // The lower limit of 1 keeps the feed from being cut to zero: a word of 500 is 0.5 mm/min
        // and becomes 1.
        c.feed_rate = static_cast<int32_t>(std::trunc(std::fmax(1.0, uw(0) * kRateUnit)));
        data_block(45, {double(w(0))});
        return 0;
      case CANON_CMD_SET_FEED_REFERENCE:
        // Only a feed per minute is run; anything else stops the run as a conversion error, so the caller can
        // tell why it stopped.
        if (w(0) != 2) return error();
        c.feed_reference = 2;
        data_block(46, {double(w(0))});
        return 0;
      case CANON_CMD_SET_MOTION_CONTROL_MODE: {
        int mode = 0;
        double p2 = 0.0;
        // A forced mode wins over the command, and the tolerance words are then not read.
        // Otherwise a word other than 2 or 3 selects mode 0, and only mode 3 replaces the stored
        // tolerances.
        if (h->ForceMotionMode != -1) {
          mode = h->ForceMotionMode;
        } else if (w(0) == 2) {
          mode = 2;
        } else if (w(0) == 3) {
          mode = 3;
          c.path_tolerance = scaled(1);
          c.second_tolerance = scaled(2);
          p2 = c.second_tolerance;
        }
        mode_block(mode, p2, c.path_tolerance);
        return 0;
      }
      case CANON_CMD_SELECT_PLANE: {
        // Checked before the plane is stored, since arc() can place its words only for planes 1 to
        // 3. The device gets the number counted from zero, so plane 3 is sent as 2.
        if (w(0) < 1 || w(0) > 3) return error();
        c.plane = w(0);
        const double p[3] = {double(w(0) - 1), 0.0, 0.0};
        const double zero = 0.0;
        block(kBlkPlane, nullptr, &zero, p, 3, 2);
        return 0;
      }
      case CANON_CMD_DWELL: {
        // This is an integer division, so the remainder is dropped: a word of 25 gives 2.
        const double p[3] = {double(w(0) / 10), 0.0, 0.0};
        const double zero = 0.0;
        block(kBlkDwell, nullptr, &zero, p, 3, 3);
        return 0;
      }
      case CANON_CMD_START_SPINDLE_CLOCKWISE: pending3(15, 0, 0, 0); return 0;
      case CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE: pending3(16, 0, 0, 0); return 0;
      case CANON_CMD_SET_SPINDLE_SPEED:
        // S0 is a stopped spindle, not an error.
        if (w(0) < 0 || w(0) > h->SpindleMaxSpeed) return error();
        pending3(14, w(0), 0, 0);
        return 0;
      case CANON_CMD_STOP_SPINDLE_TURNING: pending3(17, 0, 0, 0); return 0;
      case CANON_CMD_ARC_FEED: arc(); return 0;
      case CANON_CMD_STRAIGHT_FEED: straight(kBlkLine, 0, feed(), 6); return 0;
      case CANON_CMD_STRAIGHT_PROBE: {
        // Axis i reads word i + 1. The probe is reported as a pending block with its target in
        // whole device units, cut towards zero; disabled axes stay at 0.
        int32_t args[6] = {};
        for (int i = 0; i < 6; ++i)
          if (h->ctx.axes_mask & (1u << i)) args[i] = static_cast<int32_t>(std::trunc(target(i, 1 + i)));
        pending(13, 6, args);
        return 0;
      }
      case CANON_CMD_ORIENT_SPINDLE: pending3(70, w(0), w(1), w(2)); return 0;
      case CANON_CMD_USE_TOOL_LENGTH_OFFSET: {
        // Stored in whole device units, so word 12345 becomes 1234. Later targets and arc centres
        // add these same cut values, which therefore agree with what is reported.
        for (int i = 0; i < 3; ++i) c.tool_offsets[i] = static_cast<int32_t>(std::trunc(scaled(i)));
        return exclusive(52, 3, c.tool_offsets);
      }
      case CANON_CMD_CHANGE_TOOL:
      case CANON_CMD_SET_CURRENT_TOOL: {
        int32_t args[9];
        for (int i = 0; i < 9; ++i) args[i] = w(i);
        return exclusive(v->code == CANON_CMD_CHANGE_TOOL ? 19 : 55, 9, args);
      }
      case CANON_CMD_SELECT_TOOL: pending3(18, w(0), w(1), 0); return 0;
      case CANON_CMD_SET_MOTION_DYNAMICS: {
        // Read unsigned, so a negative word fails this limit as well.
        if (uw(2) > 100) return error();
        double p[3] = {double(uw(0)), double(uw(1)), double(uw(2))};
        // The replacement comes after the range check, so a bad word is an error even while a mode
        // is forced.
        if (h->ForceMotionMode != -1) {
          p[0] = 0.0;
          p[1] = 0.0;
          p[2] = 100.0;
        }
        const double zero = 0.0;
        block(kBlkDynamics, nullptr, &zero, p, 3, 31);
        return 0;
      }
      case CANON_CMD_REQUEST_HOMING: {
        const int32_t a = w(0);
        return exclusive(68, 1, &a);
      }
      case CANON_CMD_SET_FEED_OVERRIDE_MODE: pending3(33, w(0), 0, 0); return 0;
      case CANON_CMD_SET_SPEED_OVERRIDE_MODE: pending3(34, w(0), 0, 0); return 0;
      case CANON_CMD_FLOOD_OFF: pending3(21, 0, 0, 0); return 0;
      case CANON_CMD_FLOOD_ON: pending3(20, 0, 0, 0); return 0;
      case CANON_CMD_MIST_OFF: pending3(23, 0, 0, 0); return 0;
      case CANON_CMD_MIST_ON: pending3(22, 0, 0, 0); return 0;
      case CANON_CMD_PALLET_SHUTTLE: pending3(28, 0, 0, 0); return 0;
      case CANON_CMD_PROGRAM_STOP: pending3(26, 0, 0, 0); return 0;
      case CANON_CMD_PROGRAM_END:
      case CANON_CMD_PROGRAM_RESTART:
      case CANON_CMD_PROGRAM_END_NO_RESET:
        // The end goes into the device queue behind the blocks already sent, and does not stop the
        // pump as a pending block would.
        block(kBlkEnd, nullptr, nullptr, nullptr, 0, 11);
        h->program_end_seen = 1;
        h->end_queued = 1;
        return 0;
      case CANON_CMD_RESERVED_46: c.current_line = w(0); return 0;
      case CANON_CMD_WAIT_INPUT: pending3(27, w(0), w(1), w(2)); return 0;
      case CANON_CMD_TURN_ON_OUT: pending3(24, w(0), 0, 0); return 0;
      case CANON_CMD_TURN_OFF_OUT: pending3(25, w(0), 0, 0); return 0;
      case CANON_CMD_THC_ON: pending3(53, 0, 0, 0); return 0;
      case CANON_CMD_THC_OFF: pending3(54, 0, 0, 0); return 0;
      case CANON_CMD_SET_TOOL_TABLE_ENTRY: data_block(56, {double(w(0)), double(w(1))}); return 0;
      case CANON_CMD_LOCK_ROTARY_AXIS: pending3(57, 0, 0, 0); return 0;
      case CANON_CMD_UNLOCK_ROTARY_AXIS: pending3(58, 0, 0, 0); return 0;
      case CANON_CMD_USER_MESSAGE_INSTRUCTION: pending3(59, w(0), w(1), w(2)); return 0;
      case CANON_CMD_USER_MEDIA_PATH_INSTRUCTION: pending3(60, w(0), w(1), w(2)); return 0;
      case CANON_CMD_CALL_PLC_FUNCTION:
        // These three values are accepted without a block and without an error.
        if (w(0) == 0 || w(0) == 4 || w(0) == 7) return 0;
        pending3(61, w(0), w(1), 0);
        return 0;
      case CANON_CMD_RTCP_MODE: {
        // The values 0 and 1 need no further data and are reported with one argument. Other values
        // carry the full set of 13 words.
        if (w(0) == 0 || w(0) == 1) {
          const int32_t a = w(0);
          return exclusive(62, 1, &a);
        }
        int32_t args[13];
        for (int i = 0; i < 13; ++i) args[i] = w(i);
        // Words 2 to 5 are lengths and replace their raw copies with whole device units; the other
        // words stay as they came.
        for (int i = 2; i <= 5; ++i) args[i] = static_cast<int32_t>(std::trunc(scaled(i)));
        return exclusive(62, 13, args);
      }
      case CANON_CMD_USER_TOOL_CHANGE_PROCEDURE: pending3(63, w(0), 0, 0); return 0;
      case CANON_CMD_SET_ANALOG_OUTPUT: pending3(65, w(0), w(1), 0); return 0;
      case CANON_CMD_READ_INPUT_GROUP: pending3(66, w(0), 0, 0); return 0;
      case CANON_CMD_SET_CNC_PARAMETER: {
        const int32_t args[2] = {w(0), w(1)};
        return exclusive(67, 2, args);
      }
      case CANON_CMD_SET_GROUPED_AXES: pending3(69, w(0), 0, 0); return 0;
      case CANON_CMD_TURN_OUTPUT_ON_MOVING:
      case CANON_CMD_TURN_OUTPUT_OFF_MOVING: {
        // Queued on the device among the moves, whereas TURN_ON_OUT and TURN_OFF_OUT use the
        // pending slot and stop the pump.
        const double p[3] = {double(uw(0)), 0.0, 0.0};
        const double zero = 0.0;
        block(v->code == CANON_CMD_TURN_OUTPUT_ON_MOVING ? kBlkOutputSet : kBlkOutputClear, nullptr, &zero, p, 3,
              v->code == CANON_CMD_TURN_OUTPUT_ON_MOVING ? 8 : 9);
        return 0;
      }
      case CANON_CMD_SET_KINEMATICS_PARAMETERS: {
        int32_t args[13];
        for (int i = 0; i < 13; ++i) args[i] = w(i);
        return exclusive(71, 13, args);
      }
      default:
        // A code outside the known range is an error, while a known code without a case above is
        // passed over.
        if (v->code < 0 || static_cast<uint32_t>(v->code) > kCanonLastCode) return error();
        return 0;  // fillers, reserved codes and commands without a block
    }
  }

  // Turns a refusal by the device into an interpolator error, except for the two recoveries.
  int status_check() {
    // Without a device error the result is the error code already in the context, which is how a
    // failure found during convert() gets out.
    if (!idev_status(d, IOP_ERROR_BIT)) return h->ctx.error_code;
    // The three details are read before either recovery clears the error word.
    const int kind = idev_status(d, IOP_ERROR_KIND), op = idev_status(d, IOP_ERROR_OPERATION),
              arg = idev_status(d, IOP_ERROR_ARGUMENT);
    if (op == IOP_START_BLOCK && kind == kDevErrRefused && arg == 0) {
      // Ignored refusal; the error word is cleared so that later parameter writes are not lost.
      idev_command(d, IOP_CLEAR_ERROR, 0);
      h->ctx.error_code = 0;
      return 0;
    }
    if (op == IOP_START_BLOCK && kind == kDevErrRefused && arg == kPlanTooShort) {
      // A move too short to plan is reported in its place, without motion.
      const double refused = static_cast<double>(d->move_type);
      idev_command(d, IOP_CLEAR_ERROR, 0);
      // The refused block's type was saved beforehand, because this call overwrites move_type. The
      // report carries id 0 and the line of the command.
      convert_queue_block(h, kBlkData, nullptr, nullptr, &refused, 1, 0, c.current_line, 40);
      h->ctx.error_code = 0;
      // The report block can be refused in its turn, so its error goes through the same rules.
      if (idev_status(d, IOP_ERROR_BIT)) return status_check();
      return 0;
    }
    const int32_t args[6] = {v->code, c.current_line, 1, kind, op, arg};
    return interp_set_error(h, VELMORA_CNC_INTERP_BAD_COMMAND, 6, args);
  }
};

}  // namespace

// Null targets or a null feed leave those device fields as they were. Nothing is returned: a
// refusal shows only in the device status, so callers have to look there afterwards.
void convert_queue_block(InterpolatorHandle* h, int move_type, const double* targets, const double* feed,
                         const double* params, int count, uint32_t id, int32_t line, int32_t carried) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return;
  idev_command(d, IOP_MOVE_TYPE, move_type);
  if (targets)
    for (int i = 0; i < 6; ++i)
      if (h->ctx.axes_mask & (1u << i)) idev_write(d, IOP_TARGET_FIRST + i, targets[i]);
  if (feed) idev_write(d, IOP_FEED, *feed);
  // The first ten parameters go through device writes and the last two straight into the array.
  // More than twelve are cut off.
  for (int i = 0; i < count && i < 12; ++i) {
    if (i < 10)
      idev_write(d, IOP_PARAM_FIRST + i, params[i]);
    else
      d->params[i] = params[i];
  }
  idev_command(d, IOP_BLOCK_ID, static_cast<int32_t>(id));
  idev_command(d, IOP_BLOCK_LINE, line);
  idev_command(d, IOP_CARRIED_TYPE, carried);
  idev_command(d, IOP_START_BLOCK, 1);
}

int canon_convert_command(InterpolatorHandle* h, const CanonCmdView* view) {
  InterpRun* run = interp_run(h);
  InterpolatorDevice* d = interp_device(h);
  if (!run) return interp_set_error(h, VELMORA_CNC_INTERP_NO_HANDLE, 0, nullptr);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  ConversionState& c = run->conv;
  // Line and id must be stored before the conversion, because blocks, pending blocks and error
  // reports all take them from the state.
  c.current_line = view->line;
  c.current_id = view->id;
  Converter cv{h, run, c, d, view};
  cv.convert();
  // Runs after every conversion, also a failed one, so that an error left on the device is either
  // cleared or reported with this command.
  return cv.status_check();
}
