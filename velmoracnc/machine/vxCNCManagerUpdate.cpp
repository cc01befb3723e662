// The CNC manager following the board: the 50 ms update timer (board requests on their off-to-on edges, the job's
// execution time, the board clock, state changes, alarms, available features, the job's stop reason for the work
// orders), and the board thread's report after each refresh step (keep-alive, accessory data, process image, program
// transfer).
#include "vxCNCManager.h"

#include "vxAPIDateTime.h"
#include "vxAlarmsWarningsManager.h"
#include "vxCNCManagerPrivate.h"
#include "vxExceptionUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// A step of the update timer that catches its own exceptions, so that the later steps still run.
template <typename TStep>
void RunUpdateStep(const char* Step, TStep&& Body) {
  try {
    Body();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO, Step);
  }
}

// One board request flag: true on its off-to-on edge only. Without valid data the memory forgets the flag; a flag
// first seen on (set when the data became valid) is taken only after the board has cleared it once.
bool BoardRequestEdge(TFlagState& Memory, bool Valid, bool Flag) {
  if (!Valid) {
    Memory = flgsUndefined;
    return false;
  }
  if (!Flag) {
    Memory = flgsOFF;
    return false;
  }
  if (Memory != flgsOFF) return false;
  Memory = flgsON;
  return true;
}

bool IsRunningState(TStateMachine State) { return State == smRun || State == smPause || State == smRetract; }

// The board clock is set this long after the connection's clock state became idle, held for kClockSetHoldMs, and set
// again every kClockSetPeriodMs.
constexpr int64_t kClockSetHoldMs = 500;
constexpr int64_t kClockSetPeriodMs = 1800000;
// A running board that waits this long for program blocks while no compile is on its way to send any has lost its
// program (it stood mid-path for ever): the job is stopped with an error. Far above any pause between two blocks of a
// job that is still fed.
constexpr int64_t kBlockStarvationMs = 30000;
// Macro inputs 1..8 start "macro_01.ngc" .. "macro_08.ngc".
constexpr int32_t kMacroInputs = 8;

}  // namespace

void TCNCManager::UpdateTimerTimer() {
  const TStateMachine state = BoardState();
  UpdateBoardRequests(state);
  UpdateExecutionTime(state);
  RunUpdateStep("board clock", [this]() { UpdateBoardClock(); });
  RunUpdateStep("block starvation", [this, state]() { UpdateBlockStarvation(state); });
  try {
    if (state != FStateMachineMemory) {
      LogItem(clgi_ChangeStateMachine, {static_cast<int>(FStateMachineMemory), static_cast<int>(state)});
      FStateMachineMemory = state;
    }
    if (FAlarmsWarningsManager) FAlarmsWarningsManager->Update();
    RunUpdateStep("available features", [this]() { GetAndUpdateAvailableFeatures(); });
    UpdateStopReason();
    FUpdateTimerEvents->Notify([](const TNotifyEvent& Handler) { Handler(nullptr); });
  } catch (...) {
    // This tick ends here; the next one runs every step again.
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
}

void TCNCManager::UpdateBoardRequests(TStateMachine /*State*/) {
  TKyronDataMonitor* m = FKyronDataMonitor.get();
  const bool connected = m != nullptr && ConnectionState() == cncs_Connected;
  const bool validA = connected && IsValidValueState(m->ValueStateBlockA());
  const bool validB = connected && IsValidValueState(m->ValueStateBlockB());

  // The tool change is only followed; the program's tool-change procedure serves it.
  RunUpdateStep("tool-change request", [&]() {
    if (!validA)
      FChangeToolIsRequestState = flgsUndefined;
    else
      FChangeToolIsRequestState = m->ChangeToolIsRequest() ? flgsON : flgsOFF;
  });
  RunUpdateStep("continue request", [&]() {
    if (!BoardRequestEdge(FJobContinueIsRequestState, validA, validA && m->JobContinueIsRequest())) return;
    const TStateMachine now = BoardState();
    if (now != smIdle && now != smPause) return;
    bool handled = false;
    if (OnJobContinueIsRequest) OnJobContinueIsRequest(this, handled);
    if (!handled) JobContinue();
  });
  RunUpdateStep("job-start request", [&]() {
    if (BoardRequestEdge(FJobStartIsRequestState, validA, validA && m->JobStartIsRequest()) && BoardState() == smIdle)
      JobStart();
  });
  RunUpdateStep("resume request", [&]() {
    if (BoardRequestEdge(FResumeIsRequestState, validB, validB && m->ResumeIsRequest()) && BoardState() == smIdle)
      JobResume();
  });
  RunUpdateStep("macro input", [&]() {
    if (!validA) {
      FMacroInputIsRequestState = -1;
      return;
    }
    const int8_t value = m->MacroInputIsRequest();
    if (value == 0) {
      FMacroInputIsRequestState = 0;
      return;
    }
    // A value present when the data became valid is no request.
    if (FMacroInputIsRequestState == -1) FMacroInputIsRequestState = value;
    if (value == FMacroInputIsRequestState) return;
    FMacroInputIsRequestState = value;
    if (BoardState() == smIdle && m->StartAllowed() && value >= 1 && value <= kMacroInputs)
      ExecuteMacro(QStringLiteral("macro_%1.ngc").arg(value, 2, 10, QLatin1Char('0')));
  });
}

void TCNCManager::UpdateExecutionTime(TStateMachine State) {
  try {
    if (State == smDisconnected || State == smSimulator) {
      ResetExecutionTime();
      return;
    }
    const uint32_t now = GetTickCount();
    if (IsRunningState(State)) {
      if (!IsRunningState(FExecutionTimeStateMachine)) FExecutionTimeBPoint = now;  // a job began
      FExecutionTimeEPoint = now;
    } else if (IsRunningState(FExecutionTimeStateMachine)) {
      FExecutionTimeEPoint = now;  // the job ended
    }
    FExecutionTimeStateMachine = State;
    // Unsigned 32-bit arithmetic: a job that ran across the tick counter's wrap keeps its right length.
    FExecutionTime = FExecutionTimeBPoint == 0 && FExecutionTimeEPoint == 0
                         ? 0
                         : static_cast<uint32_t>(FExecutionTimeEPoint - FExecutionTimeBPoint);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    ResetExecutionTime();
  }
}

void TCNCManager::UpdateBlockStarvation(TStateMachine State) {
  const auto feeding = [this]() {
    if (!FProjectManager) return false;
    switch (FProjectManager->CompileRuntimeState()) {
      case crtsFirstStep:
      case crtsFirstStepRunning:
      case crtsWaitingForData:
      case crtsWaitingForDataRunning: return true;
      default: return false;
    }
  };
  const bool starving =
      State == smRun && FKyronDataMonitor && FKyronDataMonitor->IsWaitingForATransferBlock() && !feeding();
  if (!starving) {
    FBlockStarvedSince.reset();
    return;
  }
  const int64_t now = Clock().NowMs();
  if (!FBlockStarvedSince) FBlockStarvedSince = now;
  if (now - *FBlockStarvedSince < kBlockStarvationMs) return;
  FBlockStarvedSince.reset();
  if (FCNCLogManager)
    FCNCLogManager->AddError(QStringLiteral("Job stopped: the board waited %1 s for program blocks that nothing sends")
                                 .arg(kBlockStarvationMs / 1000));
  JobStop();
}

void TCNCManager::UpdateBoardClock() {
  if (ConnectionState() != cncs_Connected || !FKyronDataMonitor) {
    FCNCRTCUpdateTime = 0;
    FCNCRTCState = rtcs_Undefined;
    return;
  }
  // Deadlines on the 64-bit monotonic clock: they never wrap.
  const int64_t now = Clock().NowMs();
  TKyronDataMonitor& m = *FKyronDataMonitor;
  switch (FCNCRTCState) {
    case rtcs_Undefined:
      FCNCRTCUpdateTime = 0;
      FCNCRTCState = rtcs_Idle;
      break;
    case rtcs_Idle:
      if (now > FCNCRTCUpdateTime) {
        // Time and command go to the board in one process-image write.
        m.MonitorILock();
        m.SetTimeMKTime(static_cast<int32_t>(static_cast<uint32_t>(TAPIDateTime::GetNowAsMKTimeUTC())));
        m.SetTimeCommand(true);
        m.MonitorIUnLock();
        FCNCRTCUpdateTime = now + kClockSetHoldMs;
        FCNCRTCState = rtcs_SetActive;
      }
      break;
    case rtcs_SetActive:
      if (now > FCNCRTCUpdateTime) {
        m.SetTimeCommand(false);
        FCNCRTCUpdateTime = now + kClockSetPeriodMs;
        FCNCRTCState = rtcs_Idle;
      }
      break;
  }
}

void TCNCManager::UpdateStopReason() {
  if (!FProgramStopReasonCriticalSection) return;
  TCNCProgramStopReason reason;
  {
    TCriticalSectionLocker lock(*FProgramStopReasonCriticalSection);
    reason = FProgramStopReason;
    FProgramStopReason = cnsr_None;
  }
  if ((reason == cnsr_Aborted || reason == cnsr_Finished) && FWorkOrderManager &&
      !FWorkOrderManager->ActiveOrderCode().isEmpty()) {
    const int32_t index = FWorkOrderManager->ActiveOrderFileDataIndex();
    if (index >= 0 && index <= 7) FWorkOrderManager->DoWorkOrderProgramExecutionStopReason(reason);
  }
}

void TCNCManager::ProgramStopReasonSet(TCNCProgramStopReason Reason) {
  if (!FProgramStopReasonCriticalSection) return;
  TCriticalSectionLocker lock(*FProgramStopReasonCriticalSection);
  FProgramStopReason = Reason;
}

bool TCNCManager::ResetExecutionTime() {
  FExecutionTime = 0;
  FExecutionTimeBPoint = 0;
  FExecutionTimeEPoint = 0;
  FExecutionTimeStateMachine = smInit;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// The board thread's report after each refresh step.

void TCNCManager::RefreshDataDoneEvent(void* /*Sender*/, TConnectionState /*State*/, bool Completed) {
  TKyronDataMonitor* monitor = FKyronDataMonitor.get();
  if (monitor == nullptr) return;
  if (ConnectionState() != cncs_Connected) {
    monitor->ResetProcessMemoryState();
    return;
  }
  if (!Completed) return;
  const int64_t now = Clock().NowMs();
  if (FKeepAliveTimer < now) {
    FKeepAliveTimer = now + kKeepAlivePeriodMs;
    monitor->SetKeepAlive(monitor->KeepAlive() + 1);
  }
  bool accessory = false;
  if (FPendixManager && !CmdLine().DisableHidManagement && FPendixManager->ConnectedWithData() &&
      ControllerSettingsValueByName(QStringLiteral("EnableHB714")) == 1) {
    try {
      TPendixInputData data;
      {
        TCriticalSectionLocker lock(*FPendixDataCriticalSection);
        data = FPendixData;
      }
      monitor->SetHB714Data(PendixDataForBoard(data));
      accessory = true;
    } catch (...) {
      LogCaughtException(lcCNCManager, Q_FUNC_INFO, "accessory");
      accessory = false;
    }
  }
  monitor->SetHB714ConnectedAndValidData(accessory);
  monitor->EvaluateProcessMemory(FTargetKyronAccess.get());
  try {
    if (FProjectManager) FProjectManager->TransferToTarget();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO, "transfer");
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The accessory's report as the board takes it.

TPendixInputData PendixDataForBoard(const TPendixInputData& Data) {
  TPendixInputData d = Data;
  // 1057 / 33 spreads -512..511 exactly over 0..32767.
  constexpr double kAnalogScale = 1057.0 / 33.0;
  for (int16_t* a : {&d.A1, &d.A2, &d.A3, &d.A4, &d.A5, &d.A6, &d.A7, &d.A8}) {
    const double scaled = std::nearbyint((*a + 512) * kAnalogScale);
    *a = static_cast<int16_t>(std::clamp(scaled, 0.0, 32767.0));
  }
  for (uint16_t* e : {&d.ENC1, &d.ENC2, &d.ENC3, &d.ENC4}) *e = static_cast<uint16_t>(static_cast<int16_t>(*e) / 4);
  return d;
}
