/*
 * Turns the canonical command stream into commands and back, guided by one static table of codes.
 * The reader takes a header word, settles the stream version, then the id word and the argument
 * count, and hands out a command only once all its words are there. The version it learns from
 * INIT_CANON stays in the reader and decides how later commands are split, so one stream must be
 * read in order by one reader. The writer lays out the same words for a fixed version, and the
 * text encoder scales plain values into the argument words it takes.
 */
#include "canon.h"

#include <cmath>
#include <limits>

namespace bemu {

namespace {

// Code table of stream version 9 with the block types of the interpolator.
const CanonCodeInfo kCodes[] = {
    {1, "INIT_CANON", 2, 2, 41, "ii"},
    {2, "SET_LENGTH_UNITS", 1, 1, 42, "i"},
    {3, "SET_ORIGIN_OFFSETS", 7, 6, 43, "illlaaa"},
    {4, "SET_TRAVERSE_RATE", 1, 1, 44, "r"},
    {5, "STRAIGHT_TRAVERSE", 6, 6, 7, "lllaaa"},
    {6, "SET_FEED_RATE", 1, 1, 45, "r"},
    {7, "SET_FEED_REFERENCE", 1, 1, 46, "i"},
    {8, "SET_MOTION_CONTROL_MODE", 3, 1, 1, "ill"},
    {9, "SELECT_PLANE", 1, 1, 2, "i"},
    {10, "RESERVED_10", 1, 1, 0, "i"},
    {11, "RESERVED_11", 1, 1, 0, "i"},
    {12, "RESERVED_12", 0, 0, 0, ""},
    {13, "START_SPEED_FEED_SYNCH", 0, 0, 0, ""},
    {14, "STOP_SPEED_FEED_SYNCH", 0, 0, 0, ""},
    {15, "DWELL", 1, 1, 3, "t"},
    {16, "RESERVED_16", 0, 0, 0, ""},
    {17, "START_SPINDLE_CLOCKWISE", 0, 0, 15, ""},
    {18, "START_SPINDLE_COUNTERCLOCKWISE", 0, 0, 16, ""},
    {19, "SET_SPINDLE_SPEED", 1, 1, 14, "v"},
    {20, "STOP_SPINDLE_TURNING", 0, 0, 17, ""},
    {21, "RESERVED_21", 0, 0, 0, ""},
    {22, "ARC_FEED", 9, 9, 5, "llllilaaa"},
    {23, "STRAIGHT_FEED", 6, 6, 6, "lllaaa"},
    {24, "STRAIGHT_PROBE", 7, 7, 13, "illlaaa"},
    {25, "ORIENT_SPINDLE", 3, 3, 70, "kik"},
    {26, "RESERVED_26", 0, 0, 0, ""},
    {27, "USE_TOOL_LENGTH_OFFSET", 3, 1, 52, "lll"},
    {28, "CHANGE_TOOL", 9, 1, 19, "iiillllll"},
    {29, "SELECT_TOOL", 2, 1, 18, "ii"},
    {30, "CLAMP_AXIS", 1, 1, 0, "i"},
    {31, "SET_MOTION_DYNAMICS", 3, 3, 31, "vvv"},
    {32, "REQUEST_HOMING", 1, 1, 68, "i"},
    {33, "SET_FEED_OVERRIDE_MODE", 1, 1, 33, "i"},
    {34, "SET_SPEED_OVERRIDE_MODE", 1, 1, 34, "i"},
    {35, "FLOOD_OFF", 0, 0, 21, ""},
    {36, "FLOOD_ON", 0, 0, 20, ""},
    {37, "MIST_OFF", 0, 0, 23, ""},
    {38, "MIST_ON", 0, 0, 22, ""},
    {39, "PALLET_SHUTTLE", 0, 0, 28, ""},
    {40, "TURN_PROBE_OFF", 0, 0, 0, ""},
    {41, "TURN_PROBE_ON", 0, 0, 0, ""},
    {42, "UNCLAMP_AXIS", 1, 1, 0, "i"},
    {43, "PROGRAM_STOP", 0, 0, 26, ""},
    {44, "OPTIONAL_PROGRAM_STOP", 0, 0, 0, ""},
    {45, "PROGRAM_END", 0, 0, 11, ""},
    {46, "RESERVED_46", 1, 1, 0, "i"},
    {47, "RESERVED_47", -1, -1, 0, ""},
    {48, "WAIT_INPUT", 3, 2, 27, "iit"},
    {49, "TURN_ON_OUT", 1, 1, 24, "i"},
    {50, "TURN_OFF_OUT", 1, 1, 25, "i"},
    {51, "PROGRAM_RESTART", 0, 0, 11, ""},
    {52, "RESTART_TARGET_POSITION", 6, 6, 7, "lllaaa"},
    {53, "THC_ON", 0, 0, 53, ""},
    {54, "THC_OFF", 0, 0, 54, ""},
    {55, "SET_CURRENT_TOOL", 9, 9, 55, "iiillllll"},
    {56, "SET_TOOL_TABLE_ENTRY", 2, 2, 56, "ii"},
    {57, "LOCK_ROTARY_AXIS", 1, 1, 57, "i"},
    {58, "UNLOCK_ROTARY_AXIS", 1, 1, 58, "i"},
    {59, "USER_MESSAGE_INSTRUCTION", 3, 3, 59, "iii"},
    {60, "USER_MEDIA_PATH_INSTRUCTION", 3, 3, 60, "iii"},
    {61, "CALL_PLC_FUNCTION", -1, -1, 61, ""},
    {62, "RTCP_MODE", -1, -1, 62, ""},
    {63, "USER_TOOL_CHANGE_PROCEDURE", 1, 1, 63, "i"},
    {64, "PROGRAM_END_NO_RESET", 0, 0, 11, ""},
    {65, "SET_ANALOG_OUTPUT", 2, 2, 65, "id"},
    {66, "READ_INPUT_GROUP", 1, 1, 66, "i"},
    {67, "SET_CNC_PARAMETER", 2, 2, 67, "ik"},
    {68, "SET_GROUPED_AXES", 1, 1, 69, "i"},
    {69, "TURN_OUTPUT_ON_MOVING", 1, 1, 8, "i"},
    {70, "TURN_OUTPUT_OFF_MOVING", 1, 1, 9, "i"},
    {71, "SET_KINEMATICS_PARAMETERS", 13, 13, 71, "vvvvvvvllllll"},
    {72, "RESERVED_72", 0, 0, 0, ""},
};

// 2.5 gives 3 and -2.5 gives -3.
int32_t roundedWord(double x) {
  // Rounded half away from zero; a value beyond 32 bits, or NaN, becomes 0 as the writer does.
  double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  // The range test is negated so that NaN, which fails both comparisons, is caught too; converting
  // such a value to int32_t would be undefined.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

}  // namespace

// The pointer leads into the static table, so it stays valid and callers must not free it.
const CanonCodeInfo* canonCode(int code) {
  for (const auto& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// Accepts the bare table name or the prefixed one, DWELL or CANON_CMD_DWELL, with exact case.
const CanonCodeInfo* canonCodeByName(const std::string& name) {
  for (const auto& c : kCodes)
    if (name == c.name || name == std::string("CANON_CMD_") + c.name) return &c;
  return nullptr;
}

bool isProgramEnd(int code) {
  return code == kCmdProgramEnd || code == kCmdProgramRestart || code == kCmdProgramEndNoReset;
}

// A probe move does not count as motion here, though it carries axis targets like the others.
bool isMotion(int code) {
  return code == kCmdStraightTraverse || code == kCmdStraightFeed || code == kCmdArcFeed ||
         code == kCmdRestartTargetPosition;
}

// Has three outcomes: a count, -1 for a bad stream, or `known` set to false when the word holding
// the count has not arrived. `a` is the index of the first argument, after any id word.
int CanonReader::argumentCount(int code, const std::vector<int32_t>& w, size_t a, bool& known) const {
  known = true;
  const CanonCodeInfo* info = canonCode(code);
  if (!info) return -1;
  // Fixed counts need no look at the words. CHANGE_TOOL, for one, takes 9 arguments, but 1 below
  // version 3.
  if (info->args >= 0) return version_ < 3 ? info->oldArgs : info->args;
  // The word that tells the length: the first argument, the second for CALL_PLC_FUNCTION.
  const size_t countAt = a + (code == kCmdCallPlcFunction ? 1 : 0);
  if (countAt >= w.size()) {
    known = false;
    return 0;
  }
  const int64_t word = w[countAt];
  int64_t n = -1;
  switch (code) {
    case 47: n = word; break;                                         // counts itself
    // A count word of 3 gives 5 arguments: the function, the count itself and three values.
    case kCmdCallPlcFunction: n = word < 0 ? -1 : word + 2; break;    // function, n, then n values
    case kCmdRtcpMode: n = (word == 0 || word == 1) ? 1 : 13; break;  // other modes carry 12 words of tool data
    default: break;
  }
  // The count comes from the stream: worked out in 64 bits, and a command longer than the
  // board holds is a bad stream rather than a wait for words that would never end it.
  return n < 0 || n > kMaxCommandArguments ? -1 : static_cast<int>(n);
}

// On Ok `pos` moves behind the command. On NeedMore or Bad it stays at the header, with only
// fillers skipped, and `out` is untouched, so the caller can append words and call again with the
// same `pos`.
CanonReader::Status CanonReader::next(const std::vector<int32_t>& w, size_t& pos, CanonCommand& out) {
  while (pos < w.size() && w[pos] == 0) ++pos;
  if (pos >= w.size()) return Status::NeedMore;
  uint32_t header = static_cast<uint32_t>(w[pos]);
  int code = static_cast<int>(header & 0xFF);
  // A header with a zero low byte but a line number is not a filler, since only a word that is 0
  // as a whole is skipped, so it ends here as bad.
  if (code == 0 || code > kCmdLastCanonCode) return Status::Bad;
  size_t p = pos + 1;
  // INIT_CANON tells the stream version; streams below version 5 carry no id words.
  if (code == kCmdInitCanon) {
    // The version has to be settled before the id word and the arguments are read, because both
    // depend on it. A word of 1 followed by a version marks the layout: after the id for version 5
    // on, directly after the header for versions 1 to 4.
    if (p + 2 < w.size() && w[p + 1] == 1 && w[p + 2] >= 5)
      version_ = w[p + 2];  // header, id, 1, version
    else if (p + 1 < w.size() && w[p] == 1 && w[p + 1] >= 1 && w[p + 1] < 5)
      version_ = w[p + 1];  // no id word
    else if (p + 2 < w.size())
      version_ = w[p + 2];
    else
      return Status::NeedMore;
  }
  bool hasId = version_ >= 5;
  if (hasId && p >= w.size()) return Status::NeedMore;
  uint32_t id = hasId ? static_cast<uint32_t>(w[p++]) : 0;
  bool known = true;
  int n = argumentCount(code, w, p, known);
  if (!known) return Status::NeedMore;
  if (n < 0) return Status::Bad;
  // The command is taken whole or not at all; a partly received one is parsed again from its
  // header on the next call.
  if (p + static_cast<size_t>(n) > w.size()) return Status::NeedMore;
  out.code = code;
  out.line = header >> 8;
  out.id = id;
  out.position = pos;
  out.end = p + static_cast<size_t>(n);
  // The arguments are copied, so the command stays valid when the word buffer later grows or is
  // cleared.
  out.args.assign(w.begin() + static_cast<long>(p), w.begin() + static_cast<long>(p + n));
  pos = p + n;
  return Status::Ok;
}

// Arguments are written as given, without a check against the table, so the caller must supply the
// count the reader expects for this version. The id is dropped below version 5.
void CanonWriter::command(int code, uint32_t line, uint32_t id, const std::vector<int32_t>& args) {
  // The line has 24 bits in the header; higher bits are shifted out. The code must fit in the low
  // byte or it would run into the line.
  out_.push_back(static_cast<int32_t>((line << 8) | static_cast<uint32_t>(code)));
  if (version_ >= 5) out_.push_back(static_cast<int32_t>(id));
  out_.insert(out_.end(), args.begin(), args.end());
}

// `error` must point to a string, as both failures write to it. An unknown name leaves `args` as
// it was, while a wrong count leaves it empty.
bool encodeCanonText(const std::string& name, const std::vector<double>& values, std::vector<int32_t>& args,
                     std::string* error) {
  const CanonCodeInfo* info = canonCodeByName(name);
  if (!info) {
    *error = "unknown canonical command " + name;
    return false;
  }
  args.clear();
  // The caller has to include the count word itself: CALL_PLC_FUNCTION with two values is given as
  // function, 2, value, value.
  if (info->args < 0) {  // self-counted commands take their words as they are
    for (double v : values) args.push_back(roundedWord(v));
    return true;
  }
  // This check also keeps the index into `kinds` in range, since each entry with a fixed count has
  // one letter per argument.
  if (values.size() != static_cast<size_t>(info->args)) {
    *error = name + " takes " + std::to_string(info->args) + " values";
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // 12.5 mm becomes 125000 and 1.5 s becomes 1500; kinds i and v keep a scale of 1 and are only
    // rounded. With four decimals a length fits the word up to 214748.3647 mm.
    double scale = 1;
    switch (info->kinds[i]) {
      case 'l':
      case 'a': scale = 10000; break;
      case 'r':
      case 't':
      case 'k': scale = 1000; break;
      case 'd': scale = 10; break;
      default: break;
    }
    args.push_back(roundedWord(values[i] * scale));
  }
  return true;
}

}  // namespace bemu
