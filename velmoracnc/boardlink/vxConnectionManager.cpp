/*
 * Starts connects and disconnects and keeps the outcome of the last connect for other threads to
 * read. Without the user interface, Connect runs ConnectSequence on a worker and waits; with it,
 * the host's dialog does the work and hands back just a job state. The outcome fields are written
 * and read under FLock, while FConnecting keeps a second connect out.
 */
#include "vxConnectionManager.h"

#include "vxBoardLinkLog.h"
#include "vxConnectSequence.h"
#include "vxExceptionUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

TConnectionManager::TConnectionManager(IBoardConnectionHost& Host) : FHost(Host) { FApplicationInfo.Init(); }

// The worker uses this object through a captured pointer, so it must have ended before the members
// go.
TConnectionManager::~TConnectionManager() {
  if (FThread) {
    FThread->TerminateAndWait();
    FThread.reset();
  }
  FApplicationInfo.Init();
}

TJobState TConnectionManager::JobState() const { return LockedValue(FLock, FJobState); }

TApplicationInfo TConnectionManager::ApplicationInfo() const { return LockedValue(FLock, FApplicationInfo); }

bool TConnectionManager::SettingsAreChanged() const { return LockedValue(FLock, FSettingsAreChanged); }

TUserAnswer TConnectionManager::UserAnswer() const { return LockedValue(FLock, FUserAnswer); }

void TConnectionManager::ConnectSequence(TThreadWrapper* /*Thread*/) {
  {
    TCriticalSectionLocker lock(FLock);
    FApplicationInfo.Init();
    // Every sequence starts from Abort: an earlier choice never answers a later question.
    FUserAnswer = usanAbort;
  }
  TConnectSequence sequence(FHost);
  sequence.OverwriteCNCSettings = FOverwriteCNCSettings;
  sequence.ShowSettingsChangedInfo = FUseUI;
  // Runs without FLock, so the getters do not block while the board is being connected.
  const TConnectSequenceResult result = sequence.Run();
  {
    // The four outcome fields change under one lock, but a reader calling two getters takes the
    // lock twice and may see two different sequences.
    TCriticalSectionLocker lock(FLock);
    FApplicationInfo = result.ApplicationInfo;
    FJobState = result.JobState;
    FSettingsAreChanged = result.SettingsAreChanged;
    FUserAnswer = result.UserAnswer;
  }
  if ((result.JobState == jbstError || result.JobState == jbstAbort) && !result.FailureText.isEmpty()) {
    try {
      FHost.AddToCNCLog(result.FailureText, result.JobState == jbstError ? etError : etInfo);
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    }
  }
}

bool TConnectionManager::Connect(bool AUseUI, bool AUseFastMode, bool ASkipFirmwareCheck, bool AOverwriteCNCSettings) {
  // One sequence at a time: a call made while this one waits (from a call it serves) is refused.
  if (FConnecting.exchange(true)) return false;
  // Clears the flag on every way out, including a raise. It is built after the refusal above, so a
  // refused call does not clear the flag of the running one.
  struct TReset {
    std::atomic<bool>& Flag;
    ~TReset() { Flag.store(false); }
  } reset{FConnecting};
  // Stored before the worker starts, because ConnectSequence reads these options from the members.
  FUseUI = AUseUI;
  FUseFastMode = AUseFastMode;
  FSkipFirmwareCheck = ASkipFirmwareCheck;
  FOverwriteCNCSettings = AOverwriteCNCSettings;
  try {
    TJobState outcome;
    if (AUseUI) {
      outcome = FHost.ServiceConnect(AUseFastMode);
      TCriticalSectionLocker lock(FLock);
      FJobState = outcome;
    } else {
      FThread = std::make_unique<TThreadWrapper>(true);
      FThread->MainEntryPoint = [this](TThreadWrapper* Thread) { ConnectSequence(Thread); };
      FThread->Start();
      // Serves the worker's synchronised calls (questions, message boxes) while it runs.
      FThread->WaitFor();
      FThread.reset();
      FHost.UpdateSymbols();
      // The worker left its result in FJobState, and WaitFor has returned, so this is the finished
      // outcome.
      outcome = JobState();
    }
    return outcome == jbstDone || outcome == jbstNeedUpdate;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    FThread.reset();
    return false;
  }
}

bool TConnectionManager::Disconnect() {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
    TTargetKyronAccess* access = FHost.TargetKyronAccess();
    if (access == nullptr) return false;
    TTargetKyronLock lock(*access);
    lock.Target().Disconnect();
    return true;
  });
}
