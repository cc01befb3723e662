// The connect sequence shared by the connection manager (headless) and the connect dialog: opens the link to the
// board, checks mode, board type, application name and interface level, loads the symbol table and brings the board
// settings of panel and board into line. It runs on a worker thread and holds the board lock for its whole length.
#pragma once

#include <functional>

#include <QString>

#include "vxBoardConnectionHost.h"
#include "vxConnectionManagerTypes.h"
#include "vxTargetKyronTypes.h"

class TTargetKyron;

struct TConnectSequenceResult {
  TJobState JobState = jbstError;
  TApplicationInfo ApplicationInfo;  // copied only when the sequence ends in jbstDone
  bool SettingsAreChanged = false;
  TUserAnswer UserAnswer = usanAbort;
  // The translated text of a failed check, or of the operator's abort; empty for a failure without a text.
  QString FailureText;
};

class TConnectSequence {
 public:
  explicit TConnectSequence(IBoardConnectionHost& Host) : FHost(Host) {}

  // Send the panel's settings without asking when they differ (the connection manager's flag).
  bool OverwriteCNCSettings = false;
  // Show the information box when the board altered settings that were sent to it.
  bool ShowSettingsChangedInfo = false;
  // Report the progress texts of the dialog through the board object's phase-log handler.
  bool ReportProgress = false;
  // Called right after the board lock was taken, and right before it is left (also after a failure).
  std::function<void(TTargetKyron& Target)> OnLocked;
  std::function<void(TTargetKyron& Target)> OnUnlocking;

  // Runs the whole sequence on the calling thread. Raises nothing.
  TConnectSequenceResult Run();

 private:
  void Steps(TTargetKyron& Target, TConnectSequenceResult& Result);
  void Progress(TTargetKyron& Target, TConnectionPhase Phase, const QString& Text);
  TUserAnswer AskSettingsChoice();
  void ShowSettingsChanged();
  void Finish(TTargetKyron& Target, TConnectSequenceResult& Result, const QString& Text);
  // Ends the sequence after a step raised: no application info, board disconnected, the reason (if any) as the last
  // progress line.
  void Fail(TTargetKyron& Target, TConnectSequenceResult& Result, const QString& Text) noexcept;

  IBoardConnectionHost& FHost;
};

// Parses the board address for a connection: the "/cip" command-line value when it parses, else Fallback. False when
// neither parses. Port is 0 when the address names none.
bool ParseBoardAddress(const QString& Fallback, QString& Host, int32_t& Port);
