/*
 * Forwards calls on an interpolator handle to the motion library and returns its result codes. The
 * handle comes from InterpolatorGetHandle, is passed to the other wrappers and goes back through
 * InterpolatorFreeHandle; nothing here stores or checks it. Axis, coordinate and error records are
 * filled in place through their Data() pointers, so their field order and size must match what the
 * library writes. Where the two sides differ, as with unsigned ids, longer argument lists or
 * shifted indices, the values pass through a local or an enlarged buffer.
 */
#include "vxVelmoraCNCInterpolator.h"

#include <algorithm>

#include "mk_interpolator.h"

namespace {

// The library writes up to this many block arguments (block type 71), more than the record keeps.
constexpr int BlockArgsLibraryWords = 13;
// Values written by the walk of the canonical stream.
constexpr int CanonArgsLibraryValues = 20;

}  // namespace

void* InterpolatorGetHandle() { return VelmoraCncGetHandle(); }

int32_t InterpolatorFreeHandle(void* Handle) { return VelmoraCncFreeHandle(Handle); }

int32_t InterpolatorSetParam(void* Handle, const QString& Name, double Value) {
  // An empty name is answered with 1 here and does not reach the library.
  if (Name.isEmpty()) return 1;
  return VelmoraCncSetParam(Handle, Name.toUtf8().constData(), Value);
}

int32_t InterpolatorGetParam(void* Handle, const QString& Name, double& Value) {
  // As in InterpolatorSetParam; Value is left as the caller had it.
  if (Name.isEmpty()) return 1;
  return VelmoraCncGetParam(Handle, Name.toUtf8().constData(), &Value);
}

int32_t InterpolatorAllParametersSet(void* Handle, int32_t SampleTime, int32_t BufferSize) {
  return VelmoraCncAllParametersSet(Handle, SampleTime, BufferSize);
}

int32_t InterpolatorSetInitialPosition(void* Handle, const TCNCAxesData& Position) {
  return VelmoraCncSetInitialPosition(Handle, Position.Data());
}

int32_t InterpolatorLoadCanonArray(void* Handle, std::span<const uint32_t> Words) {
  // The length is counted in 32-bit words, not bytes: a span of three words passes 3.
  return VelmoraCncLoadCanonArray(Handle, Words.data(), static_cast<uint32_t>(Words.size()));
}

int32_t InterpolatorSendCmd(void* Handle, int32_t CmdType, std::span<const int32_t> Values) {
  // A private copy, with a valid address also for an empty list.
  std::vector<int32_t> values(Values.begin(), Values.end());
  // An empty vector without storage may return a null data(). Reserving one slot gives it an
  // address while its size stays 0.
  values.reserve(1);
  // The last argument is the index of the last value, not the count: three values pass 2, an empty
  // list passes -1.
  return VelmoraCncSendCmd(Handle, CmdType, values.data(), static_cast<int32_t>(values.size()) - 1);
}

int32_t InterpolatorUpdate(void* Handle, uint32_t Step, int32_t& Line, int32_t& BlockType, int32_t& BlockId,
                           int32_t& PlannedTime, TCNCAxesData& JointsPosition, TCNCAxesData& JointsVelocity,
                           TCNCAxesData& JointsAcceleration, TCNCCartesianData& TCPPosition, double& TCPVelocity) {
  // Starts from the caller's BlockId, so an id the library does not write comes back unchanged;
  // the two casts keep the bits, and -1 survives the round trip.
  uint32_t id = static_cast<uint32_t>(BlockId);
  const int32_t result =
      VelmoraCncUpdate(Handle, Step, &Line, &BlockType, &id, &PlannedTime, JointsPosition.Data(), JointsVelocity.Data(),
                       JointsAcceleration.Data(), TCPPosition.Data(), &TCPVelocity);
  BlockId = static_cast<int32_t>(id);
  return result;
}

int32_t InterpolatorUpdateCartesian(void* Handle, uint32_t Step, int32_t& Line, int32_t& BlockType, int32_t& BlockId,
                                    int32_t& PlannedTime, TCNCCartesianData& TCPPosition, double& TCPVelocity) {
  // Same in-and-out handling of the id as in InterpolatorUpdate; this variant delivers only the
  // tool-centre-point values, without the joint records.
  uint32_t id = static_cast<uint32_t>(BlockId);
  const int32_t result =
      VelmoraCncUpdateCartesian(Handle, Step, &Line, &BlockType, &id, &PlannedTime, TCPPosition.Data(), &TCPVelocity);
  BlockId = static_cast<int32_t>(id);
  return result;
}

int32_t InterpolatorGetBlockArgs(void* Handle, TCNCBlockArgs& Args) {
  // Scratch space for the longest list the library writes. Handing over Args.Args directly would
  // let words 11 to 13 run past the end of the record's ten.
  int32_t words[BlockArgsLibraryWords] = {};
  // Preloads the caller's arguments, so that words the library leaves alone keep their values when
  // they are copied back.
  std::copy(Args.Args.begin(), Args.Args.end(), words);
  const int32_t result = VelmoraCncGetBlockArgs(Handle, &Args.Count, words);
  // Only the first ten words return to the record and the last three are dropped. Count was passed
  // by address and keeps whatever the library wrote, with no limit applied here.
  std::copy(words, words + TCNCBlockArgs::Capacity, Args.Args.begin());
  return result;
}

int32_t InterpolatorGetErrorInfo(void* Handle, TCNCErrorInfo& Info) {
  // The library writes through this pointer across all ten integers, F01 to F10.
  return VelmoraCncGetErrorInfo(Handle, Info.Data());
}

int32_t InterpolatorGetReachedMaximum(void* Handle, TCNCAxesData& MaxJointsPositionFeed,
                                      TCNCAxesData& MinJointsPositionFeed, TCNCAxesData& MaxJointsVelocity,
                                      TCNCAxesData& MaxJointsAcceleration, TCNCAxesData& MaxJointsPositionFast,
                                      TCNCAxesData& MinJointsPositionFast, TCNCCartesianData& MaxTCPPositionFeed,
                                      TCNCCartesianData& MinTCPPositionFeed, double& MaxTCPVelocityFeed,
                                      TCNCCartesianData& MaxTCPPositionFast, TCNCCartesianData& MinTCPPositionFast,
                                      double& MaxTCPVelocityFast) {
  // All twelve arguments arrive as plain double pointers, so the compiler cannot notice two that
  // are swapped. The order is joint values first, then tool-centre-point values, and the maximum
  // comes before the minimum in each position pair.
  return VelmoraCncGetReachedMaximum(Handle, MaxJointsPositionFeed.Data(), MinJointsPositionFeed.Data(),
                                     MaxJointsVelocity.Data(), MaxJointsAcceleration.Data(),
                                     MaxJointsPositionFast.Data(), MinJointsPositionFast.Data(),
                                     MaxTCPPositionFeed.Data(), MinTCPPositionFeed.Data(), &MaxTCPVelocityFeed,
                                     MaxTCPPositionFast.Data(), MinTCPPositionFast.Data(), &MaxTCPVelocityFast);
}

int32_t InterpolatorGetTrespassedBoundsInfo(void* Handle, TCNCAxesTrespassed& LineMaxTrespassedFeed,
                                            TCNCAxesTrespassed& LineMinTrespassedFeed,
                                            TCNCAxesTrespassed& LineMaxTrespassedFast,
                                            TCNCAxesTrespassed& LineMinTrespassedFast) {
  // Four int32_t pointers of the same type: feed before fast, and maximum before minimum within
  // each. A swapped pair would compile and report the wrong limit.
  return VelmoraCncGetTrespassedBoundsInfo(Handle, LineMaxTrespassedFeed.Data(), LineMinTrespassedFeed.Data(),
                                           LineMaxTrespassedFast.Data(), LineMinTrespassedFast.Data());
}

int32_t InterpolatorGetTrespassedDynamicsInfo(void* Handle, TCNCAxesTrespassed& LineSpeedTrespassed,
                                              TCNCAxesData& ReachedSpeed, TCNCAxesTrespassed& LineAccTrespassed,
                                              TCNCAxesData& ReachedAcc) {
  // Line numbers and reached values alternate, speed first and then acceleration, so an axis index
  // picks matching entries from both records of a pair.
  return VelmoraCncGetTrespassedDynamicsInfo(Handle, LineSpeedTrespassed.Data(), ReachedSpeed.Data(),
                                             LineAccTrespassed.Data(), ReachedAcc.Data());
}

int32_t InterpolatorGetToolPathLength(void* Handle, int32_t ToolId, double& FeedLength, double& FastLength) {
  // Both lengths are written directly into the caller's variables.
  return VelmoraCncGetToolPathLength(Handle, ToolId, &FeedLength, &FastLength);
}

int32_t InterpolatorCanonGetNextCmd(void* Handle, int32_t& Line, int32_t& CanonCode, int32_t& Id, int32_t& ArgCount,
                                    std::vector<double>& Args) {
  // Makes 21 zeroed entries and drops what the vector held. The library is given the address of
  // entry 1, so its first value lands in Args[1], its twentieth in Args[20], and Args[0] stays 0.
  // Without the extra entry the twentieth value would be written past the end.
  Args.assign(CanonArgsLibraryValues + 1, 0.0);
  // Unlike the block id of the update calls, this id is output only: the caller's Id is not passed
  // in, and it becomes 0 if the library writes none.
  uint32_t id = 0;
  const int32_t result = VelmoraCncCanonGetNextCmd(Handle, &Line, &CanonCode, &id, &ArgCount, Args.data() + 1);
  Id = static_cast<int32_t>(id);
  return result;
}
