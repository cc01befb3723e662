// Connects the panel program to the motion board and disconnects it. The machine manager creates and owns the one
// instance; the remote API and the service data module call Connect and Disconnect.
//
// Connect without the user interface runs the connect sequence (vxConnectSequence.h) on a worker thread and waits
// for it, serving the synchronised calls of that worker meanwhile, so that a question to the operator never
// deadlocks a caller on the main thread. With the user interface the service data module shows the connect dialog.
#pragma once

#include <atomic>
#include <memory>

#include "vxBoardConnectionHost.h"
#include "vxConnectionManagerTypes.h"
#include "vxSysUtils.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyronTypes.h"

class TConnectionManager {
 public:
  explicit TConnectionManager(IBoardConnectionHost& Host);
  // Stops a running worker and waits for it.
  ~TConnectionManager();
  TConnectionManager(const TConnectionManager&) = delete;
  TConnectionManager& operator=(const TConnectionManager&) = delete;

  // Runs one connect sequence and blocks until it has ended. True when the board is connected afterwards (jbstDone
  // or jbstNeedUpdate); false when the sequence ended in jbstError or jbstAbort (its text is written to the CNC log)
  // or something failed around it.
  bool Connect(bool AUseUI, bool AUseFastMode, bool ASkipFirmwareCheck, bool AOverwriteCNCSettings);
  // Closes the board link under the board lock; false when that raised.
  bool Disconnect();

  TJobState JobState() const;
  TApplicationInfo ApplicationInfo() const;
  bool SettingsAreChanged() const;
  TUserAnswer UserAnswer() const;
  TConnectionPhase Phase() const { return FPhase; }
  bool UseFastMode() const { return FUseFastMode; }
  bool OverwriteCNCSettings() const { return FOverwriteCNCSettings; }

 private:
  void ConnectSequence(TThreadWrapper* Thread);

  IBoardConnectionHost& FHost;
  mutable TSmartCriticalSection FLock;  // guards the outcome fields
  TApplicationInfo FApplicationInfo;
  TJobState FJobState = jbstDone;
  bool FOverwriteCNCSettings = false;
  TConnectionPhase FPhase = cncp_Information;
  bool FSettingsAreChanged = false;
  bool FSkipFirmwareCheck = false;
  std::unique_ptr<TThreadWrapper> FThread;
  bool FUseFastMode = false;
  TUserAnswer FUserAnswer = usanAbort;
  bool FUseUI = false;
  std::atomic<bool> FConnecting{false};
};
