/*
 * Records interpolated machine samples and plays them back against the tick clock. A fill goes
 * through AddBegin, Add per sample and AddEnd; the playback methods then set the state, the clock
 * base and the timer, whose ticks work out which sample is due and fire the update callbacks up to
 * it. FLock guards the samples, index, state and clock fields shared by the filling thread and the
 * player. Callbacks and timer switching run with that lock released. The lock has to be
 * re-entrant, because the step methods hold it while they call line searches that take it again.
 */
#include "vxCNCSimulatorManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "vxCNCManagerInstance.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcSimulator, "velmoracnc.pipeline.simulator")

constexpr int32_t SpeedTrackMin = -100;
// Track values map to factors from 1/11 at -100 over 1 at 0 up to 11 at 100.
constexpr int32_t SpeedTrackMax = 100;

// A double in the record's units as a 32-bit field: truncated toward zero or rounded half to even, held inside the
// 32-bit range (NaN gives 0), so that a wild value cannot overflow the conversion.
int32_t ToField(double Value, bool Round) {
  if (std::isnan(Value)) return 0;
  // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
  // gives 4, while trunc turns -2.7 into -2.
  const double v = Round ? std::nearbyint(Value) : std::trunc(Value);
  // Both limits are tested before the cast, since converting an out-of-range double to an integer
  // is undefined behaviour.
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t Trunc(double Value) { return ToField(Value, false); }
int32_t Round(double Value) { return ToField(Value, true); }

}  // namespace

void TCNCSimulatorManager::TSampleStore::push_back(const TCNCSimulatorAxesInfo& Sample) {
  // A new chunk is added only when all the existing ones are full, so growing does not move stored
  // samples. If the allocation throws, FSize is still unchanged and the store keeps its earlier
  // content.
  if (FSize == FChunks.size() * ChunkSamples)
    FChunks.push_back(std::unique_ptr<TCNCSimulatorAxesInfo[]>(new TCNCSimulatorAxesInfo[ChunkSamples]));
  FChunks[FSize / ChunkSamples][FSize % ChunkSamples] = Sample;
  ++FSize;
}

void TCNCSimulatorManager::TSampleStore::clear() {
  FChunks.clear();
  FChunks.shrink_to_fit();
  FSize = 0;
}

TCNCSimulatorManager::TCNCSimulatorManager() : FUpdateTimer(std::make_unique<QTimer>()) {
  // The timer belongs to the constructing thread. That has to be the main thread, because calls
  // from other threads are handed over to the main thread and a QTimer may only be started or
  // stopped in its own.
  FUpdateTimer->setInterval(static_cast<int>(TimerSamples * FInterpSampleTime));
  FUpdateTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FUpdateTimer.get(), &QTimer::timeout, FUpdateTimer.get(), [this] { UpdateTimerTimer(); });
}

TCNCSimulatorManager::~TCNCSimulatorManager() {
  // The callbacks are emptied first, so nothing is called on listeners while the object is being
  // torn down.
  OnSimulatorAddBegin = {};
  OnSimulatorAddEnd = {};
  OnSimulatorUpdate = {};
  OnSimulatorUpdatePositions = {};
  FUpdateTimer->stop();
}

// ---------------------------------------------------------------------------------------------------------------------
// Fill

void TCNCSimulatorManager::AddBegin() {
  {
    TLock lock(FLock);
    // A series is taken to start from rest. Samples already stored are kept, so the first sample
    // of a later series gets its acceleration measured from velocity 0.
    FTCPVelocity = 0;
    // The CNC manager's sample time, read once per series: it is a start-up option.
    FAccelerationSampleTime = CNCManagerInterpSampleTime();
  }
  if (OnSimulatorAddBegin) OnSimulatorAddBegin(this);
}

bool TCNCSimulatorManager::Add(int32_t Line, int32_t ToolId, int32_t ToolOffsetX, int32_t ToolOffsetY,
                               int32_t ToolOffsetZ, int32_t OriginId, const TCNCAxesData& JointsPosition,
                               const TCNCAxesData& JointsOffset, const TCNCAxesData& JointsVelocity,
                               const TCNCAxesData& JointsAcceleration, const TCNCCartesianData& TCPPosition,
                               double TCPVelocity, double ProgrammedFeed) {
  TLock lock(FLock);
  // Read under the same lock as the append below, so the flags cannot change between the test and
  // the store. False means that the sample was not stored, either because filling is disabled or
  // because memory ran out.
  const TCNCSimulatorDataStatus status = DataStatusLocked();
  if (status == cses_DisabledByOption || status == cses_DisabledByCompiler) return false;

  // mm/min per sample time, as mm/s^2.
  double acceleration = 0;
  // The very first sample has no predecessor and keeps acceleration 0. Example: from 600 to 1200
  // mm/min in 4 ms gives 600 * 1000 / (4 * 60) = 2500 mm/s^2.
  if (!FData.empty()) {
    const uint32_t s = FAccelerationSampleTime;
    if (s != 0) acceleration = (TCPVelocity - FTCPVelocity) * 1000.0 / (s * 60.0);
  }
  FTCPVelocity = TCPVelocity;

  TCNCSimulatorAxesInfo r;
  r.Line = Line;
  r.ToolId = ToolId;
  r.ToolOffsetX = ToolOffsetX;
  r.ToolOffsetY = ToolOffsetY;
  r.ToolOffsetZ = ToolOffsetZ;
  r.OriginId = OriginId;
  // These tables pair axis index 0 to 5 with the record's X, Y, Z, A, B, C fields; their order
  // must match the index order of TCNCAxesData.
  int32_t* const positions[6] = {&r.JointPositionX, &r.JointPositionY, &r.JointPositionZ,
                                 &r.JointPositionA, &r.JointPositionB, &r.JointPositionC};
  int32_t* const offsets[6] = {&r.JointOffsetX, &r.JointOffsetY, &r.JointOffsetZ,
                               &r.JointOffsetA, &r.JointOffsetB, &r.JointOffsetC};
  int32_t* const velocities[6] = {&r.JointVelocityX, &r.JointVelocityY, &r.JointVelocityZ,
                                  &r.JointVelocityA, &r.JointVelocityB, &r.JointVelocityC};
  int32_t* const accelerations[6] = {&r.JointsAccelerationX, &r.JointsAccelerationY, &r.JointsAccelerationZ,
                                     &r.JointsAccelerationA, &r.JointsAccelerationB, &r.JointsAccelerationC};
  for (int i = 0; i < 6; ++i) {
    *positions[i] = Trunc(JointsPosition[i]);
    *offsets[i] = Trunc(JointsOffset[i]);
    *velocities[i] = Round(JointsVelocity[i]);
    *accelerations[i] = Round(JointsAcceleration[i]);
  }
  r.TCPPositionX = Trunc(TCPPosition.X);
  r.TCPPositionY = Trunc(TCPPosition.Y);
  r.TCPPositionZ = Trunc(TCPPosition.Z);
  r.TCPVelocity = Round(TCPVelocity);
  // Stored in thousandths of mm/s^2, so 2500 becomes 2500000; larger values are held at the 32-bit
  // limit by ToField.
  r.TCPAcceleration = Round(acceleration * 1000.0);
  r.ProgrammedFeed = Round(ProgrammedFeed);

  try {
    FData.push_back(r);
  } catch (const std::bad_alloc&) {
    qCWarning(lcSimulator) << "Add: the sample store cannot grow beyond" << FData.size() << "samples";
    return false;
  }
  // Neighbouring samples mostly share a line, so the cache avoids setting the same bit again. This
  // runs after the append, so a sample that could not be stored does not mark its line.
  if (Line != FHasLineSimulationInfoCache) {
    FHasLineSimulationInfo.SetBit(Line, true);
    FHasLineSimulationInfoCache = Line;
  }
  return true;
}

void TCNCSimulatorManager::AddEnd() {
  if (OnSimulatorAddEnd) OnSimulatorAddEnd(this);
}

void TCNCSimulatorManager::Clear() {
  // Called before the lock is taken, because it switches the timer and must not do so with the
  // lock held. The option flag, speed track and sample time survive a Clear; the compiler flag
  // does not.
  ProgramStop();
  TLock lock(FLock);
  FData.clear();
  FDataIndex = 0;
  FStartTime = 0;
  FStepStartIndex = 0;
  FStepStopIndex = 0;
  FDisabledByCompilator = false;
  FHasLineSimulationInfo.Clear();
  FHasLineSimulationInfoCache = -1;
  FState = csst_Idle;
  FStepState = csss_None;
}

// ---------------------------------------------------------------------------------------------------------------------
// Reads

TCNCSimulatorAxesInfo TCNCSimulatorManager::SampleLocked(int64_t Index) const {
  // The caller must hold FLock. An index outside the store, as with an empty one, gives a default
  // record instead of an error.
  if (Index < 0 || Index >= static_cast<int64_t>(FData.size())) return {};
  return FData[static_cast<size_t>(Index)];
}

bool TCNCSimulatorManager::HasLineSimlationInfo(int32_t Line) const {
  TLock lock(FLock);
  return !FData.empty() && FHasLineSimulationInfo.GetBit(Line);
}

TCNCSimulatorAxesInfo TCNCSimulatorManager::GetAxesInfoFromIndex(int64_t Index) const {
  TLock lock(FLock);
  return SampleLocked(Index);
}

TCNCSimulatorAxesInfo TCNCSimulatorManager::AxesInfo() const {
  TLock lock(FLock);
  return SampleLocked(FDataIndex);
}

int64_t TCNCSimulatorManager::ReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) const {
  TLock lock(FLock);
  const int64_t size = static_cast<int64_t>(FData.size());
  if (First < 0 || First >= size || Count <= 0) return 0;
  // The count is cut at the end of the store: First 8 and Count 5 with 10 samples copies 2. Out
  // needs room for Count records, and the return value tells how many were written.
  const int64_t n = std::min(Count, size - First);
  for (int64_t i = 0; i < n; ++i) Out[i] = FData[static_cast<size_t>(First + i)];
  return n;
}

int64_t TCNCSimulatorManager::PlotDataCount() const {
  TLock lock(FLock);
  return static_cast<int64_t>(FData.size());
}

int64_t TCNCSimulatorManager::DataIndex() const { return LockedValue(FLock, FDataIndex); }

TCNCSimulatorDataStatus TCNCSimulatorManager::DataStatusLocked() const {
  // The flags outrank the content: a store that holds samples still reports disabled while either
  // flag is set, and the option wins over the compiler flag.
  if (FDisabledByOption) return cses_DisabledByOption;
  if (FDisabledByCompilator) return cses_DisabledByCompiler;
  return FData.empty() ? cses_Empty : cses_HasData;
}

TCNCSimulatorDataStatus TCNCSimulatorManager::DataStatus() const {
  TLock lock(FLock);
  return DataStatusLocked();
}

bool TCNCSimulatorManager::DisabledByOption() const { return LockedValue(FLock, FDisabledByOption); }

void TCNCSimulatorManager::SetDisabledByOption(bool Value) { SetLocked(FLock, FDisabledByOption, Value); }

bool TCNCSimulatorManager::DisabledByCompilator() const { return LockedValue(FLock, FDisabledByCompilator); }

void TCNCSimulatorManager::SetDisabledByCompilator(bool Value) { SetLocked(FLock, FDisabledByCompilator, Value); }

// The CanProgram queries are snapshots for the caller; the state may change right after they
// return, so the Program methods test it again under the lock.
bool TCNCSimulatorManager::CanProgramStart() const {
  TLock lock(FLock);
  return !FData.empty() && FState == csst_Idle;
}

bool TCNCSimulatorManager::CanProgramPause() const {
  TLock lock(FLock);
  return !FData.empty() && FState == csst_Run;
}

bool TCNCSimulatorManager::CanProgramContinue() const {
  TLock lock(FLock);
  return !FData.empty() && FState == csst_Pause;
}

bool TCNCSimulatorManager::CanProgramStop() const {
  TLock lock(FLock);
  return !FData.empty() && (FState == csst_Run || FState == csst_Pause);
}

// Stepping forward may also begin from idle, whereas stepping backward needs a pause and an index
// above 0.
bool TCNCSimulatorManager::CanProgramStepForward() const {
  TLock lock(FLock);
  return !FData.empty() && (FState == csst_Idle || FState == csst_Pause);
}

bool TCNCSimulatorManager::CanProgramStepBackward() const {
  TLock lock(FLock);
  return !FData.empty() && FDataIndex > 0 && FState == csst_Pause;
}

TCNCSimulatorState TCNCSimulatorManager::State() const { return LockedValue(FLock, FState); }

TCNCSimulatorStepState TCNCSimulatorManager::StepState() const { return LockedValue(FLock, FStepState); }

int64_t TCNCSimulatorManager::Size() const {
  TLock lock(FLock);
  // Counts the bytes of the stored samples, not the full capacity of the allocated chunks.
  return static_cast<int64_t>(FData.size() * sizeof(TCNCSimulatorAxesInfo));
}

uint32_t TCNCSimulatorManager::CurrentTime() const {
  TLock lock(FLock);
  return static_cast<uint32_t>(FDataIndex * FInterpSampleTime);
}

void TCNCSimulatorManager::SetCurrentTime(uint32_t Value) {
  {
    TLock lock(FLock);
    if (FState != csst_Idle && FState != csst_Pause) return;
    // Rounds down to a whole sample: 1003 ms at 4 ms per sample gives index 250. A time at or
    // beyond the end is ignored, not clamped to the last sample.
    const int64_t n = Value / FInterpSampleTime;
    if (n >= static_cast<int64_t>(FData.size()) || n == FDataIndex) return;
    FStepState = csss_None;
    FDataIndex = n;
    // Index 0 counts as idle so that ProgramStart works from there; any other position is a pause
    // that ProgramContinue can resume.
    FState = n == 0 ? csst_Idle : csst_Pause;
  }
  DoSimulatorUpdate();
}

uint32_t TCNCSimulatorManager::InterpSampleTime() const { return LockedValue(FLock, FInterpSampleTime); }

void TCNCSimulatorManager::SetInterpSampleTime(uint32_t Value) {
  {
    TLock lock(FLock);
    // Zero is refused because the sample time is a divisor in SetCurrentTime and in the playback
    // clock.
    if (Value == 0 || Value == FInterpSampleTime) return;
    FInterpSampleTime = Value;
  }
  const int interval = static_cast<int>(TimerSamples * Value);
  QTimer* timer = FUpdateTimer.get();
  if (QThread::currentThread() == timer->thread()) {
    timer->setInterval(interval);
    return;
  }
  // The manager may be destroyed before the queued call runs; QPointer then reads null and the
  // call does nothing.
  QPointer<QTimer> guard(timer);
  QueueOnMainThread([guard, interval] {
    if (guard) guard->setInterval(interval);
  });
}

int32_t TCNCSimulatorManager::SpeedTrack() const { return LockedValue(FLock, FSpeedTrack); }

void TCNCSimulatorManager::SetSpeedTrack(int32_t Value) {
  TLock lock(FLock);
  if (Value == FSpeedTrack || Value < SpeedTrackMin || Value > SpeedTrackMax) return;
  FSpeedTrack = Value;
  // Positive and negative tracks mirror each other: 10 gives 2.0 and -10 gives 0.5. The factor
  // stays above 0, so the clock can divide by it.
  if (Value == 0)
    FSpeedFactor = 1.0;
  else if (Value > 0)
    FSpeedFactor = 1.0 + Value / 10.0;
  else
    FSpeedFactor = 1.0 / (1.0 + std::abs(Value) / 10.0);
  // A backward step measures time from its own start, so that start moves to the current index and
  // the clock begins anew. Otherwise the time already elapsed would be revalued at the new speed
  // and the position would jump.
  if (FStepState == csss_Backward) {
    FStepStartIndex = FDataIndex;
    FStartTime = GetTickCount();
  } else {
    RebaseClockLocked(FDataIndex);
  }
}

double TCNCSimulatorManager::SpeedFactor() const { return LockedValue(FLock, FSpeedFactor); }

// ---------------------------------------------------------------------------------------------------------------------
// Clock and timer

void TCNCSimulatorManager::RebaseClockLocked(int64_t Index) {
  // Moves the start time back so that the elapsed time matches Index: index 100 at 4 ms and factor
  // 2 lies 200 ms back, and 200 * 2 / 4 is 100 again. Truncation can leave the result one sample
  // short, which only delays the next one.
  const int64_t product = Index * static_cast<int64_t>(FInterpSampleTime);
  FStartTime = GetTickCount() - static_cast<uint32_t>(static_cast<int64_t>(std::trunc(product / FSpeedFactor)));
}

// Unsigned subtraction stays right when the 32-bit tick counter wraps: from 0xFFFFFFF0 to 0x10 is
// 32 ms.
uint32_t TCNCSimulatorManager::ElapsedLocked() const { return GetTickCount() - FStartTime; }

int64_t TCNCSimulatorManager::ElapsedSamplesLocked() const {
  return static_cast<int64_t>(std::trunc(ElapsedLocked() * FSpeedFactor / FInterpSampleTime));
}

void TCNCSimulatorManager::SetTimerEnabled(bool Enabled) {
  QTimer* timer = FUpdateTimer.get();
  if (QThread::currentThread() == timer->thread()) {
    if (Enabled)
      timer->start();
    else
      timer->stop();
    return;
  }
  // The timer belongs to the main thread: a stop asked for by the filling thread is handed over. The tick does
  // nothing outside a running playback, so the state set here already holds until the hand-over runs.
  QPointer<QTimer> guard(timer);
  QueueOnMainThread([guard, Enabled] {
    if (!guard) return;
    if (Enabled)
      guard->start();
    else
      guard->stop();
  });
}

bool TCNCSimulatorManager::UpdateTimerEnabled() const { return FUpdateTimer->isActive(); }

int TCNCSimulatorManager::UpdateTimerInterval() const { return FUpdateTimer->interval(); }

void TCNCSimulatorManager::DoSimulatorUpdate() {
  int64_t index = 0;
  TCNCSimulatorAxesInfo sample;
  {
    // Index and sample are copied together under the lock, so both callbacks describe the same
    // position. They fire after its release and may therefore call back into the manager.
    TLock lock(FLock);
    index = FDataIndex;
    if (OnSimulatorUpdatePositions) sample = SampleLocked(index);
  }
  if (OnSimulatorUpdate) OnSimulatorUpdate(this, index);
  if (OnSimulatorUpdatePositions) OnSimulatorUpdatePositions(this, sample);
}

void TCNCSimulatorManager::MoveAndFire(int64_t Index) {
  {
    TLock lock(FLock);
    FDataIndex = Index;
  }
  DoSimulatorUpdate();
}

// The elapsed time, not the number of ticks, decides how far to play. A late tick catches up by
// firing the samples in between one after the other rather than jumping to the target.
void TCNCSimulatorManager::UpdateTimerTimer() {
  try {
    TLock lock(FLock);
    // A tick queued before a pause, stop or fill finds nothing to play.
    if (FState != csst_Run) return;
    const int64_t count = static_cast<int64_t>(FData.size());
    if (FDataIndex < 0 || FDataIndex >= count) {
      lock.unlock();
      ProgramStop();
      return;
    }
    // Plays the sample at an index with the lock released, or stops the program when the play has run out of samples.
    // True while the simulation still runs.
    auto playAt = [this, &lock](int64_t index, bool outOfSamples) {
      lock.unlock();
      if (outOfSamples) {
        ProgramStop();
        return false;
      }
      MoveAndFire(index);
      lock.lock();
      // While the lock was released, a callback or another thread may have paused or stopped the
      // playback, so the state is read again before going on.
      return FState == csst_Run;
    };
    if (FStepState == csss_Backward) {
      // Counts down from where the step began: start 500 with 40 ms elapsed at 4 ms and factor 1
      // gives 490, and not below 0.
      const int64_t target = std::max<int64_t>(0, FStepStartIndex - ElapsedSamplesLocked());
      while (FDataIndex > target) {
        const int64_t index = FDataIndex - 1;
        // Reaching index 0 ends the program without firing that sample; ProgramStop sets the index
        // to 0 itself.
        if (!playAt(index, index <= 0)) return;
        if (FDataIndex <= FStepStopIndex) {
          FDataIndex = FStepStopIndex;
          // Index 1 is what GetPrevLineStartIndex gives within the first line, so arriving there
          // ends the program instead of pausing it.
          const bool atStart = FDataIndex == 1;
          lock.unlock();
          atStart ? ProgramStop() : ProgramPause();
          return;
        }
      }
      return;
    }

    const bool forward = FStepState == csss_Forward;
    // After each fired sample of a forward step: true when the step has ended.
    auto stepDone = [this, &lock, forward]() -> bool {
      // When this returns true the lock has already been released, so the caller must return at
      // once without touching shared fields. A step that ends on the last sample stops the
      // program, which goes back to index 0; any other step ends in a pause.
      if (!forward || FDataIndex < FStepStopIndex) return false;
      FDataIndex = FStepStopIndex;
      const bool atEnd = FDataIndex == static_cast<int64_t>(FData.size()) - 1;
      lock.unlock();
      atEnd ? ProgramStop() : ProgramPause();
      return true;
    };
    const int64_t target = ElapsedSamplesLocked();
    if (FDataIndex >= target) return;
    // The loop below starts at the index after the current one, so sample 0 has to be fired here
    // or it would be skipped.
    if (FDataIndex == 0) {
      lock.unlock();
      DoSimulatorUpdate();
      lock.lock();
      if (FState != csst_Run) return;
      if (stepDone()) return;
    }
    while (FDataIndex <= target - 1) {
      const int64_t index = FDataIndex + 1;
      // With 10 samples, index 9 is the last one fired; the program stops once index 10 falls due.
      if (!playAt(index, index >= static_cast<int64_t>(FData.size()))) return;
      if (stepDone()) return;
    }
  } catch (const Exception& e) {
    // An exception from a callback must not escape into the Qt event loop. The lock object lives
    // inside the try block, so it is released before ProgramStop takes the lock again.
    qCWarning(lcSimulator) << "UpdateTimerTimer:" << e.what();
    ProgramStop();
  } catch (const std::exception& e) {
    qCWarning(lcSimulator) << "UpdateTimerTimer:" << e.what();
    ProgramStop();
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Playback

void TCNCSimulatorManager::ProgramStart() {
  {
    TLock lock(FLock);
    if (FState != csst_Idle) return;
    FDataIndex = 0;
    FState = csst_Run;
    FStepState = csss_None;
    // Elapsed samples count from this moment, matching index 0. The timer is started only after
    // the state is set, as a tick outside csst_Run does nothing.
    FStartTime = GetTickCount();
  }
  SetTimerEnabled(true);
}

void TCNCSimulatorManager::ProgramPause() {
  {
    TLock lock(FLock);
    if (FState != csst_Run) return;
    // A pause in the middle of a step drops the step; continuing afterwards plays on normally. The
    // index is kept.
    FStepState = csss_None;
    FState = csst_Pause;
  }
  SetTimerEnabled(false);
}

void TCNCSimulatorManager::ProgramContinue() {
  {
    TLock lock(FLock);
    if (FState != csst_Pause) return;
    // Without this the length of the pause would count as played time and the first tick would
    // rush through the samples to catch up.
    RebaseClockLocked(FDataIndex);
    FStepState = csss_None;
    FState = csst_Run;
  }
  SetTimerEnabled(true);
}

void TCNCSimulatorManager::ProgramStop() {
  {
    TLock lock(FLock);
    // Does nothing when already idle, so repeated calls are harmless. No update callback is fired
    // for the return to index 0.
    if (FState != csst_Run && FState != csst_Pause) return;
    FStepState = csss_None;
    FState = csst_Idle;
    FDataIndex = 0;
  }
  SetTimerEnabled(false);
}

void TCNCSimulatorManager::ProgramStepForward() {
  {
    TLock lock(FLock);
    if (FState != csst_Idle && FState != csst_Pause) return;
    const int64_t stop = GetNextLineStartIndex(FDataIndex);
    if (stop == -1) return;
    FStepStartIndex = FDataIndex;
    FStepStopIndex = stop;
    FStepState = csss_Forward;
    // Forward play compares the index with the total elapsed samples, so the clock has to match
    // the current index before the step runs.
    RebaseClockLocked(FDataIndex);
    FState = csst_Run;
  }
  SetTimerEnabled(true);
}

void TCNCSimulatorManager::ProgramStepBackward() {
  {
    TLock lock(FLock);
    if (FState != csst_Pause) return;
    const int64_t stop = GetPrevLineStartIndex(FDataIndex);
    if (stop == -1) return;
    FStepStartIndex = FDataIndex;
    FStepStopIndex = stop;
    FStepState = csss_Backward;
    // A backward step subtracts elapsed samples from FStepStartIndex, so its clock starts at zero
    // here instead of being rebased.
    FStartTime = GetTickCount();
    FState = csst_Run;
  }
  SetTimerEnabled(true);
}

void TCNCSimulatorManager::ProgramPlaceAndPauseToLine(int32_t Line) {
  for (int64_t i = 0;; ++i) {
    {
      TLock lock(FLock);
      // The lock is taken anew for each sample, so other threads are not held up by a long scan;
      // the size is read again each time because the store may have changed.
      if (i >= static_cast<int64_t>(FData.size())) return;
      if (SampleLine(i) != Line) continue;
      FStepState = csss_None;
      FState = csst_Pause;
      FDataIndex = i;
    }
    SetTimerEnabled(false);
    DoSimulatorUpdate();
  }
}

int64_t TCNCSimulatorManager::GetNextLineStartIndex(int64_t Index) const {
  TLock lock(FLock);
  const int64_t count = static_cast<int64_t>(FData.size());
  if (count == 0 || Index < 0 || Index >= count) return -1;
  int64_t j = Index + 1;
  while (j < count - 1 && SampleLine(j) == SampleLine(Index)) ++j;
  return j;
}

int64_t TCNCSimulatorManager::GetPrevLineStartIndex(int64_t Index) const {
  TLock lock(FLock);
  const int64_t count = static_cast<int64_t>(FData.size());
  if (count == 0 || Index < 0 || Index >= count) return -1;
  int32_t line = SampleLine(Index);
  int64_t j = Index;
  while (j > 1 && SampleLine(j) == line) --j;
  if (j <= 1) return j;
  line = SampleLine(j);
  while (j > 1) {
    if (SampleLine(j) != line) return j + 1;
    --j;
  }
  return 0;
}
