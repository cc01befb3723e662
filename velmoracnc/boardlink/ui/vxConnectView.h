// The modal window shown while the panel connects to the board: a borderless box with a turning animation and a
// one-line status text. It runs the connect sequence on a worker thread of its own and reports every step; at the end
// it closes by itself on success, or waits for OK (and offers the firmware update when a newer release lies in the
// firmware folder). The sequence cannot be cancelled while it runs.
#pragma once

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <memory>

#include "vxBoardConnectionHost.h"
#include "vxConnectionManagerTypes.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyronTypes.h"

class QLabel;
class QPushButton;
class QTimer;
class TTargetKyron;

class TConnectView : public QDialog {
  Q_OBJECT
 public:
  explicit TConnectView(IBoardConnectionHost& Host, QWidget* Parent = nullptr);
  // Waits for the worker.
  ~TConnectView() override;

  // No minimum display times.
  bool FastMode() const { return FFastMode; }
  void SetFastMode(bool Value) { FFastMode = Value; }
  // The operator pressed "Update the Firmware ...".
  bool NeedUpdateFirmware() const { return FNeedUpdateFirmware; }
  // The sequence replaced the panel's board settings by different ones from the board.
  bool SettingsAreChanged() const { return FSettingsAreChanged; }
  TJobState JobState() const { return FJobState.load(); }
  TApplicationInfo ApplicationInfo() const { return FApplicationInfo; }
  TUserAnswer UserAnswer() const { return FUserAnswer; }
  int AnimationStep() const { return FAnimationStep; }
  // The status line's text as the sequence set it.
  QString StatusText() const { return FStatusHtml; }
  QPushButton* OKButton() const { return FOK; }
  QPushButton* UpdateFirmwareButton() const { return FUpdateFirmware; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  class TAnimationBox;

  void PhaseTimerTimer();
  void ButtonClick(QPushButton* Sender);
  void EndWithPicture(int Index);
  void SetStatus(const QString& Html);
  void UpdateStatusLabel();
  void ConnectSequence(TThreadWrapper* Thread);
  // The board object's handlers while the sequence runs (called on the worker).
  void PhaseLog(void* Sender, TConnectionPhase Phase, const QString& Text);
  void CheckSymbols(void* Sender, bool& Valid);
  // The machine manager's connection-state notification (main thread).
  void ConnectionStateChange(void* Sender, TConnectionState State);
  // Removes the state handler when it is registered.
  void Unsubscribe();

  IBoardConnectionHost& FHost;
  bool FFastMode = false;
  int FAnimationStep = 0;
  TApplicationInfo FApplicationInfo;
  std::atomic<TJobState> FJobState{jbstRun};
  bool FNeedUpdateFirmware = false;
  TCheckSymbolsEvent FOnCheckSymbols;
  TConnectionPhaseLogEvent FOnConnectionPhaseLog;
  bool FSettingsAreChanged = false;
  TConnectionPhase FSynchronizedPhase = cncp_Information;
  void* FSynchronizedSender = nullptr;
  QString FSynchronizedText;
  bool FSynchronizedValid = false;
  std::unique_ptr<TThreadWrapper> FThread;
  int64_t FTime = 0;
  TUserAnswer FUserAnswer = usanAbort;
  bool FStarted = false;
  bool FSubscribed = false;
  QString FStatusHtml;
  bool FBlinkVisible = true;

  QLabel* FTitleLabel;
  TAnimationBox* FAnimationBox;
  QLabel* FStatusLabel;
  QPushButton* FOK;
  QPushButton* FUpdateFirmware;
  QTimer* FPhaseTimer;
  QTimer* FBlinkTimer;
};
