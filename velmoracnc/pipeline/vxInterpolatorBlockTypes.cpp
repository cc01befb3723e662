/*
 * Gives interpolator block types, which are plain numbers, a readable name and writes blocks to
 * the log under it. The names sit in a constant table searched by number, and the logging function
 * calls that lookup to fill the last field of its entry. Nothing is kept between calls: the log is
 * asked for anew each time, and without one the entry is dropped.
 */
#include "vxInterpolatorBlockTypes.h"

#include <algorithm>
#include <iterator>

#include "vxCNCLogManager.h"
#include "vxCNCManagerInstance.h"
#include "vxFormatArgs.h"

namespace {

// Name has to be a Latin-1 literal, since the lookup converts it with fromLatin1, and the row
// stores just the pointer.
struct TBlockTypeName {
  int32_t Type;
  const char* Name;
};

// Sorted by type.
constexpr TBlockTypeName BlockTypeNames[] = {
    {1, "VELMORA_CNC_SET_MOTION_CONTROL_MODE"},
    {2, "VELMORA_CNC_SELECT_PLANE"},
    {3, "VELMORA_CNC_DWELL"},
    {5, "VELMORA_CNC_ARC_FEED"},
    {6, "VELMORA_CNC_STRAIGHT_FEED"},
    {7, "VELMORA_CNC_STRAIGHT_TRAVERSE"},
    {8, "VELMORA_CNC_SET_OUT"},
    {9, "VELMORA_CNC_CLR_OUT"},
    {10, "VELMORA_CNC_WRITE_OUT"},
    {11, "VELMORA_CNC_PROGRAM_END"},
    {12, "VELMORA_CNC_BEZIER_BLEND"},
    {13, "VELMORA_CNC_STRAIGHT_PROBE"},
    {14, "VELMORA_CNC_SET_SPINDLE_SPEED"},
    {15, "VELMORA_CNC_START_SPINDLE_CLKWISE"},
    {16, "VELMORA_CNC_START_SPINDLE_CNTCLKWISE"},
    {17, "VELMORA_CNC_STOP_SPINDLE_TURNING"},
    {18, "VELMORA_CNC_SELECT_TOOL"},
    {19, "VELMORA_CNC_CHANGE_TOOL"},
    {20, "VELMORA_CNC_TURN_FLOOD_ON"},
    {21, "VELMORA_CNC_TURN_FLOOD_OFF"},
    {22, "VELMORA_CNC_TURN_MIST_ON"},
    {23, "VELMORA_CNC_TURN_MIST_OFF"},
    {24, "VELMORA_CNC_TURN_OUT_ON"},
    {25, "VELMORA_CNC_TURN_OUT_OFF"},
    {26, "VELMORA_CNC_PROGRAM_STOP"},
    {27, "VELMORA_CNC_WAIT_INPUT"},
    {28, "VELMORA_CNC_PALLET_SHUTTLE"},
    {31, "VELMORA_CNC_SET_MOTION_DYNAMICS"},
    {33, "VELMORA_CNC_SET_FEED_OVERRIDE_MODE"},
    {34, "VELMORA_CNC_SET_SPEED_OVERRIDE_MODE"},
    {40, "VELMORA_CNC_NOP_CANON"},
    {41, "VELMORA_CNC_INIT_CANON"},
    {42, "VELMORA_CNC_USE_LENGTH_UNITS"},
    {43, "VELMORA_CNC_SET_ORIGIN_OFFSETS"},
    {44, "VELMORA_CNC_SET_TRAVERSE_RATE"},
    {45, "VELMORA_CNC_SET_FEED_RATE"},
    {46, "VELMORA_CNC_SET_FEED_REFERENCE"},
    {47, "VELMORA_CNC_SET_CUTTER_RADIUS_COMP"},
    {48, "VELMORA_CNC_START_CUTTER_RADIUS_COMP"},
    {49, "VELMORA_CNC_STOP_CUTTER_RADIUS_COMP"},
    {50, "VELMORA_CNC_START_SPEED_FEED_SYNCH"},
    {51, "VELMORA_CNC_STOP_SPEED_FEED_SYNCH"},
    {52, "VELMORA_CNC_USE_TOOL_LENGTH_OFFSET"},
    {53, "VELMORA_CNC_ENABLE_THC"},
    {54, "VELMORA_CNC_DISABLE_THC"},
    {55, "VELMORA_CNC_SET_CURRENT_TOOL"},
    {56, "VELMORA_CNC_TOOL_DATA_UPDATED"},
    {57, "VELMORA_CNC_LOCK_ROTARY_AXIS"},
    {58, "VELMORA_CNC_UNLOCK_ROTARY_AXIS"},
    {59, "VELMORA_CNC_USER_MESSAGE"},
    {60, "VELMORA_CNC_USER_MEDIA_PATH"},
    {61, "VELMORA_CNC_CALL_PLC_FUNCTION"},
    {62, "VELMORA_CNC_SET_RTCP_MODE"},
    {63, "VELMORA_CNC_USER_TOOL_CHANGE_PROCEDURE_INFO"},
    {65, "VELMORA_CNC_SET_ANALOG_OUTPUT"},
    {66, "VELMORA_CNC_READ_INPUT_GROUP"},
    {67, "VELMORA_CNC_SET_PARAMETER"},
    {68, "VELMORA_CNC_HOMING_REQUEST"},
    {69, "VELMORA_CNC_SET_GROUPED_AXES"},
    {70, "VELMORA_CNC_START_SPINDLE_ORIENTATION"},
};

}  // namespace

// Binary search, so a new row must be put at its place by number; out of order, existing types
// could stop being found. A type without a row still gets a text that carries its number.
QString InterpolatorBlockTypeName(int32_t BlockType) {
  const auto it = std::lower_bound(std::begin(BlockTypeNames), std::end(BlockTypeNames), BlockType,
                                   [](const TBlockTypeName& n, int32_t t) { return n.Type < t; });
  // lower_bound stops at the first row not below BlockType, which in a gap is the next one: 4
  // lands on the row of 5, so the equality test is needed. Above 70 it returns the end, which must
  // be ruled out before the row is read.
  if (it != std::end(BlockTypeNames) && it->Type == BlockType) return QString::fromLatin1(it->Name);
  return Format(QStringLiteral("Unknown Block Type %d )"), {BlockType});
}

void LogInterpolatorBlock(const QString& Tag, int32_t Line, int32_t BlockType, int32_t BlockId) {
  TCNCLogManager* log = CNCManagerLog();
  if (!log) return;
  // The blanks of the second form stand where the motion block marker stands in the first.
  const QString format = IsMotionBlock(BlockType) ? QStringLiteral(" \u00B7 [%s] Block %.4d:%.4d [MB] %s")
                                                  : QStringLiteral(" \u00B7 [%s] Block %.4d:%.4d      %s");
  // Both formats take the same four arguments in this order, so a change to one has to be made in
  // the other.
  log->Add(format, {Tag, Line, BlockId, InterpolatorBlockTypeName(BlockType)}, etInfo);
}
