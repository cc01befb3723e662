// What the board does when the interpolation reaches a command that is the board's own
// business: offsets, feed, dwell, spindle, coolant, outputs, tools, waits.
#include "board.h"
#include "executor.h"

#include <cmath>

namespace bemu {

// Turns the axis words, counted from first, into machine positions: a tenth of the word plus the
// origin offset, and for the first three axes the tool offset. A word of 12345 with offset 200 and
// tool offset 50 gives 1484.5; rounding is left to the caller.
Joints Executor::targetOf(const CanonCommand& c, size_t first) const {
  const Machine& m = b_.core.m;
  Joints j{};
  for (int a = 0; a < kAxes; ++a)
    j[a] = c.arg(first + static_cast<size_t>(a)) / 10.0 + m.offset[a] + (a < 3 ? m.toolOffset[a] : 0);
  return j;
}

void Executor::showTarget(const CanonCommand& c) {
  Machine& m = b_.core.m;
  if (c.code == kCmdArcFeed) return;  // an arc's end is set when it is reached (below)
  Joints t = targetOf(c, 0);
  for (int a = 0; a < kAxes; ++a) m.target[a] = static_cast<int32_t>(std::lround(t[a]));
  // Takes off the tool offset that targetOf added, which leaves the programmed point plus the
  // origin offset.
  for (int a = 0; a < 3; ++a) m.targetTcp[a] = m.target[a] - m.toolOffset[a];
}

void Executor::carryOut(const CanonCommand& c) {
  Machine& m = b_.core.m;
  auto& syms = b_.core.syms;
  auto& fn = b_.functions;
  // An index outside 1 to the symbol's capacity is dropped silently, so a program that names an
  // output beyond the array changes nothing.
  auto output = [&](const char* symbol, int index, double value) {
    int id = b_.core.need(symbol);
    if (index >= 1 && index <= syms.def(id).capacity) syms.set(id, value, index);
  };
  switch (c.code) {
    case kCmdSetOriginOffsets: {
      // The system number is in the low 4 bits; bits 30 and 31 flag G52 and G92.
      m.originId = c.arg(0) & 15;
      syms.set(b_.core.need("SYS_DATR.ActiveOriginOffsetID"), m.originId);
      for (int a = 0; a < kAxes; ++a) {
        // Halves round away from zero: a word of 125 becomes 13 and -125 becomes -13. Later
        // targets pick these offsets up through targetOf.
        m.offset[a] = static_cast<int32_t>(std::lround(c.arg(static_cast<size_t>(a) + 1) / 10.0));
        syms.set(b_.core.need(std::string("SYS_DATR.ActiveOriginOffset") + kAxisLetters[a]), m.offset[a]);
      }
      break;
    }
    case kCmdUseToolLengthOffset:
      for (int a = 0; a < 3; ++a)
        m.toolOffset[a] = static_cast<int32_t>(std::lround(c.arg(static_cast<size_t>(a)) / 10.0));
      break;
    case kCmdSetFeedRate:
      // The word is divided as unsigned, so one with its top bit set still gives a positive feed.
      // The fraction is cut: 1500999 gives 1500.
      m.feedProgrammed = static_cast<int32_t>(static_cast<uint32_t>(c.arg(0)) / 1000);
      m.feedReference = m.feedProgrammed;  // the feed the override applies to
      break;
    case kCmdArcFeed: {
      // The end of an arc, by its plane, as the move's target.
      const int32_t* w = c.args.data();
      // Words 0 and 1 are the end point within the plane and word 5 is the axis across it: y, z
      // and x in plane 2, z, x and y in plane 3, otherwise x, y and z. Words up to index 8 are
      // read straight from the array, so an arc must carry nine.
      const int plane = plane_;
      int32_t x = w[0], y = w[1], z = w[5];
      if (plane == 2) x = w[5], y = w[0], z = w[1];
      if (plane == 3) x = w[1], y = w[5], z = w[0];
      // Works on a copy with the words in axis order, so that targetOf serves arcs too and c keeps
      // its own words.
      CanonCommand line = c;
      line.args = {x, y, z, w[6], w[7], w[8]};
      Joints t = targetOf(line, 0);
      for (int a = 0; a < kAxes; ++a) m.target[a] = static_cast<int32_t>(std::lround(t[a]));
      for (int a = 0; a < 3; ++a) m.targetTcp[a] = m.target[a] - m.toolOffset[a];
      break;
    }
    case kCmdSelectPlane: plane_ = c.arg(0); break;
    case kCmdDwell: startWait({nowMs_ + c.arg(0), nullptr, "dwell"}); break;
    case kCmdSpindleClockwise:
    case kCmdSpindleCounterclockwise:
      // With a plasma tool the spindle-on lights the torch.
      if (b_.plasma.takesSpindle())
        startWait(b_.plasma.torchOnByProgram());
      else if (auto w = fn.spindleOn(c.code == kCmdSpindleClockwise))
        startWait(std::move(*w));
      break;
    case kCmdStopSpindle:
      b_.plasma.torchOffByProgram();
      // Torch and spindle are both told to stop, whichever of them the start went to. The program
      // is held only if spindleOff returns a wait.
      if (auto w = fn.spindleOff()) startWait(std::move(*w));
      break;
    case kCmdThcOn:
    case kCmdThcOff: b_.plasma.thcByProgram(c.code == kCmdThcOn); break;
    case kCmdSetSpindleSpeed: fn.spindleSpeed(c.arg(0), static_cast<int32_t>(c.line)); break;
    case kCmdFloodOn:
    case kCmdFloodOff: m.flood = c.code == kCmdFloodOn; break;
    case kCmdMistOn:
    case kCmdMistOff: m.mist = c.code == kCmdMistOn; break;
    case kCmdTurnOnOut:
    case kCmdTurnOffOut:
    case kCmdTurnOutputOnMoving:
    case kCmdTurnOutputOffMoving: {
      bool on = c.code == kCmdTurnOnOut || c.code == kCmdTurnOutputOnMoving;
      b_.io.setOutput(c.arg(0) + 1, on);  // indexes 0..127
      break;
    }
    case kCmdSetAnalogOutput: output("I_O.AnalogOutputsValue", c.arg(0) + 1, c.arg(1)); break;
    case kCmdChangeTool:
      if (auto w = fn.changeTool(c)) startWait(std::move(*w));
      break;
    case kCmdSetCurrentTool: fn.toolInSpindle(c); break;
    case kCmdRtcpMode:
      m.rtcpMode = c.arg(0) & 15;
      m.rtcpToolId = c.arg(0) >= 2 ? c.arg(1) : 0;  // modes 2 and 3 carry the tool
      break;
    case kCmdUserToolChangeProcedure:
      b_.core.setState(c.arg(0) != 0 ? kChangeTool : kRun, "user tool change procedure");
      break;
    case kCmdWaitInput:
      if (auto w = b_.requests.waitInputAlone(c)) startWait(std::move(*w));
      break;
    default: break;
  }
  // Motion commands are not recorded here. The others are, even those that fell to the default
  // branch, with "?" as the name when canonCode knows none.
  if (!isMotion(c.code)) {
    const CanonCodeInfo* info = canonCode(c.code);
    b_.core.rec.add("program",
                    {{"command", info ? info->name : "?"}, {"line", c.line}, {"id", c.id}, {"args", c.args}});
  }
}

}  // namespace bemu
