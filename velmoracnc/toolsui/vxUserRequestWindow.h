// What the operator windows of a running program's requests share: the window type, the numeric input fields, the
// Stop and Continue buttons, the keys, the machine's continue request (which the window takes over while it is open
// and gives back when it closes, so nested windows unwind in order) and the 100 ms watchdog that closes the window as
// Stop when the machine leaves the running states or the link drops. Main thread only.
#pragma once

#include "vxCNCTypes.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <vector>

class QLineEdit;
class QToolButton;
class IMachineJobLink;
class IMachineStateLink;

class TUserRequestWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TUserRequestWindow(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent = nullptr);
  ~TUserRequestWindow() override;

  int32_t WindowType() const { return FWindowType; }
  void SetWindowType(int32_t Value) { FWindowType = Value; }
  // Appends a numeric field (ignored once the window is visible).
  void AddEditField(double Value);
  const std::vector<double>& Values() const { return FEditValues; }
  const std::vector<QLineEdit*>& EditFields() const { return FEditFields; }
  QToolButton* StopButton() const { return FStopButton; }
  QToolButton* ContinueButton() const { return FContinueButton; }

  // A field's text as a number: "." as decimal separator, blanks around allowed; false otherwise.
  static bool ParseValue(const QString& Text, double& Value);
  // A value as a field shows it (general format, 15 significant digits, ".").
  static QString ValueText(double Value);

  // The machine's continue request (the CNC manager's handler while the window is open).
  void CNCJobContinueIsRequest(void* Sender, bool& Handled);
  // The watchdog's tick.
  void UpdateTimerTimer();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  // Reads every field in order; at the first invalid one shows the box, falls back and focuses it (false).
  bool ValidateFields();
  void ContinueClick();
  bool HasFields() const { return FWindowType == 3 || FWindowType == 100; }

  IMachineStateLink& FMachineState;
  IMachineJobLink& FMachineJob;

 private:
  bool ReadField(size_t Index, bool ShowError);

  int32_t FWindowType = 0;
  std::vector<QLineEdit*> FEditFields;
  std::vector<double> FEditValues;
  bool FInValidate = false;
  TCNCJobContinueIsRequestEvent FOnJobContinueIsRequest;
  int64_t FBringToFrontTime = 0;
  QToolButton *FStopButton = nullptr, *FContinueButton = nullptr;
  QTimer FUpdateTimer;
};
