/*
 * Decodes the status words a motion board publishes and holds the words, duration and program name
 * sent back to it. UpdateBlock copies one of four blocks from the target access. The getters then
 * pick words or bit fields out of that copy, many first asking StateMachine whether the board, the
 * simulator or neither supplies the value. In the other direction, setters change an image under
 * FMonitorILock, and EvaluateProcessMemory writes the changed span to the board and remembers what
 * it sent. Getters show only what the last UpdateBlock fetched, and setter changes reach the board
 * only when EvaluateProcessMemory runs.
 */
#include "vxKyronDataMonitor.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include <QThread>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxKyronMachineHost.h"
#include "vxNGCSystemParameters.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"

namespace {

// Each entry gives a 1-based first element and a count, so the four blocks lie end to end: 1 to
// 49, 50 to 98, 99 to 147 and 148 to 196. The order must match the TBlock values that index this
// table.
const char* const kBlockSymbols[4] = {
    "INTFMON.MonitorO[1, 49]",
    "INTFMON.MonitorO[50, 49]",
    "INTFMON.MonitorO[99, 49]",
    "INTFMON.MonitorO[148, 49]",
};

constexpr char kSymbolMonitorI[] = "INTFMON.MonitorI";
constexpr char kSymbolProgramDuration[] = "INTFMON.EstimatedProgramDuration";
constexpr char kSymbolProgramName[] = "INTFMON.ProgramName";
constexpr int32_t kWriteRetries = 3;
// A larger request is not clamped to this limit: UpdateBlock then returns after its first read, as
// it does for 0.
constexpr uint32_t kMaxWaitForUpdateTimes = 100;
constexpr unsigned long kUpdatePollMs = 5;
// Longest name in bytes. A name of exactly this length is sent without a terminating zero.
constexpr int kProgramNameMax = 255;

IKyronMachineHost& Host() { return KyronMachineHostOrNone(); }

// The simulator's fields of one quantity for the axes X, Y, Z, A, B, C.
using TSimulatedAxes = std::array<int32_t TCNCSimulatorAxesInfo::*, 6>;

constexpr TSimulatedAxes kSimulatedJointPositions{
    &TCNCSimulatorAxesInfo::JointPositionX, &TCNCSimulatorAxesInfo::JointPositionY,
    &TCNCSimulatorAxesInfo::JointPositionZ, &TCNCSimulatorAxesInfo::JointPositionA,
    &TCNCSimulatorAxesInfo::JointPositionB, &TCNCSimulatorAxesInfo::JointPositionC};
// A, B and C deliberately reuse the joint fields, so only X, Y and Z differ from the joint table.
// The board branch of TCPPosition shares its rotary words with JointPosition in the same way.
constexpr TSimulatedAxes kSimulatedTCPPositions{
    &TCNCSimulatorAxesInfo::TCPPositionX,   &TCNCSimulatorAxesInfo::TCPPositionY,
    &TCNCSimulatorAxesInfo::TCPPositionZ,   &TCNCSimulatorAxesInfo::JointPositionA,
    &TCNCSimulatorAxesInfo::JointPositionB, &TCNCSimulatorAxesInfo::JointPositionC};
constexpr TSimulatedAxes kSimulatedJointOffsets{
    &TCNCSimulatorAxesInfo::JointOffsetX, &TCNCSimulatorAxesInfo::JointOffsetY, &TCNCSimulatorAxesInfo::JointOffsetZ,
    &TCNCSimulatorAxesInfo::JointOffsetA, &TCNCSimulatorAxesInfo::JointOffsetB, &TCNCSimulatorAxesInfo::JointOffsetC};
constexpr TSimulatedAxes kSimulatedJointVelocities{
    &TCNCSimulatorAxesInfo::JointVelocityX, &TCNCSimulatorAxesInfo::JointVelocityY,
    &TCNCSimulatorAxesInfo::JointVelocityZ, &TCNCSimulatorAxesInfo::JointVelocityA,
    &TCNCSimulatorAxesInfo::JointVelocityB, &TCNCSimulatorAxesInfo::JointVelocityC};

// The simulator's value of axis Index (0 to 5) among Axes.
int32_t SimulatedAxis(const TSimulatedAxes& Axes, int32_t Index) {
  // Index is not checked here. Callers test ValidAxis first, since an index outside 0 to 5 would
  // read past the table.
  return Host().SimulatorAxesInfo().*Axes[static_cast<size_t>(Index)];
}

// Truncated toward zero; 0 for a value that is not a number, the 32-bit limits for values
// beyond them.
int32_t TruncToInt32(double Value) {
  // The tests must come before the cast, because converting a NaN or an out-of-range double to an
  // integer is undefined in C++. NaN passes through trunc unchanged, so testing the truncated
  // value is enough.
  const double v = std::trunc(Value);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A millimetre or degree value as thousandths.
int32_t Thousandths(double Value) { return TruncToInt32(Value * 1000.0); }

// The Count lowest bits set.
uint32_t LowMask(int Count) { return Count >= 32 ? 0xFFFFFFFFu : ((1u << Count) - 1u); }

// Negating the smallest 32-bit integer overflows, so -2147483648 becomes 2147483647 instead.
int32_t AbsSaturated(int32_t V) {
  if (V == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return V < 0 ? -V : V;
}

// A paused playback counts as active, so it still supplies the simulated values and can still be
// stopped by StateMachine.
bool IsPlaybackActive() {
  const TCNCSimulatorState s = Host().SimulatorState();
  return s == csst_Run || s == csst_Pause;
}

// Stops the playback on the main thread: at once when called there, else queued (at most
// one stop waits in the queue).
void StopPlayback() {
  // Shared by all callers, because StateMachine may ask for the stop many times before the main
  // thread gets to run it.
  static std::atomic<bool> queued{false};
  if (IsMainThread()) {
    Host().SimulatorProgramStop();
    return;
  }
  // The exchange tests and sets in one step, so of several threads arriving together only the one
  // that saw false queues a stop.
  if (queued.exchange(true)) return;
  QueueOnMainThread([] {
    // Cleared before the stop runs, so a request made from another thread during the stop can
    // queue a new one instead of being swallowed.
    queued.store(false);
    Host().SimulatorProgramStop();
  });
}

// Takes the byte of Word that starts at bit Shift and uses it directly as a character code from 0
// to 255.
QChar ByteChar(uint32_t Word, int Shift) { return QChar(static_cast<char16_t>((Word >> Shift) & 0xFFu)); }

// The position in this table is the bit number in image word 9, so reordering or inserting entries
// changes what the board receives. The count of 13 is repeated in the loop of
// SetControlSoftwareAvailableFeatures.
const TCNCAvailableFeature kImageFeatures[13] = {
    cncf_ExecuteMDI,       cncf_ExecuteMacro,       cncf_SimulatorStart,  cncf_SimulatorStop, cncf_SimulatorPause,
    cncf_SimulatorEnabled, cncf_SimulatorAvailable, cncf_ProgramAnalysis, cncf_ProgramStart,  cncf_ProgramStop,
    cncf_ProgramPause,     cncf_ProgramContinue,    cncf_ProgramResume,
};

}  // namespace

// Both copies get their full length here, and the image accessors rely on it because they index
// without a bounds check. FMonitorIProcMemI is what the setters edit; FMonitorIProcMemO is what
// was last handed to a write.
TKyronDataMonitor::TKyronDataMonitor() : FMonitorIProcMemI(kMonitorIWords, 0), FMonitorIProcMemO(kMonitorIWords, 0) {}

TKyronDataMonitor::~TKyronDataMonitor() = default;

// The mask keeps the index within the four entries whatever value is passed; the accesses to
// FBlocks use the same mask.
const char* TKyronDataMonitor::BlockSymbol(TBlock Block) { return kBlockSymbols[Block & 3]; }

// ---------------------------------------------------------------------------------------------
// Blocks

void TKyronDataMonitor::SetEnabledBlock(TBlock Block, bool Value) {
  TBlockData& b = FBlocks[Block & 3];
  // An unchanged value returns early, so the symbol is added or removed once per change and not
  // once per call.
  if (b.Enabled == Value) return;
  b.Enabled = Value;
  TTargetKyronAccess* access = Host().TargetKyronAccess();
  if (access == nullptr) return;
  if (Value) {
    (void)access->AddSymbol(BlockSymbol(Block));
  } else {
    access->RemoveSymbol(BlockSymbol(Block));
  }
}

// Reads the block once and, when asked, keeps re-reading it until the access has counted
// WaitForUpdateTimes further updates. The wait ends early on a failing state or at the time limit.
// The result is the state of the last read, so a time-out is not reported separately. The wait
// sleeps on the calling thread.
TSymbolValueState TKyronDataMonitor::UpdateBlock(TBlock Block, uint32_t WaitForUpdateTimes) {
  TBlockData& b = FBlocks[Block & 3];
  TTargetKyronAccess* access = Host().TargetKyronAccess();
  // One read attempt. It records the new state each time but replaces the stored words only when a
  // complete block arrived.
  auto take = [&]() {
    if (access == nullptr) {
      b.State = svstSymbolNotAvailable;
      return;
    }
    // Read into a local first, so a failed or wrongly sized answer cannot damage the words already
    // held.
    Kyrel_LONG_DynArray values;
    TSymbolValueState state = access->GetSymbolValues(BlockSymbol(Block), values);
    if (IsValidValueState(state)) {
      // A block of another length cannot be decoded: it is dropped, the old copy stays.
      if (values.size() == static_cast<size_t>(kMonitorBlockWords)) {
        b.Value = std::move(values);
      } else {
        // The state is turned into an error as well, which makes IsValid false. The old words stay
        // in memory, but the getters no longer show them.
        state = svstInternalConversionError;
      }
    }
    b.State = state;
  };

  take();
  // Without an access there is no counter to watch, so the wait is skipped and the state set by
  // the first read is returned.
  if (WaitForUpdateTimes == 0 || WaitForUpdateTimes > kMaxWaitForUpdateTimes || access == nullptr) return b.State;

  // Counting starts after the first read, so updates that happened before it do not shorten the
  // wait.
  const uint32_t start = access->ValuesUpdateCounter();
  const int64_t deadline = GetTickCount64() + kMonitorUpdateWaitLimitMs;
  for (;;) {
    QThread::msleep(kUpdatePollMs);
    take();
    // A value not evaluated yet may still arrive, so it keeps the loop going; any other invalid
    // state ends it at once.
    if (!IsValidValueState(b.State) && b.State != svstNotEvaluatedYet) break;
    // The difference is compared, not the absolute count, so a 32-bit counter may wrap: from
    // 0xFFFFFFFF to 1 counts as 2 updates.
    if (access->ValuesUpdateCounter() - start >= WaitForUpdateTimes) break;
    // Bounds the wait when the counter stops advancing, for example because updates have ceased.
    if (GetTickCount64() >= deadline) break;
  }
  return b.State;
}

// IsValid judges only the last stored read and can stay true after the link drops, so the
// connection state is tested too.
bool TKyronDataMonitor::HasValueBlock(TBlock Block) const {
  return Host().ConnectionState() == cncs_Connected && IsValid(Block);
}

// Besides the state, the length must match. Word relies on this: once it holds, a check of the
// index against kMonitorBlockWords is enough to read the copy.
bool TKyronDataMonitor::IsValid(TBlock Block) const {
  const TBlockData& b = FBlocks[Block & 3];
  return IsValidValueState(b.State) && b.Value.size() == static_cast<size_t>(kMonitorBlockWords);
}

// Returns 0 for an invalid block or an index out of range. A getter built on it therefore cannot
// tell a real 0 from missing data; callers that need the difference must ask IsValid.
int32_t TKyronDataMonitor::Word(TBlock Block, int32_t Index) const {
  if (!IsValid(Block) || Index < 0 || Index >= kMonitorBlockWords) return 0;
  return FBlocks[Block & 3].Value[static_cast<size_t>(Index)];
}

// Extracts Count bits starting at bit Low. The word becomes unsigned before the shift so that a
// set top bit is not smeared downwards. With the word 0x00012345, Low 4 and Count 4, the shift
// gives 0x1234 and the mask leaves 4. An invalid block gives 0.
uint32_t TKyronDataMonitor::Bits(TBlock Block, int32_t Index, int Low, int Count) const {
  return (static_cast<uint32_t>(Word(Block, Index)) >> Low) & LowMask(Count);
}

// True only when the values come from the board itself. During playback it is false even if the
// block holds good words, so getters guarded by it return 0 instead of mixing board data into a
// simulation.
bool TKyronDataMonitor::MachineConnected(TBlock Block) const {
  const TStateMachine s = StateMachine();
  return s != smDisconnected && s != smSimulator && IsValid(Block);
}

// ValidAxis comes first, so the host is never asked about an index outside the axis range.
bool TKyronDataMonitor::AxisEnabled(int32_t Index) { return ValidAxis(Index) && Host().IsAxisEnabled(Index, 63); }

// Reads one element of a run of per-axis words: first word 10 and axis 2 give word 12. A disabled
// axis reads 0 whatever the board sent for it.
int32_t TKyronDataMonitor::AxisWord(TBlock Block, int32_t FirstWord, int32_t Index) const {
  if (!ValidAxis(Index) || !AxisEnabled(Index)) return 0;
  return Word(Block, FirstWord + Index);
}

// Common three-way choice for values that are not per axis: 0 when disconnected, the given
// simulator field during playback, otherwise the block word. The member pointer lets each getter
// name its simulator field in the call.
int32_t TKyronDataMonitor::StateWord(int32_t TCNCSimulatorAxesInfo::*Simulated, TBlock Block, int32_t Index) const {
  switch (StateMachine()) {
    case smDisconnected: return 0;
    case smSimulator: return Host().SimulatorAxesInfo().*Simulated;
    default: return Word(Block, Index);
  }
}

// ---------------------------------------------------------------------------------------------
// Block A

TStateMachine TKyronDataMonitor::StateMachine() const {
  // Decides which source the other getters use. Without a connection or a valid block A, the
  // answer is the simulator if playback is active, else disconnected. A board at work wins over
  // playback and has it stopped; an idle board is hidden by playback. Although const, this method
  // can therefore stop the simulator, and so can any getter that calls it.
  IKyronMachineHost& host = Host();
  const bool playback = IsPlaybackActive();
  if (host.ConnectionState() != cncs_Connected || !IsValid(mbA)) return playback ? smSimulator : smDisconnected;
  // The board's state byte is numbered two lower than TStateMachine, so a raw 0 becomes 2 and a
  // raw 3 becomes 5.
  const auto s = static_cast<uint8_t>(Bits(mbA, 36, 0, 8) + 2u);
  if (IsBoardAtWork(static_cast<TStateMachine>(s))) {
    // The stop may only be queued when this is not the main thread, so the board's state is
    // returned without waiting for the playback to end.
    if (playback) StopPlayback();
    return static_cast<TStateMachine>(s);
  }
  return playback ? smSimulator : static_cast<TStateMachine>(s);
}

// Stands in for the live position while disconnected. The host's value is scaled to thousandths
// and truncated: 12.3456 becomes 12345. A disabled axis gives 0.
int32_t TKyronDataMonitor::ConfiguredPosition(int32_t Index) {
  return AxisEnabled(Index) ? Thousandths(Host().MAPDAxis(Index)) : 0;
}

// On the board the joint positions are words 3 to 8 of block A, one per axis. The simulator branch
// does not look at whether the axis is enabled; the other two return 0 for a disabled one.
int32_t TKyronDataMonitor::JointPosition(int32_t Index) const {
  if (!ValidAxis(Index)) return 0;
  switch (StateMachine()) {
    case smDisconnected: return ConfiguredPosition(Index);
    case smSimulator: return SimulatedAxis(kSimulatedJointPositions, Index);
    default: return AxisWord(mbA, 3, Index);
  }
}

int32_t TKyronDataMonitor::TCPPosition(int32_t Index) const {
  if (!ValidAxis(Index)) return 0;
  switch (StateMachine()) {
    case smDisconnected: return ConfiguredPosition(Index);
    case smSimulator: return SimulatedAxis(kSimulatedTCPPositions, Index);
    default:
      if (!AxisEnabled(Index)) return 0;
      // X, Y and Z are words 0 to 2. The rotary axes skip the three linear joint words: index 3
      // gives word 6, the same word JointPosition reads for that axis.
      return Word(mbA, Index < 3 ? Index : Index + 3);
  }
}

// The board supplies four bits, so its value lies between 0 and 15. When disconnected, the number
// comes from the stored active coordinate system parameter, truncated to an integer.
int8_t TKyronDataMonitor::OriginID() const {
  switch (StateMachine()) {
    case smDisconnected: return static_cast<int8_t>(TruncToInt32(Host().GetNGCParameterValue(nspActiveWCS)));
    case smSimulator: return static_cast<int8_t>(Host().SimulatorAxesInfo().OriginId & 0xFF);
    default: return static_cast<int8_t>(Bits(mbA, 9, 0, 4));
  }
}

// Word 9 is shared by many fields: the origin in bits 0 to 3, this one in bits 4 to 6, the job
// state in bits 7 and 8, and flags and small fields above. The getters that read it without asking
// StateMachine give 0 or false when block A is invalid, but keep showing board data during
// playback.
int8_t TKyronDataMonitor::RunInvalidationChangeEvent() const { return static_cast<int8_t>(Bits(mbA, 9, 4, 3)); }
int8_t TKyronDataMonitor::JobExecutionState() const { return static_cast<int8_t>(Bits(mbA, 9, 7, 2)); }
bool TKyronDataMonitor::AllAxesHomed() const { return Bit(mbA, 9, 9); }

// With no board there is nothing to forbid a change, so the answer is true; during playback it is
// always false. Only otherwise does the board's own flag decide.
bool TKyronDataMonitor::ParametersUpdateAllowed() const {
  switch (StateMachine()) {
    case smDisconnected: return true;
    case smSimulator: return false;
    default: return Bit(mbA, 9, 10);
  }
}

bool TKyronDataMonitor::StartAllowed() const { return Bit(mbA, 9, 11); }
int8_t TKyronDataMonitor::JogStatus() const { return static_cast<int8_t>(Bits(mbA, 9, 12, 2)); }
bool TKyronDataMonitor::SpindleOverrideIsEnabled() const { return Bit(mbA, 9, 14); }
bool TKyronDataMonitor::FastOverrideIsEnabled() const { return Bit(mbA, 9, 15); }
bool TKyronDataMonitor::FeedOverrideIsEnabled() const { return Bit(mbA, 9, 16); }
bool TKyronDataMonitor::ProgramExecutionEndedSuccesfully() const { return Bit(mbA, 9, 17); }
int32_t TKyronDataMonitor::RuntimeDataType() const { return static_cast<int32_t>(Bits(mbA, 9, 22, 8)); }

// While disconnected the offset is looked up in the stored parameters. GetCoordSystemIndex is
// given the axis counted from 1, hence Index + 1, and the parameter is converted to thousandths to
// match the other sources.
int32_t TKyronDataMonitor::Offset(int32_t Index) const {
  if (!ValidAxis(Index)) return 0;
  switch (StateMachine()) {
    case smDisconnected:
      try {
        IKyronMachineHost& host = Host();
        return Thousandths(host.GetNGCParameterValue(host.GetCoordSystemIndex(Index + 1)));
      } catch (...) {
        // An exception from the parameter lookup is logged and turned into 0, so reading an offset
        // does not throw into the caller from this branch.
        LogCaughtException(lcBoardLink, Q_FUNC_INFO);
        return 0;
      }
    case smSimulator: return SimulatedAxis(kSimulatedJointOffsets, Index);
    default: return AxisWord(mbA, 10, Index);
  }
}

// Words 16 to 21 of block A. There is no simulated counterpart, so playback gives 0, as does a
// disconnected board.
int32_t TKyronDataMonitor::Target(int32_t Index) const {
  if (!ValidAxis(Index) || !MachineConnected(mbA)) return 0;
  return AxisWord(mbA, 16, Index);
}

int32_t TKyronDataMonitor::Velocity(int32_t Index) const {
  if (!ValidAxis(Index)) return 0;
  switch (StateMachine()) {
    case smDisconnected: return 0;
    // The simulator's velocity can be signed, so its magnitude is returned; the board's word is
    // passed on as it is.
    case smSimulator: return AbsSaturated(SimulatedAxis(kSimulatedJointVelocities, Index));
    default: return AxisWord(mbA, 22, Index);
  }
}

// The three tool offsets take their simulator fields during playback, so IsCompensationActive,
// which is built on them, works there too.
int32_t TKyronDataMonitor::ToolOffsetX() const { return StateWord(&TCNCSimulatorAxesInfo::ToolOffsetX, mbA, 28); }
int32_t TKyronDataMonitor::ToolOffsetY() const { return StateWord(&TCNCSimulatorAxesInfo::ToolOffsetY, mbA, 29); }
int32_t TKyronDataMonitor::ToolOffsetZ() const { return StateWord(&TCNCSimulatorAxesInfo::ToolOffsetZ, mbA, 30); }

int16_t TKyronDataMonitor::ToolIDInUse() const {
  switch (StateMachine()) {
    case smDisconnected: return 0;
    case smSimulator: return static_cast<int16_t>(Host().SimulatorAxesInfo().ToolId & 0xFFFF);
    // Only 15 bits are taken, so the result fits int16_t without turning negative. The slot number
    // sits in bits 16 to 30 of the same word.
    default: return static_cast<int16_t>(Bits(mbA, 31, 0, 15));
  }
}

int16_t TKyronDataMonitor::SlotIDInUse() const {
  return MachineConnected(mbA) ? static_cast<int16_t>(Bits(mbA, 31, 16, 15)) : 0;
}

// Words 32 to 34 each hold two overrides, the first in the low half. The cast to int16_t makes the
// halves signed: 0xFFFF reads as -1. None of the six checks for playback.
int16_t TKyronDataMonitor::FastOverride() const { return static_cast<int16_t>(Bits(mbA, 32, 0, 16)); }
int16_t TKyronDataMonitor::FeedOverride() const { return static_cast<int16_t>(Bits(mbA, 32, 16, 16)); }
int16_t TKyronDataMonitor::JogOverride() const { return static_cast<int16_t>(Bits(mbA, 33, 0, 16)); }
int16_t TKyronDataMonitor::SpindleOverride() const { return static_cast<int16_t>(Bits(mbA, 33, 16, 16)); }
int16_t TKyronDataMonitor::XBwOverride() const { return static_cast<int16_t>(Bits(mbA, 34, 0, 16)); }
int16_t TKyronDataMonitor::XFwOverride() const { return static_cast<int16_t>(Bits(mbA, 34, 16, 16)); }
int32_t TKyronDataMonitor::FeedTarget() const { return MachineConnected(mbA) ? Word(mbA, 35) : 0; }
// Shares word 36 with the state byte that StateMachine reads from bits 0 to 7, so this field
// starts at bit 8.
int8_t TKyronDataMonitor::FieldBusProgress() const { return static_cast<int8_t>(Bits(mbA, 36, 8, 8)); }
int8_t TKyronDataMonitor::FieldBusMessage() const { return static_cast<int8_t>(Bits(mbA, 36, 16, 8)); }
int8_t TKyronDataMonitor::MacroInputIsRequest() const { return static_cast<int8_t>(Bits(mbA, 36, 24, 4)); }
bool TKyronDataMonitor::EnableJogInterpolatedDistanceMode() const { return Bit(mbA, 36, 28); }
bool TKyronDataMonitor::HasFieldBus() const { return Bit(mbA, 36, 29); }
int32_t TKyronDataMonitor::CurrentDynamicOffsetX() const { return Word(mbA, 37); }
int32_t TKyronDataMonitor::CurrentDynamicOffsetY() const { return Word(mbA, 38); }
int32_t TKyronDataMonitor::CurrentDynamicOffsetZ() const { return Word(mbA, 39); }

int32_t TKyronDataMonitor::GCodeLine() const { return StateWord(&TCNCSimulatorAxesInfo::Line, mbA, 40); }

int32_t TKyronDataMonitor::GCodeCanonCmdId() const { return MachineConnected(mbA) ? Word(mbA, 41) : 0; }
int8_t TKyronDataMonitor::BufferLevel() const { return static_cast<int8_t>(Bits(mbA, 42, 0, 8)); }
int8_t TKyronDataMonitor::ProgramTransferred() const { return static_cast<int8_t>(Bits(mbA, 42, 8, 8)); }
int16_t TKyronDataMonitor::ParsedCanonsAtSecond() const { return static_cast<int16_t>(Bits(mbA, 42, 16, 16)); }

// Bit Index of word 43 belongs to that axis. Unlike HomingInputStatusMask, which returns the six
// raw bits, this hides disabled axes and gives false during playback.
bool TKyronDataMonitor::HomingInputStatus(int32_t Index) const {
  if (!ValidAxis(Index) || !MachineConnected(mbA) || !AxisEnabled(Index)) return false;
  return Bit(mbA, 43, Index);
}

// The low 24 bits of word 43 are four groups of six, starting at bits 0, 6, 12 and 18. The jog
// mode and six single flags fill bits 24 to 31.
int8_t TKyronDataMonitor::HomingInputStatusMask() const { return static_cast<int8_t>(Bits(mbA, 43, 0, 6)); }
int8_t TKyronDataMonitor::HomingRunning() const { return static_cast<int8_t>(Bits(mbA, 43, 6, 6)); }
int8_t TKyronDataMonitor::HomingDone() const { return static_cast<int8_t>(Bits(mbA, 43, 12, 6)); }
int8_t TKyronDataMonitor::ZeroIsRequest() const { return static_cast<int8_t>(Bits(mbA, 43, 18, 6)); }
int8_t TKyronDataMonitor::ActiveJogMode() const { return static_cast<int8_t>(Bits(mbA, 43, 24, 2)); }
bool TKyronDataMonitor::PlasmaTorch() const { return Bit(mbA, 43, 26); }
bool TKyronDataMonitor::THCIsControllingZAxis() const { return Bit(mbA, 43, 27); }
bool TKyronDataMonitor::SpindleCW() const { return Bit(mbA, 43, 28); }
bool TKyronDataMonitor::SpindleCCW() const { return Bit(mbA, 43, 29); }
bool TKyronDataMonitor::Flood() const { return Bit(mbA, 43, 30); }
bool TKyronDataMonitor::Mist() const { return Bit(mbA, 43, 31); }
uint32_t TKyronDataMonitor::AuxOutputs() const { return static_cast<uint32_t>(Word(mbA, 44)); }

// Outputs are counted from 1, so output 1 is bit 0 and output 32 is bit 31. An output beyond the
// host's configured count reads false even if its bit is set.
bool TKyronDataMonitor::AuxOutput(int32_t Index) const {
  if (!IsValid(mbA) || Index < 1 || Index > 32) return false;
  if (Index > Host().AUXParametersCount()) return false;
  return Bit(mbA, 44, Index - 1);
}

// Word 45 mixes small fields with request and waiting flags. Bits 9 and 12 to 15 are not read by
// any getter here, which is why the numbering jumps.
int8_t TKyronDataMonitor::SyncroState() const { return static_cast<int8_t>(Bits(mbA, 45, 0, 4)); }
bool TKyronDataMonitor::JobCanContinue() const { return Bit(mbA, 45, 4); }
bool TKyronDataMonitor::JobContinueIsRequest() const { return Bit(mbA, 45, 5); }
bool TKyronDataMonitor::IsWaitingForATransferBlock() const { return Bit(mbA, 45, 6); }
bool TKyronDataMonitor::ChangeToolIsRequest() const { return Bit(mbA, 45, 7); }
bool TKyronDataMonitor::IsWaitingForSpindle() const { return Bit(mbA, 45, 8); }
bool TKyronDataMonitor::SpindleNotReady() const { return Bit(mbA, 45, 10); }
bool TKyronDataMonitor::THCControlDisabledState() const { return Bit(mbA, 45, 11); }
bool TKyronDataMonitor::ProbeInputStatus() const { return Bit(mbA, 45, 16); }
bool TKyronDataMonitor::UserMediaIsRequest() const { return Bit(mbA, 45, 17); }
bool TKyronDataMonitor::UserMessageIsRequest() const { return Bit(mbA, 45, 18); }
bool TKyronDataMonitor::JobStartIsRequest() const { return Bit(mbA, 45, 19); }
int8_t TKyronDataMonitor::CurrentKinematicsRTCPMode() const { return static_cast<int8_t>(Bits(mbA, 45, 20, 4)); }
// All eight bits are used, so a set top bit makes the result negative. Test single bits instead of
// comparing the number.
int8_t TKyronDataMonitor::JogNoSoftLimitMask() const { return static_cast<int8_t>(Bits(mbA, 45, 24, 8)); }
int32_t TKyronDataMonitor::SpeedTarget() const { return MachineConnected(mbA) ? Word(mbA, 46) : 0; }
int32_t TKyronDataMonitor::SpeedActual() const { return MachineConnected(mbA) ? Word(mbA, 47) : 0; }

int16_t TKyronDataMonitor::SpindleMotorTorque() const {
  return MachineConnected(mbA) ? static_cast<int16_t>(Bits(mbA, 48, 0, 15)) : 0;
}

int16_t TKyronDataMonitor::SpindleMotorLoad() const {
  return MachineConnected(mbA) ? static_cast<int16_t>(Bits(mbA, 48, 16, 15)) : 0;
}

// Combines the direction flags with the waiting flag. While waiting, a setting tells what is
// awaited: AtSpeedInputNum if a direction is on, ZeroSpeedInputNum if not. A nonzero number means
// an input signals the end of the wait, and 0 means a settling time. So clockwise, waiting and
// AtSpeedInputNum 0 give spphRunningWaitSettle.
TSpindlePhase TKyronDataMonitor::SpindlePhase() const {
  if (!IsValid(mbA)) return spphStopped;
  const bool turning = SpindleCW() || SpindleCCW();
  if (IsWaitingForSpindle()) {
    const int32_t input = Host().ControllerSettingsValueByName(turning ? QStringLiteral("AtSpeedInputNum")
                                                                       : QStringLiteral("ZeroSpeedInputNum"));
    if (turning) return input != 0 ? spphRunninWaitAtSpeed : spphRunningWaitSettle;
    return input != 0 ? spphStoppingWaitZeroSpeed : spphStoppingWaitSettle;
  }
  return turning ? spphRunning : spphStopped;
}

// Returns 1 for no direction or an invalid block, 2 for clockwise and 3 for counter-clockwise. If
// both flags are set, clockwise wins.
uint8_t TKyronDataMonitor::GetSpindleDirection() const {
  if (!IsValid(mbA) || (!SpindleCW() && !SpindleCCW())) return 1;
  return SpindleCW() ? 2 : 3;
}

bool TKyronDataMonitor::IsCompensationActive() const {
  return ToolOffsetX() != 0 || ToolOffsetY() != 0 || ToolOffsetZ() != 0;
}

// ---------------------------------------------------------------------------------------------
// Block B

int32_t TKyronDataMonitor::FileCRC() const { return Word(mbB, 0); }

// Only X, Y and Z have words of their own, 1 to 3 in block B. Other indexes go to Target, which
// returns the rotary targets from block A and 0 for an invalid axis, so the two blocks may come
// from different reads.
int32_t TKyronDataMonitor::TargetTCP(int32_t Index) const {
  if (Index < 0 || Index > 2) return Target(Index);
  if (!MachineConnected(mbB)) return 0;
  return AxisWord(mbB, 1, Index);
}

// Index counts from 1, so values 1 to 3 are words 4 to 6. These are the values reported by the
// board; CustomValue returns those held in the outgoing image.
int32_t TKyronDataMonitor::CustomValueRef(int32_t Index) const {
  if (Index < 1 || Index > 3) return 0;
  return Word(mbB, 3 + Index);
}

int32_t TKyronDataMonitor::RTCPToolID() const { return MachineConnected(mbB) ? Word(mbB, 7) : 0; }
int32_t TKyronDataMonitor::SpeedProgrammed() const { return MachineConnected(mbB) ? Word(mbB, 8) : 0; }

int32_t TKyronDataMonitor::FeedReference() const { return StateWord(&TCNCSimulatorAxesInfo::TCPVelocity, mbB, 9); }

int32_t TKyronDataMonitor::FeedProgrammed() const {
  switch (StateMachine()) {
    case smDisconnected: return 0;
    case smSimulator: {
      const int32_t f = Host().SimulatorAxesInfo().ProgrammedFeed;
      // A negative programmed feed from the simulator is reported as 0. The board's word is not
      // filtered.
      return f >= 0 ? f : 0;
    }
    default: return Word(mbB, 10);
  }
}

int8_t TKyronDataMonitor::CustomStates() const { return static_cast<int8_t>(Bits(mbB, 11, 0, 8)); }
int16_t TKyronDataMonitor::OverrideMpgInput1() const { return static_cast<int16_t>(Bits(mbB, 12, 0, 16)); }
int16_t TKyronDataMonitor::OverrideMpgInput2() const { return static_cast<int16_t>(Bits(mbB, 12, 16, 16)); }
int16_t TKyronDataMonitor::OverrideMpgInput3() const { return static_cast<int16_t>(Bits(mbB, 13, 0, 16)); }
int16_t TKyronDataMonitor::OverrideMpgInput4() const { return static_cast<int16_t>(Bits(mbB, 13, 16, 16)); }
int16_t TKyronDataMonitor::Scan3DLaserOutUmF() const { return static_cast<int16_t>(Bits(mbB, 14, 0, 16)); }
int16_t TKyronDataMonitor::Scan3DLaserOutbit() const { return static_cast<int16_t>(Bits(mbB, 14, 16, 16)); }
int32_t TKyronDataMonitor::Scan3DLaserHMeasure() const { return Word(mbB, 15); }
int32_t TKyronDataMonitor::JogControllerHandwheelEncoder() const { return Word(mbB, 16); }
// Only the low 11 bits are inputs. Bits 30 and 31 of the same word are the resume request and the
// guard flag read below, so they must stay masked out.
int32_t TKyronDataMonitor::JogControllerInputsImage() const { return static_cast<int32_t>(Bits(mbB, 17, 0, 11)); }
bool TKyronDataMonitor::ResumeIsRequest() const { return Bit(mbB, 17, 30); }
bool TKyronDataMonitor::SafetyGuardActive() const { return Bit(mbB, 17, 31); }
int16_t TKyronDataMonitor::SpindleVoltage() const { return static_cast<int16_t>(Bits(mbB, 18, 0, 16)); }
int8_t TKyronDataMonitor::SpindleStatus() const { return static_cast<int8_t>(Bits(mbB, 18, 16, 3)); }
int8_t TKyronDataMonitor::SpindleShaft() const { return static_cast<int8_t>(Bits(mbB, 18, 19, 1)); }
int32_t TKyronDataMonitor::ActiveToolType() const { return Word(mbB, 19); }
int32_t TKyronDataMonitor::ActiveToolParameter1() const { return Word(mbB, 20); }
int32_t TKyronDataMonitor::ActiveToolParameter2() const { return Word(mbB, 21); }
int32_t TKyronDataMonitor::ActiveToolParameter3() const { return Word(mbB, 22); }
int32_t TKyronDataMonitor::Scan3DLaserZPosition() const { return Word(mbB, 23); }

// Words 27 to 32 of block B, one per axis; a disabled axis gives 0.
int32_t TKyronDataMonitor::HomingCorrection(int32_t Index) const {
  if (!ValidAxis(Index) || !MachineConnected(mbB)) return 0;
  return AxisWord(mbB, 27, Index);
}

// The limits do not follow axis order: A, B and C occupy words 33 to 38, while X, Y and Z follow
// later in words 43 to 48. Each axis has its minimum first, then its maximum. No enabled check is
// applied.
int32_t TKyronDataMonitor::MinSwLimitA() const { return Word(mbB, 33); }
int32_t TKyronDataMonitor::MaxSwLimitA() const { return Word(mbB, 34); }
int32_t TKyronDataMonitor::MinSwLimitB() const { return Word(mbB, 35); }
int32_t TKyronDataMonitor::MaxSwLimitB() const { return Word(mbB, 36); }
int32_t TKyronDataMonitor::MinSwLimitC() const { return Word(mbB, 37); }
int32_t TKyronDataMonitor::MaxSwLimitC() const { return Word(mbB, 38); }
int32_t TKyronDataMonitor::CustomerID() const { return Word(mbB, 39); }
int32_t TKyronDataMonitor::FeatureInfo1() const { return Word(mbB, 40); }
int32_t TKyronDataMonitor::FeatureInfo2() const { return Word(mbB, 41); }
int8_t TKyronDataMonitor::SwLimitState() const { return static_cast<int8_t>(Bits(mbB, 42, 0, 6)); }
int32_t TKyronDataMonitor::MinSwLimitX() const { return Word(mbB, 43); }
int32_t TKyronDataMonitor::MaxSwLimitX() const { return Word(mbB, 44); }
int32_t TKyronDataMonitor::MinSwLimitY() const { return Word(mbB, 45); }
int32_t TKyronDataMonitor::MaxSwLimitY() const { return Word(mbB, 46); }
int32_t TKyronDataMonitor::MinSwLimitZ() const { return Word(mbB, 47); }
int32_t TKyronDataMonitor::MaxSwLimitZ() const { return Word(mbB, 48); }

// ---------------------------------------------------------------------------------------------
// Block C

namespace {
// Returns a zero of the value's own type unless the machine is connected. The value is an
// argument, so the block is read before the choice is made; this costs little, as Word answers 0
// for an invalid block.
template <typename T>
T IfMachine(bool Connected, T Value) {
  return Connected ? Value : T{};
}
}  // namespace

// The two overrides are read without the machine check, whereas the THC getters below go through
// IfMachine and give 0 during playback.
int16_t TKyronDataMonitor::PlasmaPowerOverride() const { return static_cast<int16_t>(Bits(mbC, 0, 0, 16)); }
int16_t TKyronDataMonitor::PlasmaVoltageOverride() const { return static_cast<int16_t>(Bits(mbC, 0, 16, 16)); }
int16_t TKyronDataMonitor::THCVoltageActual() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 1, 0, 16)));
}
int16_t TKyronDataMonitor::THCVoltageReference() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 1, 16, 16)));
}
int8_t TKyronDataMonitor::THCControlMode() const {
  return IfMachine(MachineConnected(mbC), static_cast<int8_t>(Bits(mbC, 2, 0, 8)));
}
int16_t TKyronDataMonitor::THCPhaseOperation() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 2, 16, 16)));
}
int32_t TKyronDataMonitor::THCVoltageProgrammed() const { return IfMachine(MachineConnected(mbC), Word(mbC, 3)); }
int32_t TKyronDataMonitor::THCPiercingDelay() const { return IfMachine(MachineConnected(mbC), Word(mbC, 4)); }
int32_t TKyronDataMonitor::THCPiercingHeight() const { return IfMachine(MachineConnected(mbC), Word(mbC, 5)); }
int32_t TKyronDataMonitor::THCWorkingHeight() const { return IfMachine(MachineConnected(mbC), Word(mbC, 6)); }
int16_t TKyronDataMonitor::THCVoltageProgrammedOffset() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 7, 0, 16)));
}
int16_t TKyronDataMonitor::THCPiercingDelayOffset() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 7, 16, 16)));
}
int16_t TKyronDataMonitor::THCPiercingHeightOffset() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 8, 0, 16)));
}
int16_t TKyronDataMonitor::THCWorkingHeightOffset() const {
  return IfMachine(MachineConnected(mbC), static_cast<int16_t>(Bits(mbC, 8, 16, 16)));
}
int32_t TKyronDataMonitor::THCPiercingCounter() const { return IfMachine(MachineConnected(mbC), Word(mbC, 9)); }
int8_t TKyronDataMonitor::THCControlDisabledStateReason() const {
  return IfMachine(MachineConnected(mbC), static_cast<int8_t>(Bits(mbC, 10, 0, 8)));
}
// Bits 8 to 11 of word 10, directly above the reason code. Unlike that code, these input states
// stay visible during playback.
bool TKyronDataMonitor::PlasmaTorchUpInputState() const { return Bit(mbC, 10, 8); }
bool TKyronDataMonitor::PlasmaTorchDownInputState() const { return Bit(mbC, 10, 9); }
bool TKyronDataMonitor::PlasmaTorchArcOkInputState() const { return Bit(mbC, 10, 10); }
bool TKyronDataMonitor::PlasmaTorchAntiCollInputState() const { return Bit(mbC, 10, 11); }
int16_t TKyronDataMonitor::LubeAxisTimeToNextCycle() const { return static_cast<int16_t>(Bits(mbC, 11, 0, 16)); }
int16_t TKyronDataMonitor::LubeAxisCyclesMade() const { return static_cast<int16_t>(Bits(mbC, 11, 16, 16)); }
int16_t TKyronDataMonitor::LubeSpindleTimeToNextCycle() const { return static_cast<int16_t>(Bits(mbC, 12, 0, 16)); }
int16_t TKyronDataMonitor::LubeSpindleCyclesMade() const { return static_cast<int16_t>(Bits(mbC, 12, 16, 16)); }
// Alarms and warnings have the same four-word shape of epoch, code and two info words: 13 to 16
// for the current alarm, 17 to 20 for the current warning.
int32_t TKyronDataMonitor::CurrentAlarmEpoch() const { return Word(mbC, 13); }
int32_t TKyronDataMonitor::CurrentAlarmCode() const { return Word(mbC, 14); }
int32_t TKyronDataMonitor::CurrentAlarmInfo1() const { return Word(mbC, 15); }
int32_t TKyronDataMonitor::CurrentAlarmInfo2() const { return Word(mbC, 16); }
int32_t TKyronDataMonitor::CurrentWarningEpoch() const { return Word(mbC, 17); }
int32_t TKyronDataMonitor::CurrentWarningCode() const { return Word(mbC, 18); }
int32_t TKyronDataMonitor::CurrentWarningInfo1() const { return Word(mbC, 19); }
int32_t TKyronDataMonitor::CurrentWarningInfo2() const { return Word(mbC, 20); }
// The rolling codes are seven bits wide, 0 to 127, so -128 can only mean that block C is invalid.
// Word 21 holds four of them at bits 0, 7, 14 and 21, leaving bits 28 to 31 for the four buffer
// flags.
int8_t TKyronDataMonitor::RollingCodeAlarms() const {
  return IsValid(mbC) ? static_cast<int8_t>(Bits(mbC, 21, 0, 7)) : int8_t{-128};
}
int8_t TKyronDataMonitor::RollingCodeAlarmsHistory() const {
  return IsValid(mbC) ? static_cast<int8_t>(Bits(mbC, 21, 7, 7)) : int8_t{-128};
}
int8_t TKyronDataMonitor::RollingCodeWarnings() const {
  return IsValid(mbC) ? static_cast<int8_t>(Bits(mbC, 21, 14, 7)) : int8_t{-128};
}
int8_t TKyronDataMonitor::RollingCodeWarningsHistory() const {
  return IsValid(mbC) ? static_cast<int8_t>(Bits(mbC, 21, 21, 7)) : int8_t{-128};
}
bool TKyronDataMonitor::ThereAreAlarmsInBuffer() const { return Bit(mbC, 21, 28); }
bool TKyronDataMonitor::ThereAreWarningsInBuffer() const { return Bit(mbC, 21, 29); }
bool TKyronDataMonitor::ThereAreAlarmsHistoryInBuffer() const { return Bit(mbC, 21, 30); }
bool TKyronDataMonitor::ThereAreWarningsHistoryInBuffer() const { return Bit(mbC, 21, 31); }

// ---------------------------------------------------------------------------------------------
// Block D

int32_t TKyronDataMonitor::CncSerialNumber() const { return Word(mbD, 0); }
int32_t TKyronDataMonitor::CncPartNumber() const { return Word(mbD, 1); }
int32_t TKyronDataMonitor::CncCustomizationNumber() const { return Word(mbD, 2); }

// Four characters are packed into one word, the first in the highest byte: 0x31322E33 gives
// "12.3". Zero bytes are kept, so a valid block gives exactly four characters; an invalid one
// gives an empty string.
QString TKyronDataMonitor::CncHardwareVersion() const {
  if (!IsValid(mbD)) return {};
  const auto w = static_cast<uint32_t>(Word(mbD, 3));
  QString s;
  for (int shift : {24, 16, 8, 0}) s.append(ByteChar(w, shift));
  return s;
}

QString TKyronDataMonitor::CncFirmwareOSChecksum() const {
  if (!IsValid(mbD)) return {};
  // The unsigned cast prevents a minus sign for values with the top bit set. The number is padded
  // to eight digits: 0xAB12 becomes "0000AB12".
  return QStringLiteral("%1").arg(static_cast<uint32_t>(Word(mbD, 4)), 8, 16, QLatin1Char('0')).toUpper();
}

// Builds up to nine characters and stops at the first zero byte. The first one is the low byte of
// word 5, whose other bytes hold release numbers; the rest come from words 6 and 7, highest byte
// first. With a low byte of 0x4B and word 6 equal to 0x41420000, the name is "KAB".
QString TKyronDataMonitor::CncFirmwareOSName() const {
  if (!IsValid(mbD)) return {};
  QString s;
  const auto w5 = static_cast<uint32_t>(Word(mbD, 5));
  if ((w5 & 0xFFu) == 0) return s;
  s.append(ByteChar(w5, 0));
  for (int word : {6, 7}) {
    const auto w = static_cast<uint32_t>(Word(mbD, word));
    for (int shift : {24, 16, 8, 0}) {
      if (((w >> shift) & 0xFFu) == 0) return s;
      s.append(ByteChar(w, shift));
    }
  }
  return s;
}

// Bytes 1 to 3 of word 5, next to the first character of the name. Being int8_t, a release above
// 127 would read as negative.
int8_t TKyronDataMonitor::CncFirmwareOSMinorRelease() const { return static_cast<int8_t>(Bits(mbD, 5, 8, 8)); }
int8_t TKyronDataMonitor::CncFirmwareOSMajorRelease() const { return static_cast<int8_t>(Bits(mbD, 5, 16, 8)); }
int8_t TKyronDataMonitor::CncFirmwareOSVersion() const { return static_cast<int8_t>(Bits(mbD, 5, 24, 8)); }
int8_t TKyronDataMonitor::CncPldMajorRelease() const { return static_cast<int8_t>(Bits(mbD, 8, 0, 8)); }
int8_t TKyronDataMonitor::CncPldVersion() const { return static_cast<int8_t>(Bits(mbD, 8, 8, 8)); }
int16_t TKyronDataMonitor::CncApplicationRelease() const { return static_cast<int16_t>(Bits(mbD, 9, 0, 16)); }
int16_t TKyronDataMonitor::CncApplicationVersion() const { return static_cast<int16_t>(Bits(mbD, 9, 16, 16)); }
int16_t TKyronDataMonitor::CncApplicationInterfaceLevel() const { return static_cast<int16_t>(Bits(mbD, 10, 0, 16)); }

// ---------------------------------------------------------------------------------------------
// Process image

int32_t TKyronDataMonitor::ImageWord(int32_t Index) const {
  // The index is not checked: callers pass fixed numbers or ones they have limited. The lock
  // covers this one word, so reading several words in a row does not give a consistent set.
  TCriticalSectionLocker lock(FMonitorILock);
  return FMonitorIProcMemI[static_cast<size_t>(Index)];
}

void TKyronDataMonitor::SetImageWord(int32_t Index, int32_t Value) {
  TCriticalSectionLocker lock(FMonitorILock);
  FMonitorIProcMemI[static_cast<size_t>(Index)] = Value;
}

uint32_t TKyronDataMonitor::ImageBits(int32_t Index, int Low, int Count) const {
  return (static_cast<uint32_t>(ImageWord(Index)) >> Low) & LowMask(Count);
}

// Replaces Count bits and leaves the others alone. Reading and writing back happen under one lock;
// otherwise two threads changing different fields of the same word could undo each other. Value is
// cut to the field: 5 written to the two bits at 30 is stored as 1.
void TKyronDataMonitor::SetImageBits(int32_t Index, int Low, int Count, uint32_t Value) {
  const uint32_t mask = LowMask(Count) << Low;
  TCriticalSectionLocker lock(FMonitorILock);
  auto& w = FMonitorIProcMemI[static_cast<size_t>(Index)];
  w = static_cast<int32_t>((static_cast<uint32_t>(w) & ~mask) | ((Value << Low) & mask));
}

int32_t TKyronDataMonitor::KeepAlive() const { return ImageWord(0); }
void TKyronDataMonitor::SetKeepAlive(int32_t Value) { SetImageWord(0, Value); }

// Each axis owns a pair of bits in word 1, backward on the even bit and forward on the odd one:
// index 8 uses bits 16 and 17. An index outside 0 to 8 reads false and is ignored by the setters,
// which protects the mode fields in bits 28 to 31.
bool TKyronDataMonitor::JogMovementBw(int32_t Index) const {
  return Index >= 0 && Index <= 8 && ImageBits(1, 2 * Index, 1) != 0;
}
void TKyronDataMonitor::SetJogMovementBw(int32_t Index, bool Value) {
  if (Index >= 0 && Index <= 8) SetImageBits(1, 2 * Index, 1, Value ? 1u : 0u);
}
bool TKyronDataMonitor::JogMovementFw(int32_t Index) const {
  return Index >= 0 && Index <= 8 && ImageBits(1, 2 * Index + 1, 1) != 0;
}
void TKyronDataMonitor::SetJogMovementFw(int32_t Index, bool Value) {
  if (Index >= 0 && Index <= 8) SetImageBits(1, 2 * Index + 1, 1, Value ? 1u : 0u);
}
TJogSpaceStopMode TKyronDataMonitor::JogSpaceStopMode() const {
  return static_cast<TJogSpaceStopMode>(ImageBits(1, 28, 2));
}
void TKyronDataMonitor::SetJogSpaceStopMode(TJogSpaceStopMode Value) {
  SetImageBits(1, 28, 2, static_cast<uint32_t>(Value));
}
int8_t TKyronDataMonitor::JogMode() const { return static_cast<int8_t>(ImageBits(1, 30, 2)); }
// Passing through uint8_t avoids sign extension, and SetImageBits then keeps only the low two
// bits.
void TKyronDataMonitor::SetJogMode(int8_t Value) { SetImageBits(1, 30, 2, static_cast<uint8_t>(Value)); }
int32_t TKyronDataMonitor::JogDistance() const { return ImageWord(2); }
void TKyronDataMonitor::SetJogDistance(int32_t Value) { SetImageWord(2, Value); }
int32_t TKyronDataMonitor::JogPulseDistance() const { return ImageWord(3); }
void TKyronDataMonitor::SetJogPulseDistance(int32_t Value) { SetImageWord(3, Value); }
int32_t TKyronDataMonitor::JogInterpolatedVelocity() const { return ImageWord(4); }
void TKyronDataMonitor::SetJogInterpolatedVelocity(int32_t Value) { SetImageWord(4, Value); }
// Word 5 is completely filled by four fields: 16 bits for this code, 3 for the phase, 3 for the
// mode and 10 for the compilation number. The setter keeps the low 16 bits, so 70000 is stored as
// 4464, and 40000 reads back as -25536.
int16_t TKyronDataMonitor::CompilerErrorCode() const { return static_cast<int16_t>(ImageBits(5, 0, 16)); }
void TKyronDataMonitor::SetCompilerErrorCode(int32_t Value) { SetImageBits(5, 0, 16, static_cast<uint32_t>(Value)); }
int8_t TKyronDataMonitor::CompilingInternalPhase() const { return static_cast<int8_t>(ImageBits(5, 16, 3)); }
void TKyronDataMonitor::SetCompilingInternalPhase(int32_t Value) {
  SetImageBits(5, 16, 3, static_cast<uint32_t>(Value));
}
int8_t TKyronDataMonitor::CompilingMode() const { return static_cast<int8_t>(ImageBits(5, 19, 3)); }
void TKyronDataMonitor::SetCompilingMode(int32_t Value) { SetImageBits(5, 19, 3, static_cast<uint32_t>(Value)); }
// Ten bits allow 0 to 1023, so a number that keeps growing starts again: 1024 is stored as 0.
int16_t TKyronDataMonitor::CompilationID() const { return static_cast<int16_t>(ImageBits(5, 22, 10)); }
void TKyronDataMonitor::SetCompilationID(int32_t Value) { SetImageBits(5, 22, 10, static_cast<uint32_t>(Value)); }
int32_t TKyronDataMonitor::CompilerErrorLineNumber() const { return ImageWord(6); }
void TKyronDataMonitor::SetCompilerErrorLineNumber(int32_t Value) { SetImageWord(6, Value); }
int32_t TKyronDataMonitor::CompiledFileLastWriteDate() const { return ImageWord(7); }
void TKyronDataMonitor::SetCompiledFileLastWriteDate(int32_t Value) { SetImageWord(7, Value); }
int32_t TKyronDataMonitor::CompiledFileLastWriteTime() const { return ImageWord(8); }
void TKyronDataMonitor::SetCompiledFileLastWriteTime(int32_t Value) { SetImageWord(8, Value); }

// Translates the feature set into one bit per table entry. cncf_ProgramStart, at position 8, adds
// 256. The whole word is replaced, so features absent from Value are switched off.
void TKyronDataMonitor::SetControlSoftwareAvailableFeatures(const TCNCAvailableFeatures& Value) {
  uint32_t w = 0;
  for (uint32_t bit = 0; bit < 13; ++bit) {
    if (Value.Contains(kImageFeatures[bit])) w |= 1u << bit;
  }
  SetImageWord(9, static_cast<int32_t>(w));
}

int32_t TKyronDataMonitor::JogInterpolatedDistanceMode() const { return ImageWord(10); }
void TKyronDataMonitor::SetJogInterpolatedDistanceMode(int32_t Value) { SetImageWord(10, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceX() const { return ImageWord(11); }
void TKyronDataMonitor::SetJogInterpolatedDistanceX(int32_t Value) { SetImageWord(11, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceY() const { return ImageWord(12); }
void TKyronDataMonitor::SetJogInterpolatedDistanceY(int32_t Value) { SetImageWord(12, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceZ() const { return ImageWord(13); }
void TKyronDataMonitor::SetJogInterpolatedDistanceZ(int32_t Value) { SetImageWord(13, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceA() const { return ImageWord(14); }
void TKyronDataMonitor::SetJogInterpolatedDistanceA(int32_t Value) { SetImageWord(14, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceB() const { return ImageWord(15); }
void TKyronDataMonitor::SetJogInterpolatedDistanceB(int32_t Value) { SetImageWord(15, Value); }
int32_t TKyronDataMonitor::JogInterpolatedDistanceC() const { return ImageWord(16); }
void TKyronDataMonitor::SetJogInterpolatedDistanceC(int32_t Value) { SetImageWord(16, Value); }

// Values 1 to 3 are words 18 to 20; word 17 just before them is the change counter kept by
// SetCustomValue.
int32_t TKyronDataMonitor::CustomValue(int32_t Index) const {
  return Index >= 1 && Index <= 3 ? ImageWord(17 + Index) : 0;
}

// The counter in word 17 goes up with each accepted call, so even an unchanged value makes the
// image differ and be sent. Counter and value change under one lock, so EvaluateProcessMemory
// cannot copy one without the other. Adding as unsigned lets the counter wrap without signed
// overflow.
void TKyronDataMonitor::SetCustomValue(int32_t Index, int32_t Value) {
  if (Index < 1 || Index > 3) return;
  TCriticalSectionLocker lock(FMonitorILock);
  FMonitorIProcMemI[17] = static_cast<int32_t>(static_cast<uint32_t>(FMonitorIProcMemI[17]) + 1u);
  FMonitorIProcMemI[static_cast<size_t>(17 + Index)] = Value;
}

bool TKyronDataMonitor::HB714ConnectedAndValidData() const { return ImageBits(21, 0, 1) != 0; }
void TKyronDataMonitor::SetHB714ConnectedAndValidData(bool Value) { SetImageBits(21, 0, 1, Value ? 1u : 0u); }

namespace {

// Packs two 16-bit values into one word. The masks keep a negative low value from spilling into
// the high half: -1 and 2 give 0x0002FFFF.
uint32_t Halves(int32_t Low, int32_t High) {
  return (static_cast<uint32_t>(Low) & 0xFFFFu) | ((static_cast<uint32_t>(High) & 0xFFFFu) << 16);
}

}  // namespace

TPendixInputData TKyronDataMonitor::HB714Data() const {
  uint32_t w[7];
  {
    // All seven words are copied under one lock so that buttons, analog values and encoders belong
    // to the same SetHB714Data call. Decoding then runs on the copy, without holding the lock.
    TCriticalSectionLocker lock(FMonitorILock);
    for (int i = 0; i < 7; ++i) w[i] = static_cast<uint32_t>(FMonitorIProcMemI[static_cast<size_t>(22 + i)]);
  }
  TPendixInputData d;
  // The position in this list is the bit number in word 22: D01 is bit 0 and E4B bit 31.
  // SetHB714Data lists the fields in the same order, and the two must be changed together.
  bool* const buttons[32] = {&d.D01, &d.D02, &d.D03, &d.D04, &d.D05, &d.D06, &d.D07, &d.D08, &d.D09, &d.D10, &d.D11,
                             &d.D12, &d.D13, &d.D14, &d.D15, &d.D16, &d.D17, &d.D18, &d.D19, &d.D20, &d.D21, &d.D22,
                             &d.D23, &d.D24, &d.E1A, &d.E1B, &d.E2A, &d.E2B, &d.E3A, &d.E3B, &d.E4A, &d.E4B};
  for (int bit = 0; bit < 32; ++bit) *buttons[bit] = ((w[0] >> bit) & 1u) != 0;
  auto lo = [](uint32_t x) { return static_cast<uint16_t>(x & 0xFFFFu); };
  auto hi = [](uint32_t x) { return static_cast<uint16_t>(x >> 16); };
  // The analog values are signed and the encoders below unsigned, although both are stored as
  // plain 16-bit halves, the odd-numbered one in the low half.
  d.A1 = static_cast<int16_t>(lo(w[1]));
  d.A2 = static_cast<int16_t>(hi(w[1]));
  d.A3 = static_cast<int16_t>(lo(w[2]));
  d.A4 = static_cast<int16_t>(hi(w[2]));
  d.A5 = static_cast<int16_t>(lo(w[3]));
  d.A6 = static_cast<int16_t>(hi(w[3]));
  d.A7 = static_cast<int16_t>(lo(w[4]));
  d.A8 = static_cast<int16_t>(hi(w[4]));
  d.ENC1 = lo(w[5]);
  d.ENC2 = hi(w[5]);
  d.ENC3 = lo(w[6]);
  d.ENC4 = hi(w[6]);
  return d;
}

// Counterpart of HB714Data. The seven words are prepared first and stored in words 22 to 28 under
// one lock, so a reader or a send cannot see a half-written set.
void TKyronDataMonitor::SetHB714Data(const TPendixInputData& Value) {
  const bool buttons[32] = {Value.D01, Value.D02, Value.D03, Value.D04, Value.D05, Value.D06, Value.D07, Value.D08,
                            Value.D09, Value.D10, Value.D11, Value.D12, Value.D13, Value.D14, Value.D15, Value.D16,
                            Value.D17, Value.D18, Value.D19, Value.D20, Value.D21, Value.D22, Value.D23, Value.D24,
                            Value.E1A, Value.E1B, Value.E2A, Value.E2B, Value.E3A, Value.E3B, Value.E4A, Value.E4B};
  uint32_t w0 = 0;
  for (int bit = 0; bit < 32; ++bit) {
    if (buttons[bit]) w0 |= 1u << bit;
  }
  const uint32_t words[7] = {w0,
                             Halves(Value.A1, Value.A2),
                             Halves(Value.A3, Value.A4),
                             Halves(Value.A5, Value.A6),
                             Halves(Value.A7, Value.A8),
                             Halves(Value.ENC1, Value.ENC2),
                             Halves(Value.ENC3, Value.ENC4)};
  TCriticalSectionLocker lock(FMonitorILock);
  for (int i = 0; i < 7; ++i) FMonitorIProcMemI[static_cast<size_t>(22 + i)] = static_cast<int32_t>(words[i]);
}

bool TKyronDataMonitor::TimeCommand() const { return ImageBits(29, 0, 1) != 0; }
// Sets the whole word, clearing bits 1 to 31 too, while the getter looks at bit 0 only.
void TKyronDataMonitor::SetTimeCommand(bool Value) { SetImageWord(29, Value ? 1 : 0); }
int32_t TKyronDataMonitor::TimeMKTime() const { return ImageWord(30); }
void TKyronDataMonitor::SetTimeMKTime(int32_t Value) { SetImageWord(30, Value); }

int32_t TKyronDataMonitor::ProgramDuration() const { return LockedValue(FMonitorILock, FProgramDuration); }

// The duration is not part of the image and has its own symbol. An equal value is ignored; a new
// one raises the flag that makes the next EvaluateProcessMemory write it.
void TKyronDataMonitor::SetProgramDuration(int32_t Value) {
  TCriticalSectionLocker lock(FMonitorILock);
  if (Value == FProgramDuration) return;
  FProgramDuration = Value;
  FProgramDurationChanged.store(true);
}

QString TKyronDataMonitor::ProgramName() const { return LockedValue(FMonitorILock, FProgramName); }

// Works like SetProgramDuration. The name is kept as given; trimming and shortening happen only
// when ProgramNameBytes prepares it for sending.
void TKyronDataMonitor::SetProgramName(const QString& Value) {
  TCriticalSectionLocker lock(FMonitorILock);
  if (Value == FProgramName) return;
  FProgramName = Value;
  FProgramNameChanged.store(true);
}

// Forgets what the board is assumed to hold, without changing any value. The next
// EvaluateProcessMemory then sends the duration, the name and the full image again.
void TKyronDataMonitor::ResetProcessMemoryState() {
  FProgramDurationChanged.store(true);
  FProgramNameChanged.store(true);
  FMonitorIProcMemState.store(pmstUndefined);
}

// Prepares the name for writing: outer blanks and control characters are removed, an empty result
// becomes a single space, and long names are cut to 255. Shorter ones get a closing zero, so "abc"
// gives 4 bytes. As the space is put in before the zero, an empty name gives 2 bytes and the array
// is never empty.
Kyrel_BYTE_DynArray TKyronDataMonitor::ProgramNameBytes(const QString& Name) {
  qsizetype from = 0;
  qsizetype to = Name.size();
  while (from < to && Name.at(from).unicode() <= ' ') ++from;
  while (to > from && Name.at(to - 1).unicode() <= ' ') --to;
  QString s = Name.mid(from, to - from);
  if (s.isEmpty()) s = QStringLiteral(" ");
  if (s.size() > kProgramNameMax) s.truncate(kProgramNameMax);
  if (s.size() < kProgramNameMax) s.append(QChar(u'\0'));
  Kyrel_BYTE_DynArray bytes;
  bytes.reserve(static_cast<size_t>(s.size()));
  // Only the low byte of each UTF-16 unit is sent, so characters up to 0xFF keep their code.
  for (const QChar c : s) bytes.push_back(static_cast<int8_t>(static_cast<uint8_t>(c.unicode() & 0xFFu)));
  return bytes;
}

// Sends pending changes in the order duration, name, image. True means an image span was written;
// false means either that the image had no change, even if the duration or name was sent, or that
// something failed. Any failure resets the state, so the next call sends everything again.
bool TKyronDataMonitor::EvaluateProcessMemory(TTargetKyronAccess* TargetKyronAccess) {
  std::unique_lock<TSmartCriticalSection> lock(FMonitorILock);
  // Runs with the lock held on every path, which is why the failure paths below take it again
  // first.
  auto abort = [&]() {
    ResetProcessMemoryState();
    return false;
  };
  try {
    if (TargetKyronAccess == nullptr) return abort();

    if (FProgramDurationChanged.load()) {
      if (!TargetKyronAccess->WriteValue(FProgramDuration, kSymbolProgramDuration, kWriteRetries)) return abort();
      // Cleared only after the write succeeded. The lock is held throughout, so a setter cannot
      // raise the flag between the write and this line and have its change lost.
      FProgramDurationChanged.store(false);
    }
    if (FProgramNameChanged.load()) {
      const Kyrel_BYTE_DynArray bytes = ProgramNameBytes(FProgramName);
      // The symbol is addressed from element 1, and the count is the length of this name, so
      // elements beyond it are not written.
      if (!TargetKyronAccess->WriteValues(bytes, {kSymbolProgramName, 1, static_cast<int32_t>(bytes.size())},
                                          kWriteRetries)) {
        return abort();
      }
      FProgramNameChanged.store(false);
    }

    // Positions count from 1 here, as the board's symbol does, hence the i - 1 in the vector
    // accesses. The full range stays in force unless the previous image write succeeded.
    int32_t first = 1;
    int32_t last = kMonitorIWords;
    if (FMonitorIProcMemState.load() == pmstUpdated) {
      // Zero marks that no difference was found, which is possible because real positions start at
      // 1.
      first = 0;
      for (int32_t i = 1; i <= kMonitorIWords; ++i) {
        if (FMonitorIProcMemI[static_cast<size_t>(i - 1)] != FMonitorIProcMemO[static_cast<size_t>(i - 1)]) {
          first = i;
          break;
        }
      }
      // Nothing differs, so no image write is needed. The state stays pmstUpdated, unlike after a
      // failure.
      if (first == 0) return false;
      // Searching from the end gives the last difference. If words 3 and 10 differ, the span is 3
      // to 10: eight words go out in one write, including unchanged ones between. The loop ends at
      // first at the latest.
      for (int32_t i = kMonitorIWords; i >= first; --i) {
        if (FMonitorIProcMemI[static_cast<size_t>(i - 1)] != FMonitorIProcMemO[static_cast<size_t>(i - 1)]) {
          last = i;
          break;
        }
      }
    }
    // The sent copy is updated before the write. If that write fails, the reset state makes the
    // next call ignore the comparison and send the whole image.
    for (int32_t i = first; i <= last; ++i) {
      FMonitorIProcMemO[static_cast<size_t>(i - 1)] = FMonitorIProcMemI[static_cast<size_t>(i - 1)];
    }
    // A separate copy of the span lets the lock be released before the slow write, so setters are
    // not blocked by it. A word changed meanwhile differs from FMonitorIProcMemO and goes out with
    // the next call.
    const Kyrel_LONG_DynArray span(FMonitorIProcMemO.begin() + (first - 1), FMonitorIProcMemO.begin() + last);
    lock.unlock();

    if (!TargetKyronAccess->WriteValues(span, {kSymbolMonitorI, first, last - first + 1}, kWriteRetries)) {
      lock.lock();
      return abort();
    }
    FMonitorIProcMemState.store(pmstUpdated);
    return true;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    // The exception may come from before or after the unlock. Locking a unique_lock that already
    // owns its mutex would itself throw, so ownership is checked first.
    if (!lock.owns_lock()) lock.lock();
    return abort();
  }
}
