// Runtime data (probing, waiting for an input, reading an input group) and operator requests
// (user message and media windows), from the board's side, with the probe model.
#pragma once

#include "canon.h"
#include "control.h"
#include "executor.h"
#include "motion.h"

#include <optional>
#include <vector>

namespace bemu {

class Board;

// Values of RuntimeDataType (block A word 9 bits 22-29) and RuntimeDataState.
enum RuntimeDataKind { kRuntimeNone = 0, kRuntimeProbe = 24, kRuntimeWaitInput = 48, kRuntimeInputGroup = 66 };
enum RuntimeDataState { kRuntimeStateNone = 0, kRuntimeMet = 2, kRuntimeNotMet = 3 };
// Window types of operator requests.
enum WindowType {
  kWindowContinue = 0,
  kWindowStop = 1,
  kWindowStopOrContinue = 2,
  kWindowValue = 3,
  kWindowHeadUp = 4,
  kWindowValues = 100
};

class Requests {
 public:
  explicit Requests(Board& board) : b_(board) {}
  void registerWrites();
  // Wall-clock timers of the handshakes (flag drops, late clears).
  void tick(int64_t wallMs);
  int64_t nextDeadline() const;

  // WAIT_INPUT needs runtime data unless its mode is 10..13, or its time-out is 0 and its mode is not 4.
  static bool waitNeedsData(const CanonCommand& c);
  // An interpolator error becomes an alarm: a device refusal 82, anything else 83.
  static void motionError(Board& b, const MotionError& e, int32_t line);

  // A command that ends a segment and needs the board's own handling (24, 48 with data, 66, 59, 60).
  std::optional<Executor::Wait> boundary(const CanonCommand& c);
  // WAIT_INPUT without runtime data: the board waits alone; a time-out raises alarm 84.
  std::optional<Executor::Wait> waitInputAlone(const CanonCommand& c);
  // The optional-stop input mapped by the settings is active: an optional program stop pauses.
  bool optionalStopActive() const;
  // The job left smRun / smPause: open requests are withdrawn.
  void withdraw(const std::string& why);

  json controlProbe(const ControlArgs& a);
  json controlUserRequest(const ControlArgs& a);
  // Board requests (job start, continue, resume, tool change, macro input): raised for a while.
  json controlRequest(const ControlArgs& a, int64_t wallMs);
  json controlInput(const ControlArgs& a, int64_t wallMs);
  json controlZeroRequest(const ControlArgs& a);
  // The link came up: a flag already set then is the flag_at_connect fault.
  void onConnect(int64_t wallMs);
  // The inputs changed: mapped inputs raise requests on their active edge; emergency inputs alarm 2.
  void inputsChanged(int64_t wallMs);
  bool emergencyActive() const;
  // A digital input in its active level: high, or low with the logic "normally closed".
  bool inputActive(int32_t number, bool normallyClosed) const;
  // The input that the settings K + "InputNum" and K + "InputLogic" name is active (never for number 0).
  bool mappedInputActive(const std::string& key) const;

 private:
  std::optional<Executor::Wait> probe(const CanonCommand& c);
  std::optional<Executor::Wait> waitInput(const CanonCommand& c);
  std::optional<Executor::Wait> inputGroup(const CanonCommand& c);
  std::optional<Executor::Wait> operatorRequest(const CanonCommand& c);
  void raiseOperator(bool media, int64_t id, int64_t type, int64_t args, bool pauses);
  bool input(int32_t number, double* value) const;
  bool probeContact(const Joints& joints) const;
  // An answer is taken: the HMI acknowledged it and the board cleared RuntimeDataType.
  bool acknowledged() const;
  void answer(int kind, uint32_t cmdId, double value, int state, const double* position, const double* values);

  Board& b_;
  // probe model: a plane at a machine Z, or a probe that never trips
  double surfaceZ_ = -50000;  // thousandths
  bool neverTrips_ = false;
  // runtime data
  int64_t clearAtMs_ = -1;  // a late clear of RuntimeDataType (fault)
  // board request flags and their clear times (wall clock)
  enum Flag { kFlagJobStart, kFlagJobContinue, kFlagResume, kFlagChangeTool, kFlagMacro, kFlags };
  void raiseFlag(Flag f, int value, int holdMs, int64_t wallMs);
  // An input that acts as the HMI's write of 1 to a command symbol.
  void commandInput(const char* symbol, int64_t wallMs);
  int64_t flagUntil_[kFlags] = {-1, -1, -1, -1, -1};
  std::vector<bool> inputActive_;  // mapped inputs as last seen
  // the open operator request
  struct Operator {
    bool open = false, media = false, dropped = false, done = false;
    int64_t dropAtMs = -1;
  } op_;
};

}  // namespace bemu
