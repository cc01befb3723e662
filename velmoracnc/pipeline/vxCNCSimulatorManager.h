// The simulation of the current program: one sample per interpolation step, filled by the offline interpolation on
// the compile-runtime thread, and played back in real time (or faster or slower) on a main-thread timer.
//
// Threads: the fill (AddBegin, Clear, Add, AddEnd) runs on the compile-runtime thread; commands, the timer and the
// update events run on the main thread; the board interface monitor and the remote API read the current sample from
// other threads. One lock guards the samples and the playback position, so a reader always copies whole records; no
// event is raised while the lock is held. A stop asked for off the main thread (Clear at the start of a fill) hands
// the timer's stop to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vxCNCSimulatorTypes.h"
#include "vxVelmoraCNC.h"

class QTimer;

class TCNCSimulatorManager {
 public:
  // Milliseconds between two samples after construction.
  static constexpr uint32_t DefaultSampleTime = 4;
  // The playback timer ticks every this many sample times.
  static constexpr uint32_t TimerSamples = 10;

  TCNCSimulatorManager();
  ~TCNCSimulatorManager();
  TCNCSimulatorManager(const TCNCSimulatorManager&) = delete;
  TCNCSimulatorManager& operator=(const TCNCSimulatorManager&) = delete;

  // ---- Fill ----
  void AddBegin();
  // Appends one sample; false when the simulation is disabled or the store cannot grow.
  bool Add(int32_t Line, int32_t ToolId, int32_t ToolOffsetX, int32_t ToolOffsetY, int32_t ToolOffsetZ,
           int32_t OriginId, const TCNCAxesData& JointsPosition, const TCNCAxesData& JointsOffset,
           const TCNCAxesData& JointsVelocity, const TCNCAxesData& JointsAcceleration,
           const TCNCCartesianData& TCPPosition, double TCPVelocity, double ProgrammedFeed);
  void AddEnd();
  // Stops the playback and drops every sample; keeps DisabledByOption and the speed setting.
  void Clear();

  // ---- Reads ----
  bool HasLineSimlationInfo(int32_t Line) const;
  // The sample at Index; an all-zero record outside the store.
  TCNCSimulatorAxesInfo GetAxesInfoFromIndex(int64_t Index) const;
  TCNCSimulatorAxesInfo AxesInfo() const;
  TCNCSimulatorAxesInfo PlotData(int64_t Index) const { return GetAxesInfoFromIndex(Index); }
  // Copies up to Count samples from First into Out under one lock (the oscilloscope reads the store in runs);
  // answers how many were copied, 0 outside the store.
  int64_t ReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) const;
  int64_t PlotDataCount() const;
  bool HasData() const { return PlotDataCount() != 0; }
  int64_t DataIndex() const;
  TCNCSimulatorDataStatus DataStatus() const;
  bool DisabledByOption() const;
  void SetDisabledByOption(bool Value);
  bool DisabledByCompilator() const;
  void SetDisabledByCompilator(bool Value);
  bool CanProgramStart() const;
  bool CanProgramPause() const;
  bool CanProgramContinue() const;
  bool CanProgramStop() const;
  bool CanProgramStepForward() const;
  bool CanProgramStepBackward() const;
  TCNCSimulatorState State() const;
  TCNCSimulatorStepState StepState() const;
  int64_t Size() const;  // bytes of the stored samples

  uint32_t CurrentTime() const;
  // In idle or pause: moves the playback to the sample at that time and fires the update events.
  void SetCurrentTime(uint32_t Value);
  uint32_t InterpSampleTime() const;
  // 0 and an unchanged value are ignored; the timer ticks every 10 sample times.
  void SetInterpSampleTime(uint32_t Value);
  int32_t SpeedTrack() const;
  // -100..100 (others ignored): 0 real time, 100 eleven times faster, -100 eleven times slower.
  void SetSpeedTrack(int32_t Value);
  double SpeedFactor() const;

  // ---- Playback (main thread) ----
  void ProgramStart();
  void ProgramPause();
  void ProgramContinue();
  void ProgramStop();
  void ProgramStepForward();
  void ProgramStepBackward();
  void ProgramPlaceAndPauseToLine(int32_t Line);

  // The timer's handler: advances the playback to the elapsed time.
  void UpdateTimerTimer();
  bool UpdateTimerEnabled() const;
  int UpdateTimerInterval() const;

  // First sample of the line after the one of sample Index (or the last sample); -1 out of range.
  int64_t GetNextLineStartIndex(int64_t Index) const;
  // First sample of the line before the one of sample Index (0 when it reaches sample 1); -1 out of range.
  int64_t GetPrevLineStartIndex(int64_t Index) const;

  TCNCSimulatorAddBeginEvent OnSimulatorAddBegin;
  TCNCSimulatorAddEndEvent OnSimulatorAddEnd;
  TCNCSimulatorUpdateEvent OnSimulatorUpdate;
  TCNCSimulatorUpdatePositionsEvent OnSimulatorUpdatePositions;

 private:
  using TLock = std::unique_lock<std::recursive_mutex>;

  // Samples in fixed-size chunks: appending never moves the samples stored before (no copy of a growing buffer of
  // millions of samples), and an index reaches its sample in constant time.
  class TSampleStore {
   public:
    static constexpr size_t ChunkSamples = 65536;
    bool empty() const { return FSize == 0; }
    size_t size() const { return FSize; }
    const TCNCSimulatorAxesInfo& operator[](size_t i) const { return FChunks[i / ChunkSamples][i % ChunkSamples]; }
    // Raises std::bad_alloc when no chunk can be had; nothing is added then.
    void push_back(const TCNCSimulatorAxesInfo& Sample);
    void clear();

   private:
    std::vector<std::unique_ptr<TCNCSimulatorAxesInfo[]>> FChunks;
    size_t FSize = 0;
  };

  TCNCSimulatorDataStatus DataStatusLocked() const;
  TCNCSimulatorAxesInfo SampleLocked(int64_t Index) const;
  int32_t SampleLine(int64_t Index) const { return FData[static_cast<size_t>(Index)].Line; }
  void RebaseClockLocked(int64_t Index);
  uint32_t ElapsedLocked() const;
  int64_t ElapsedSamplesLocked() const;
  void SetTimerEnabled(bool Enabled);
  // Fires the update events for the current sample (no lock held).
  void DoSimulatorUpdate();
  // Sets the playback index under the lock, then fires the update events.
  void MoveAndFire(int64_t Index);

  mutable std::recursive_mutex FLock;
  TSampleStore FData;
  int64_t FDataIndex = 0;
  bool FDisabledByCompilator = false;
  bool FDisabledByOption = false;
  TBitField FHasLineSimulationInfo;
  int32_t FHasLineSimulationInfoCache = -1;
  uint32_t FInterpSampleTime = DefaultSampleTime;
  double FSpeedFactor = 1.0;
  int32_t FSpeedTrack = 0;
  uint32_t FStartTime = 0;
  TCNCSimulatorState FState = csst_Idle;
  TCNCSimulatorStepState FStepState = csss_None;
  int64_t FStepStartIndex = 0;
  int64_t FStepStopIndex = 0;
  double FTCPVelocity = 0;
  uint32_t FAccelerationSampleTime = DefaultSampleTime;
  std::unique_ptr<QTimer> FUpdateTimer;
};
