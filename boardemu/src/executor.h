// The executor: reads the transferred words with the emulator's own stream reader, cuts them
// into segments at the commands the board handles at rest on its own, runs each segment on a
// motion backend, carries out the commands the interpolation reaches (spindle, coolant, outputs,
// tools, dwell) and the runtime-data and operator requests between segments, and ends the job.
#pragma once

#include "canon.h"
#include "control.h"
#include "motion.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bemu {

class Board;

class Executor {
 public:
  explicit Executor(Board& board);
  ~Executor();

  // A job starts on this backend ("simple" or "kernel"); false with a message.
  bool start(const std::string& backend, std::string* error);
  void reset();
  bool active() const { return active_; }
  // Feed hold to rest (then smPause), continue, and stop (to rest, then the job is aborted).
  void pause();
  void resume();
  void stop(const std::string& reason);
  // One machine sample.
  void sample(int64_t machineMs);
  // True while the machine needs samples (motion, a timed action, a wait on an input).
  bool busy() const;
  // Words the executor has taken from the transfer (read into segments).
  size_t consumedWords() const { return consumed_; }
  json status() const;
  const char* backendName() const;
  // Joint targets of a command's six position words (from `first` on), with origin and tool offsets.
  Joints targetOf(const CanonCommand& c, size_t first) const;
  // The machine moves outside a segment (a probe move): positions, velocities and TCP follow.
  void moveMachine(const Joints& joints);
  // Motion outside the executor starts from here: velocities are measured from these positions.
  void track(const Joints& joints);
  const Joints& joints() const { return joints_; }
  double feedRate() const { return feedRate_; }
  int64_t nowMs() const { return nowMs_; }

  // What the board has to wait for before the program goes on (a carried-out command).
  struct Wait {
    int64_t untilMs = -1;                    // machine time
    std::function<bool(int64_t)> condition;  // true when the wait is over
    std::string what;
  };

 private:
  enum class Phase { Idle, Segment, Boundary, Finished };
  bool nextSegment(bool partial);
  void buildPreamble(Segment& s) const;
  void trackModal(const CanonCommand& c);
  void readCommands();
  bool segmentEnd(const CanonCommand& c) const;
  void onSample(const MotionSample& s);
  void onReport(const MotionSample& s);
  void carryOut(const CanonCommand& c);    // actions.cpp
  void showTarget(const CanonCommand& c);  // actions.cpp
  void handleBoundary(const CanonCommand& c);
  // The path is at rest for a pause: Z lifts first when the board is set to, then smPause.
  void restForPause();
  // The board shows the pause (smPause, JobCanContinue).
  void showPause(const char* why);
  // The lift of Z at a pause and the way back to the held point on continue (retract.cpp).
  bool startRetract();
  void startReturn();
  void stepRetract();
  void segmentDone();
  void fail(int64_t alarm, int64_t info1, int64_t info2, const std::string& why);
  void finish(const CanonCommand& end);
  void updateMachine(const Joints& joints, const double* tcp);
  void startWait(Wait w);
  bool checkLimits(const Segment& s);
  void setBackendOverrides();
  bool setupBackend(std::string* error);

  Board& b_;
  std::unique_ptr<MotionBackend> backend_;
  bool active_ = false;
  Phase phase_ = Phase::Idle;
  int64_t nowMs_ = 0;
  // reading
  CanonReader reader_;
  size_t readPos_ = 0, consumed_ = 0;
  bool sawInit_ = false;
  std::deque<CanonCommand> pending_;  // read, not yet in a segment
  std::optional<CanonCommand> boundary_;
  // modal state for the preamble of the next segment: the last command of each kind
  std::vector<std::optional<CanonCommand>> modal_;
  double feedRate_ = 0;  // mm/min, as read
  int plane_ = 1;        // as carried out
  // segment in progress
  Segment seg_;
  size_t cursor_ = 0;
  int motionIndex_ = -1;
  bool stopping_ = false, pausing_ = false, paused_ = false;
  std::string stopReason_;
  enum class Retract { None, Lifting, Lifted, Returning };
  Retract retract_ = Retract::None;
  // Z is lifting for a pause or going back to the held point.
  bool retractMoving() const { return retract_ == Retract::Lifting || retract_ == Retract::Returning; }
  PathMove retractMove_;
  Joints held_{};            // where the path came to rest for the pause
  bool resumePath_ = false;  // the held segment goes on once Z is back
  std::optional<Wait> wait_;
  Joints joints_{};
  Joints prevJoints_{};
  double prevTcp_[3] = {};
  int lastFeedOv_ = -1, lastRapidOv_ = -1;
  int64_t canonsThisSecond_ = 0, secondStartMs_ = 0;
};

}  // namespace bemu
