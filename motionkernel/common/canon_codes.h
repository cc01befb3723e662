#pragma once
// Codes of the canonical command stream and the argument words each one carries. The
// interpreter writes the stream and the planner reads it, so both take the codes and the
// counts from here; the tests read the same table.
#include <cstdint>

#include "mk_compiler.h"

enum CanonCmdCode : uint32_t {
  CANON_CMD_PADDING = 0,
  INIT_CANON = 1,
  CANON_CMD_SET_LENGTH_UNITS = 2,
  CANON_CMD_SET_ORIGIN_OFFSETS = 3,
  CANON_CMD_SET_TRAVERSE_RATE = 4,
  CANON_CMD_STRAIGHT_TRAVERSE = 5,
  CANON_CMD_SET_FEED_RATE = 6,
  CANON_CMD_SET_FEED_REFERENCE = 7,
  CANON_CMD_SET_MOTION_CONTROL_MODE = 8,
  CANON_CMD_SELECT_PLANE = 9,
  CANON_CMD_RESERVED_10 = 10,
  CANON_CMD_RESERVED_11 = 11,
  CANON_CMD_RESERVED_12 = 12,
  CANON_CMD_START_SPEED_FEED_SYNCH = 13,
  CANON_CMD_STOP_SPEED_FEED_SYNCH = 14,
  CANON_CMD_DWELL = 15,
  CANON_CMD_RESERVED_16 = 16,
  CANON_CMD_START_SPINDLE_CLOCKWISE = 17,
  CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE = 18,
  CANON_CMD_SET_SPINDLE_SPEED = 19,
  CANON_CMD_STOP_SPINDLE_TURNING = 20,
  CANON_CMD_RESERVED_21 = 21,
  CANON_CMD_ARC_FEED = 22,
  CANON_CMD_STRAIGHT_FEED = 23,
  CANON_CMD_STRAIGHT_PROBE = 24,
  CANON_CMD_ORIENT_SPINDLE = 25,
  CANON_CMD_RESERVED_26 = 26,
  CANON_CMD_USE_TOOL_LENGTH_OFFSET = 27,
  CANON_CMD_CHANGE_TOOL = 28,
  CANON_CMD_SELECT_TOOL = 29,
  CANON_CMD_CLAMP_AXIS = 30,
  CANON_CMD_SET_MOTION_DYNAMICS = 31,
  CANON_CMD_REQUEST_HOMING = 32,
  CANON_CMD_SET_FEED_OVERRIDE_MODE = 33,
  CANON_CMD_SET_SPEED_OVERRIDE_MODE = 34,
  CANON_CMD_FLOOD_OFF = 35,
  CANON_CMD_FLOOD_ON = 36,
  CANON_CMD_MIST_OFF = 37,
  CANON_CMD_MIST_ON = 38,
  CANON_CMD_PALLET_SHUTTLE = 39,
  CANON_CMD_TURN_PROBE_OFF = 40,
  CANON_CMD_TURN_PROBE_ON = 41,
  CANON_CMD_UNCLAMP_AXIS = 42,
  CANON_CMD_PROGRAM_STOP = 43,
  CANON_CMD_OPTIONAL_PROGRAM_STOP = 44,
  CANON_CMD_PROGRAM_END = VELMORA_CNC_CANON_PROGRAM_END,
  CANON_CMD_RESERVED_46 = 46,  // read as the line of the commands that follow
  CANON_CMD_RESERVED_47 = 47,  // self-counted: its first argument word is its length
  CANON_CMD_WAIT_INPUT = 48,
  CANON_CMD_TURN_ON_OUT = 49,
  CANON_CMD_TURN_OFF_OUT = 50,
  CANON_CMD_PROGRAM_RESTART = 51,
  CANON_CMD_RESTART_TARGET_POSITION = 52,
  CANON_CMD_THC_ON = 53,
  CANON_CMD_THC_OFF = 54,
  CANON_CMD_SET_CURRENT_TOOL = 55,
  CANON_CMD_SET_TOOL_TABLE_ENTRY = 56,
  CANON_CMD_LOCK_ROTARY_AXIS = 57,
  CANON_CMD_UNLOCK_ROTARY_AXIS = 58,
  CANON_CMD_USER_MESSAGE_INSTRUCTION = 59,
  CANON_CMD_USER_MEDIA_PATH_INSTRUCTION = 60,
  CANON_CMD_CALL_PLC_FUNCTION = 61,
  CANON_CMD_RTCP_MODE = 62,
  CANON_CMD_USER_TOOL_CHANGE_PROCEDURE = 63,
  CANON_CMD_PROGRAM_END_NO_RESET = 64,
  CANON_CMD_SET_ANALOG_OUTPUT = 65,
  CANON_CMD_READ_INPUT_GROUP = 66,
  CANON_CMD_SET_CNC_PARAMETER = 67,
  CANON_CMD_SET_GROUPED_AXES = 68,
  CANON_CMD_TURN_OUTPUT_ON_MOVING = 69,
  CANON_CMD_TURN_OUTPUT_OFF_MOVING = 70,
  CANON_CMD_SET_KINEMATICS_PARAMETERS = 71,
  CANON_CMD_RESERVED_72 = 72,
};

// The version of the stream this library writes, and the newest its reader runs.
constexpr uint32_t kCanonStreamVersion = 9;
// The highest code a stream may hold; a reader records the next one after a code above it.
constexpr uint32_t kCanonLastCode = CANON_CMD_RESERVED_72;
constexpr uint32_t kCanonBadCode = kCanonLastCode + 1;
// Streams before this version wrote shorter forms of a few commands (see the table below).
constexpr uint32_t kCanonFullFormsVersion = 3;
// Streams from this version on carry an id word after every header but the padding word.
constexpr uint32_t kCanonIdWordVersion = 5;
// Argument count of a code whose length is written in its own words, and of an unknown code.
constexpr int kCanonSelfCounted = -1;

// Argument words of every code: the current form and the form of streams before
// kCanonFullFormsVersion.
class CanonArgumentTable {
 public:
  constexpr CanonArgumentTable() : current_(), before_full_forms_() {
    for (auto& n : current_) n = kCanonSelfCounted;
    struct Entry {
      CanonCmdCode code;
      int8_t count;
      int8_t old_count;  // kSame: as the current form
    };
    constexpr int8_t kSame = -2;
    const Entry entries[] = {
        {CANON_CMD_PADDING, 0, kSame},
        {INIT_CANON, 2, kSame},
        {CANON_CMD_SET_LENGTH_UNITS, 1, kSame},
        {CANON_CMD_SET_ORIGIN_OFFSETS, 7, 6},
        {CANON_CMD_SET_TRAVERSE_RATE, 1, kSame},
        {CANON_CMD_STRAIGHT_TRAVERSE, 6, kSame},
        {CANON_CMD_SET_FEED_RATE, 1, kSame},
        {CANON_CMD_SET_FEED_REFERENCE, 1, kSame},
        {CANON_CMD_SET_MOTION_CONTROL_MODE, 3, 1},
        {CANON_CMD_SELECT_PLANE, 1, kSame},
        {CANON_CMD_RESERVED_10, 1, kSame},
        {CANON_CMD_RESERVED_11, 1, kSame},
        {CANON_CMD_RESERVED_12, 0, kSame},
        {CANON_CMD_START_SPEED_FEED_SYNCH, 0, kSame},
        {CANON_CMD_STOP_SPEED_FEED_SYNCH, 0, kSame},
        {CANON_CMD_DWELL, 1, kSame},
        {CANON_CMD_RESERVED_16, 0, kSame},
        {CANON_CMD_START_SPINDLE_CLOCKWISE, 0, kSame},
        {CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE, 0, kSame},
        {CANON_CMD_SET_SPINDLE_SPEED, 1, kSame},
        {CANON_CMD_STOP_SPINDLE_TURNING, 0, kSame},
        {CANON_CMD_RESERVED_21, 0, kSame},
        {CANON_CMD_ARC_FEED, 9, kSame},
        {CANON_CMD_STRAIGHT_FEED, 6, kSame},
        {CANON_CMD_STRAIGHT_PROBE, 7, kSame},
        {CANON_CMD_ORIENT_SPINDLE, 3, kSame},
        {CANON_CMD_RESERVED_26, 0, kSame},
        {CANON_CMD_USE_TOOL_LENGTH_OFFSET, 3, 1},
        {CANON_CMD_CHANGE_TOOL, 9, 1},
        {CANON_CMD_SELECT_TOOL, 2, 1},
        {CANON_CMD_CLAMP_AXIS, 1, kSame},
        {CANON_CMD_SET_MOTION_DYNAMICS, 3, kSame},
        {CANON_CMD_REQUEST_HOMING, 1, kSame},
        {CANON_CMD_SET_FEED_OVERRIDE_MODE, 1, kSame},
        {CANON_CMD_SET_SPEED_OVERRIDE_MODE, 1, kSame},
        {CANON_CMD_FLOOD_OFF, 0, kSame},
        {CANON_CMD_FLOOD_ON, 0, kSame},
        {CANON_CMD_MIST_OFF, 0, kSame},
        {CANON_CMD_MIST_ON, 0, kSame},
        {CANON_CMD_PALLET_SHUTTLE, 0, kSame},
        {CANON_CMD_TURN_PROBE_OFF, 0, kSame},
        {CANON_CMD_TURN_PROBE_ON, 0, kSame},
        {CANON_CMD_UNCLAMP_AXIS, 1, kSame},
        {CANON_CMD_PROGRAM_STOP, 0, kSame},
        {CANON_CMD_OPTIONAL_PROGRAM_STOP, 0, kSame},
        {CANON_CMD_PROGRAM_END, 0, kSame},
        {CANON_CMD_RESERVED_46, 1, kSame},
        {CANON_CMD_RESERVED_47, kCanonSelfCounted, kSame},
        {CANON_CMD_WAIT_INPUT, 3, 2},
        {CANON_CMD_TURN_ON_OUT, 1, kSame},
        {CANON_CMD_TURN_OFF_OUT, 1, kSame},
        {CANON_CMD_PROGRAM_RESTART, 0, kSame},
        {CANON_CMD_RESTART_TARGET_POSITION, 6, kSame},
        {CANON_CMD_THC_ON, 0, kSame},
        {CANON_CMD_THC_OFF, 0, kSame},
        {CANON_CMD_SET_CURRENT_TOOL, 9, kSame},
        {CANON_CMD_SET_TOOL_TABLE_ENTRY, 2, kSame},
        {CANON_CMD_LOCK_ROTARY_AXIS, 1, kSame},
        {CANON_CMD_UNLOCK_ROTARY_AXIS, 1, kSame},
        {CANON_CMD_USER_MESSAGE_INSTRUCTION, 3, kSame},
        {CANON_CMD_USER_MEDIA_PATH_INSTRUCTION, 3, kSame},
        {CANON_CMD_CALL_PLC_FUNCTION, kCanonSelfCounted, kSame},
        {CANON_CMD_RTCP_MODE, kCanonSelfCounted, kSame},
        {CANON_CMD_USER_TOOL_CHANGE_PROCEDURE, 1, kSame},
        {CANON_CMD_PROGRAM_END_NO_RESET, 0, kSame},
        {CANON_CMD_SET_ANALOG_OUTPUT, 2, kSame},
        {CANON_CMD_READ_INPUT_GROUP, 1, kSame},
        {CANON_CMD_SET_CNC_PARAMETER, 2, kSame},
        {CANON_CMD_SET_GROUPED_AXES, 1, kSame},
        {CANON_CMD_TURN_OUTPUT_ON_MOVING, 1, kSame},
        {CANON_CMD_TURN_OUTPUT_OFF_MOVING, 1, kSame},
        {CANON_CMD_SET_KINEMATICS_PARAMETERS, 13, kSame},
        {CANON_CMD_RESERVED_72, 0, kSame},
    };
    for (const auto& e : entries) current_[e.code] = e.count;
    for (uint32_t c = 0; c <= kCanonLastCode; ++c) before_full_forms_[c] = current_[c];
    for (const auto& e : entries)
      if (e.old_count != kSame) before_full_forms_[e.code] = e.old_count;
  }

  // Argument words of `code` in a stream of `version`; kCanonSelfCounted for the codes that
  // count themselves and for codes above kCanonLastCode.
  constexpr int fixed(uint32_t code, uint32_t version) const {
    if (code > kCanonLastCode) return kCanonSelfCounted;
    return version < kCanonFullFormsVersion ? before_full_forms_[code] : current_[code];
  }

 private:
  int8_t current_[kCanonLastCode + 1];
  int8_t before_full_forms_[kCanonLastCode + 1];
};

inline constexpr CanonArgumentTable kCanonArguments;

// A self-counted command writes its length in the word at this index (the header is word 0):
// the first argument of a stream with id words, the second for a PLC call, which puts its
// function number first.
constexpr uint64_t canon_length_word_index(uint32_t code) { return code == CANON_CMD_CALL_PLC_FUNCTION ? 3 : 2; }

// Argument words of a self-counted command whose length word holds `word`: the PLC call adds its
// function number and the count word itself, and an RTCP mode other than off (0) or normal (1)
// carries twelve words of tool data. A negative result makes the stream invalid.
constexpr int64_t canon_self_counted_arguments(uint32_t code, int32_t word) {
  if (code == CANON_CMD_CALL_PLC_FUNCTION) return static_cast<int64_t>(word) + 2;
  if (code == CANON_CMD_RTCP_MODE) return (word == 0 || word == 1) ? 1 : 13;
  return word;
}

// Every code up to kCanonLastCode has a count, except the three that count themselves.
constexpr bool canon_table_complete() {
  for (uint32_t c = 0; c <= kCanonLastCode; ++c) {
    const bool self = c == CANON_CMD_RESERVED_47 || c == CANON_CMD_CALL_PLC_FUNCTION || c == CANON_CMD_RTCP_MODE;
    if ((kCanonArguments.fixed(c, kCanonFullFormsVersion) == kCanonSelfCounted) != self) return false;
  }
  return true;
}
static_assert(canon_table_complete(), "every canonical code has its argument count");

// The codes that end a program: the run stops reading after them.
constexpr bool canon_is_program_end(uint32_t code) {
  return code == CANON_CMD_PROGRAM_END || code == CANON_CMD_PROGRAM_RESTART || code == CANON_CMD_PROGRAM_END_NO_RESET;
}
