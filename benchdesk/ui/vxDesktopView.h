// The window of the desktop client: positions, velocities, offsets and machine information of a velmoracnc reached
// over its remote API, and pages of buttons that send its commands. One thread: the 1 ms refresh timer, the handlers
// and every request of the engine run on the main thread, each request bounded by the engine's reply wait.
//
// Widgets and actions carry object names (MCSXValue, CNCStartAction, APIServerPortEdit ...), by which tests and
// style sheets find them.
#pragma once

#include "vxAPIInfoContext.h"
#include "vxAPITCPEngineClient.h"
#include "vxRefreshTexts.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class THtmlLabel;

// Elapsed time since the user last moved a slider; not running until the first accepted move. Times are read from
// the window's clock.
class TStopwatch {
 public:
  void Restart(qint64 NowMs) { FStartMs = NowMs; }
  bool Running() const { return FStartMs.has_value(); }
  qint64 ElapsedMs(qint64 NowMs) const { return FStartMs ? NowMs - *FStartMs : 0; }

 private:
  std::optional<qint64> FStartMs;
};

class TDesktopView : public QMainWindow {
  Q_OBJECT
 public:
  // A slider the user moved keeps its position against the server's value for this long.
  static constexpr qint64 OverrideHoldMs = 500;
  // A jog stop the server did not accept is sent again after this long, until it is accepted or the link is gone.
  static constexpr int JogStopRetryMs = 100;
  static constexpr int ClientWidth = 688;
  static constexpr int ClientHeight = 763;

  explicit TDesktopView(QWidget* Parent = nullptr);
  ~TDesktopView() override;

  // One refresh: the four queries, the labels, the shown page and the enabling (runs on every timer tick).
  void UpdateTimerTimer();
  // Enables the actions and sets the connect caption by the connection state and the enabled commands.
  void ActionMainUpdate();

  TAPIServerConnectionState ConnectionState() const { return FAPIServerConnectionState; }
  TAPITCPEngineClient& Engine() { return FAPIEngineClient; }
  const TAPIInfoContext& InfoContext() const { return FAPIInfoContext; }
  THtmlLabel* ToolInfoLabel() const { return FToolInfoLabel; }
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // Monotonic milliseconds of the slider holds; tests move it by hand.
  using TClock = std::function<qint64()>;
  void SetClock(TClock Clock) { FClock = std::move(Clock); }
  // True while a jog runs or its stop has not been accepted yet.
  bool JogStopPending() const { return FJogRunning || FJogStopRetry.isActive(); }

 protected:
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;

 private:
  // Once the window manager has framed the window (and when the frame or the screen's available area changes): the
  // window, frame and title bar included, is centred on the available area, its inside made lower (or narrower) than
  // laid out where the laid-out size would not fit, so that the status bar stays on the screen.
  void FitToScreen();
  struct TActionRow;
  struct TAxisGroup;
  struct TEditRule;

  // Form building (vxDesktopViewLayout.cpp).
  void BuildForm();
  QWidget* BuildAxisGroups();
  QWidget* BuildMachineInfo();
  void BuildPages();
  QWidget* BuildBottomBar();
  QPushButton* ActionButton(const char* ActionName, QWidget* Parent);

  // Handlers (vxDesktopView.cpp).
  void CreateActions();
  void ActionMainExecute(const TActionRow& Row);
  void ServerConnectDisconnect();
  void CNCJogCommandMouseDown(QPushButton* Button);
  void CNCJogCommandMouseUp(QPushButton* Button);
  void StopJog();
  void RetryJogStop();
  void EditExit(QLineEdit* Edit);
  void OverrideChange(int Which, int Position);
  void TabControlChange();
  void CheckBoxChange(bool Checked);
  void UpdateEdits();

  // Refresh steps (vxDesktopViewRefresh.cpp).
  void RefreshAxisGroups(const TRefreshFormats& Formats);
  void RefreshMachineInfo(const TRefreshFormats& Formats);
  void RefreshShownPage(const TRefreshFormats& Formats);
  void RefreshOverrides();
  void RefreshStatusBar();
  void RefreshAxesMask();
  void RefreshEnabling();
  void DrawTextPage(QLabel* Image, QImage& Bitmap, const QString& Text);

  TAPITCPEngineClient FAPIEngineClient;
  TAPIInfoContext FAPIInfoContext;
  TAPIServerConnectionState FAPIServerConnectionState = apcs_Disconnected;
  QString FAPIServerHost = QStringLiteral("127.0.0.1");
  quint16 FAPIServerPort = 8000;
  uint32_t FAxesMaskEnablingsInUse = 0x7FFFFFFF;  // no real mask: the first refresh always applies one
  int32_t FCNCResumeAfterStopFromLine = 1;
  int32_t FCNCStartFromLine = 1;
  QImage FDIOImageBitmap;
  bool FInUpdate = false;
  QImage FMachiningInfoImageBitmap;
  std::array<TStopwatch, apio_Count> FOverrideWatch;
  TClock FClock;
  QString FProgramLoadFileName = QStringLiteral("D:\\gcode-repository\\_test_\\heavy\\2.8-milions.ngc");
  QString FProgramSaveFileName = QStringLiteral("D:\\gcode-repository\\_test_\\heavy\\2.8-milions_new.ngc");
  std::array<double, APIAxesCount> FSetProgramPosition{};  // X, Y, Z, A, B, C
  THtmlLabel* FToolInfoLabel = nullptr;
  uint32_t FUnitsMode = 0;
  QTimer FUpdateTimer;
  // The frame margins and available area the window was last fitted to.
  QMargins FFittedFrameMargins{-1, -1, -1, -1};
  QRect FFittedAvailable;

  // The jog that runs: its button, and whether its stop is still to be accepted.
  QPointer<QPushButton> FJogButton;
  bool FJogRunning = false;
  QTimer FJogStopRetry;

  std::vector<TActionRow> FActions;
  std::vector<TEditRule> FEditRules;
  // Seven groups of six rows: letter and value labels.
  std::array<std::array<QLabel*, APIAxesCount>, 7> FAxisLetter{};
  std::array<std::array<QLabel*, APIAxesCount>, 7> FAxisValue{};
  std::array<QLabel*, 5> FMachineInfoLabel{};
  std::array<QLabel*, 5> FMachineInfoValue{};
  QTabWidget* FTabControl = nullptr;
  QWidget* FProgramPage = nullptr;
  QWidget* FCNCPage = nullptr;
  QWidget* FOverridesPage = nullptr;
  QWidget* FDIOPage = nullptr;
  QWidget* FAIOPage = nullptr;
  QWidget* FMachiningInfoPage = nullptr;
  QWidget* FSystemInfoPage = nullptr;
  QLineEdit* FProgramLoadFileNameEdit = nullptr;
  QLineEdit* FProgramSaveFileNameEdit = nullptr;
  QPlainTextEdit* FProgramGCodeSetTextMemo = nullptr;
  QLineEdit* FProgramGCodeAddTextEdit = nullptr;
  QLineEdit* FCNCStartFromLineEdit = nullptr;
  QLineEdit* FCNCResumeAfterStopFromLineEdit = nullptr;
  QLabel* FCompilationStateLabel = nullptr;
  QLabel* FCompilationMessageLabel = nullptr;
  std::array<QPushButton*, 12> FJogButtons{};
  std::array<QLineEdit*, APIAxesCount> FSetProgramPositionEdit{};
  std::array<QSlider*, apio_Count> FOverrideSlider{};
  std::array<QLabel*, apio_Count> FOverrideValue{};
  QPlainTextEdit* FCNCMDICommandMemo = nullptr;
  QLabel* FDIOImage = nullptr;
  QRadioButton* FDigitalInputsRadio = nullptr;
  std::array<QLabel*, APIAnalogCount> FANIValue{};
  std::array<QLabel*, APIAnalogCount> FANOValue{};
  QLabel* FMachiningInfoImage = nullptr;
  QButtonGroup* FMachiningInfoRadios = nullptr;
  QPlainTextEdit* FSystemInfoMemo = nullptr;
  QLineEdit* FAPIServerHostEdit = nullptr;
  QLineEdit* FAPIServerPortEdit = nullptr;
  QCheckBox* FStayOnTopCheck = nullptr;
  QLabel* FStateMachineLabel = nullptr;
  QLabel* FAPIServerConnectionStateLabel = nullptr;
};
