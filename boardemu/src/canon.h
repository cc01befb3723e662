// The canonical command stream the board receives: 32-bit little-endian words, header =
// line * 256 + code, an id word from stream version 5 on, arguments per code. The table of codes
// (names, argument counts and kinds, the block type the interpolator reports) is the emulator's
// own transcription; a cross-check test reads a stream of every code with the motion library's
// stream reader (its interpolator exports) and compares the argument counts it finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bemu {

// Command codes the board acts on.
enum CanonCode : int {
  kCmdInitCanon = 1,
  kCmdSetLengthUnits = 2,
  kCmdSetOriginOffsets = 3,
  kCmdSetTraverseRate = 4,
  kCmdStraightTraverse = 5,
  kCmdSetFeedRate = 6,
  kCmdSetFeedReference = 7,
  kCmdSetMotionControlMode = 8,
  kCmdSelectPlane = 9,
  kCmdDwell = 15,
  kCmdSpindleClockwise = 17,
  kCmdSpindleCounterclockwise = 18,
  kCmdSetSpindleSpeed = 19,
  kCmdStopSpindle = 20,
  kCmdArcFeed = 22,
  kCmdStraightFeed = 23,
  kCmdStraightProbe = 24,
  kCmdUseToolLengthOffset = 27,
  kCmdChangeTool = 28,
  kCmdSelectTool = 29,
  kCmdSetMotionDynamics = 31,
  kCmdRequestHoming = 32,
  kCmdFloodOff = 35,
  kCmdFloodOn = 36,
  kCmdMistOff = 37,
  kCmdMistOn = 38,
  kCmdProgramStop = 43,
  kCmdOptionalProgramStop = 44,
  kCmdProgramEnd = 45,
  kCmdWaitInput = 48,
  kCmdTurnOnOut = 49,
  kCmdTurnOffOut = 50,
  kCmdProgramRestart = 51,
  kCmdRestartTargetPosition = 52,
  kCmdThcOn = 53,
  kCmdThcOff = 54,
  kCmdSetCurrentTool = 55,
  kCmdUserMessage = 59,
  kCmdUserMedia = 60,
  kCmdCallPlcFunction = 61,
  kCmdRtcpMode = 62,
  kCmdUserToolChangeProcedure = 63,
  kCmdProgramEndNoReset = 64,
  kCmdSetAnalogOutput = 65,
  kCmdReadInputGroup = 66,
  kCmdSetGroupedAxes = 68,
  kCmdTurnOutputOnMoving = 69,
  kCmdTurnOutputOffMoving = 70,
  kCmdSetKinematicsParameters = 71,
  kCmdLastCanonCode = 72,
};

// The longest argument list of one command the board takes (only the self-counted codes come near).
constexpr int kMaxCommandArguments = 96;

// One code of the table. `args` < 0: the command counts its own arguments (47, 61, 62).
// `kinds` holds one letter per argument for the text form of a command: i integer, l length
// (mm, x 10000), a angle (degrees, x 10000), r rate (mm/min, x 1000), t time (s, x 1000),
// k plain value x 1000, v plain value, d plain value x 10.
struct CanonCodeInfo {
  int code = 0;
  const char* name = "";
  int args = 0;
  int oldArgs = 0;    // below stream version 3
  int blockType = 0;  // what the interpolator reports for it; 0 none
  const char* kinds = "";
};

// The entry of a code; nullptr for a code the table does not know (a bad stream).
const CanonCodeInfo* canonCode(int code);
const CanonCodeInfo* canonCodeByName(const std::string& name);
bool isProgramEnd(int code);
bool isMotion(int code);

struct CanonCommand {
  int code = 0;
  uint32_t line = 0;
  uint32_t id = 0;
  size_t position = 0;  // index of the header word
  size_t end = 0;       // index after the last argument word
  std::vector<int32_t> args;
  int32_t arg(size_t i) const { return i < args.size() ? args[i] : 0; }
};

class CanonReader {
 public:
  enum class Status { Ok, NeedMore, Bad };

  // Reads the next command from words[pos...]; fillers (word 0) are skipped.
  Status next(const std::vector<int32_t>& words, size_t& pos, CanonCommand& out);
  int version() const { return version_; }

  static bool isProgramEnd(int code) { return bemu::isProgramEnd(code); }

 private:
  int argumentCount(int code, const std::vector<int32_t>& words, size_t argStart, bool& known) const;
  int version_ = 9;
};

// Writes commands in a stream version (id words from version 5 on).
class CanonWriter {
 public:
  explicit CanonWriter(std::vector<int32_t>& out, int version = 9) : out_(out), version_(version) {}
  void command(int code, uint32_t line, uint32_t id, const std::vector<int32_t>& args);
  void command(const CanonCommand& c) { command(c.code, c.line, c.id, c.args); }

 private:
  std::vector<int32_t>& out_;
  int version_;
};

// Encodes a command given by name and plain values (millimetres, degrees, mm/min, seconds) as
// the table's kinds say; false with a message for an unknown name or a wrong count.
bool encodeCanonText(const std::string& name, const std::vector<double>& values, std::vector<int32_t>& args,
                     std::string* error);

}  // namespace bemu
