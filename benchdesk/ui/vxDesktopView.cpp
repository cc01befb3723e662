/*
 * Handles what the user does in the main window and turns it into requests to the CNC server. A
 * table of actions pairs each command with the test that enables it, and triggering an action
 * sends its request and then updates the enabling from the last known server state. Jogging runs
 * while a button is held, so a release, a lost button, a deactivated window, a disconnect and the
 * destructor each lead to a stop, and a refused stop is repeated by a timer while the link is up.
 * Edits are copied into fields on leaving them and written back from those fields, with FInUpdate
 * keeping the write-back from being taken for user input. The window also fits itself to the
 * available screen area once its frame is known.
 */
#include "vxDesktopView.h"

#include "vxDesktopViewParts.h"
#include "vxHtmlLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

Q_LOGGING_CATEGORY(lcDesktopView, "benchdesk.window")

namespace {

// The row of an action that takes an axis bit of a mask.
std::function<bool(const TAPIEnabledCommands&)> MaskBit(uint32_t TAPIEnabledCommands::*Mask, uint32_t Bit) {
  // Captures the member pointer and the bit, not a value, so each call tests the mask as it is at
  // that moment.
  return [Mask, Bit](const TAPIEnabledCommands& e) { return (e.*Mask & Bit) != 0; };
}
// The counterpart of MaskBit for commands that are simply on or off, not enabled per axis.
std::function<bool(const TAPIEnabledCommands&)> Flag(bool TAPIEnabledCommands::*Field) {
  return [Field](const TAPIEnabledCommands& e) { return e.*Field; };
}

}  // namespace

// The order counts: the clock, the actions and the widgets have to exist before the first enabling
// and refresh use them. The direct calls at the end fill the window without waiting for the event
// loop.
TDesktopView::TDesktopView(QWidget* Parent) : QMainWindow(Parent) {
  // A steady clock does not jump when the system time is changed. Only differences between its
  // readings are used, so its starting point does not matter.
  FClock = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // The visual style of the working folder, when there is one; the default style stays otherwise.
  QFile style(QStringLiteral("Air.style"));
  if (style.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(style.readAll()));
  FAPIEngineClient.SetHost(FAPIServerHost);
  FAPIEngineClient.SetPort(FAPIServerPort);
  CreateActions();
  BuildForm();
  FJogStopRetry.setInterval(JogStopRetryMs);
  connect(&FJogStopRetry, &QTimer::timeout, this, &TDesktopView::RetryJogStop);
  // Ticks do not overlap or pile up: the handler runs on the main thread, and a refresh that takes
  // longer than 1 ms just delays the next one.
  FUpdateTimer.setInterval(1);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TDesktopView::UpdateTimerTimer);
  ActionMainUpdate();
  FUpdateTimer.start();
  UpdateTimerTimer();
  UpdateEdits();
}

// The timers are stopped first so that neither starts another request during the teardown. The
// stop for a held jog must go out here, while the engine client still exists.
TDesktopView::~TDesktopView() {
  FUpdateTimer.stop();
  FJogStopRetry.stop();
  // Leaving an edit while the window goes away is no user's edit.
  for (const TEditRule& rule : FEditRules) rule.Edit->blockSignals(true);
  if (FJogRunning && FAPIEngineClient.Active()) FAPIEngineClient.CNCJogCommand(JogStopCode);
}

// Builds the action table. The handlers get the window as an argument and read its fields when
// triggered, so later edits count. A row without an enabling test marks the connect action, which
// has to work without a connection.
void TDesktopView::CreateActions() {
  struct TRow {
    const char* Name;
    const char* Caption;
    std::function<void(TDesktopView&)> Execute;
    std::function<bool(const TAPIEnabledCommands&)> Enabled;
  };
  using E = TAPIEnabledCommands;
  // The mask is captured by value, so the same lambda serves a single axis and, with all six bits
  // joined, "All-Axes". That action is enabled as soon as one axis may be homed.
  auto homing = [](uint32_t mask) { return [mask](TDesktopView& v) { v.FAPIEngineClient.CNCHoming(mask); }; };
  auto analysis = [](const char* mode) {
    return [mode](TDesktopView& v) { v.FAPIEngineClient.ProgramAnalysis(QString::fromLatin1(mode)); };
  };
  // Captures the axis index and not the position, so the number stored at the time of the click is
  // sent.
  auto setPosition = [](int axis) {
    return [axis](TDesktopView& v) { v.FAPIEngineClient.SetProgramPosition(axis, v.FSetProgramPosition[axis]); };
  };
  const std::vector<TRow> rows = {
      {"CNCContinueAction", "Continue", [](TDesktopView& v) { v.FAPIEngineClient.CNCContinue(); },
       Flag(&E::CNCContinue)},
      {"CNCHomingXAction", "X-Axis", homing(axb_X), MaskBit(&E::CNCHoming, axb_X)},
      {"CNCHomingYAction", "Y-Axis", homing(axb_Y), MaskBit(&E::CNCHoming, axb_Y)},
      {"CNCHomingZAction", "Z-Axis", homing(axb_Z), MaskBit(&E::CNCHoming, axb_Z)},
      {"CNCHomingAAction", "A-Axis", homing(axb_A), MaskBit(&E::CNCHoming, axb_A)},
      {"CNCHomingBAction", "B-Axis", homing(axb_B), MaskBit(&E::CNCHoming, axb_B)},
      {"CNCHomingCAction", "C-Axis", homing(axb_C), MaskBit(&E::CNCHoming, axb_C)},
      {"CNCHomingAllAction", "All-Axes", homing(axb_X | axb_Y | axb_Z | axb_A | axb_B | axb_C),
       [](const E& e) { return e.CNCHoming != 0; }},
      {"CNCMDICommandAction", "Execute MDI",
       [](TDesktopView& v) {
         // The memo separates lines with a single '\n', while the request carries "\r\n": "G0
         // X1\nM5" becomes "G0 X1\r\nM5".
         v.FAPIEngineClient.CNCMDICommand(
             v.FCNCMDICommandMemo->toPlainText().split(u'\n').join(QStringLiteral("\r\n")));
       },
       Flag(&E::CNCMDICommand)},
      {"CNCPauseAction", "Pause", [](TDesktopView& v) { v.FAPIEngineClient.CNCPause(); }, Flag(&E::CNCPause)},
      {"CNCResumeAfterStopAction", "Resume after Stop", [](TDesktopView& v) { v.FAPIEngineClient.CNCResume(0); },
       Flag(&E::CNCResume)},
      {"CNCResumeAfterStopFromLineAction", "Resume after Stop from Line",
       [](TDesktopView& v) { v.FAPIEngineClient.CNCResume(v.FCNCResumeAfterStopFromLine); }, Flag(&E::CNCResume)},
      {"CNCStartAction", "Start", [](TDesktopView& v) { v.FAPIEngineClient.CNCStart(); }, Flag(&E::CNCStart)},
      {"CNCStartFromLineAction", "Start from Line",
       [](TDesktopView& v) { v.FAPIEngineClient.CNCStartFromLine(v.FCNCStartFromLine); }, Flag(&E::CNCStartFromLine)},
      {"CNCStopAction", "Stop", [](TDesktopView& v) { v.FAPIEngineClient.CNCStop(); }, Flag(&E::CNCStop)},
      {"ProgramAnalysisMTAction", "Analysis MT", analysis("mt"), Flag(&E::ProgramAnalysis)},
      {"ProgramAnalysisRTAction", "Analysis RT", analysis("rt"), Flag(&E::ProgramAnalysis)},
      {"ProgramAnalysisRFAction", "Analysis RF", analysis("rf"), Flag(&E::ProgramAnalysis)},
      {"ProgramAnalysisRVAction", "Analysis RV", analysis("rv"), Flag(&E::ProgramAnalysis)},
      {"ProgramAnalysisRZAction", "Analysis RZ", analysis("rz"), Flag(&E::ProgramAnalysis)},
      {"ProgramAnalysisAbortAction", "Abort Analysis",
       [](TDesktopView& v) { v.FAPIEngineClient.ProgramAnalysisAbort(); }, Flag(&E::ProgramAnalysisAbort)},
      {"ProgramGCodeAddTextAction", "Add Line",
       [](TDesktopView& v) { v.FAPIEngineClient.ProgramGCodeAddText(v.FProgramGCodeAddTextEdit->text()); },
       Flag(&E::ProgramGCodeAddText)},
      {"ProgramGCodeClearAction", "Clear All", [](TDesktopView& v) { v.FAPIEngineClient.ProgramGCodeClear(); },
       Flag(&E::ProgramGCodeClear)},
      {"ProgramGCodeSetTextAction", "Set",
       [](TDesktopView& v) { v.FAPIEngineClient.ProgramGCodeSetText(v.FProgramGCodeSetTextMemo->toPlainText()); },
       Flag(&E::ProgramGCodeSetText)},
      {"ProgramLoadAction", "Load Program",
       [](TDesktopView& v) { v.FAPIEngineClient.ProgramLoad(v.FProgramLoadFileName); }, Flag(&E::ProgramLoad)},
      {"ProgramNewAction", "New Program", [](TDesktopView& v) { v.FAPIEngineClient.ProgramNew(); },
       Flag(&E::ProgramNew)},
      {"ProgramSaveAction", "Save Program As",
       [](TDesktopView& v) { v.FAPIEngineClient.ProgramSave(v.FProgramSaveFileName); }, Flag(&E::ProgramSave)},
      {"SetProgramPositionXAction", "Set X", setPosition(0), MaskBit(&E::SetProgramPosition, axb_X)},
      {"SetProgramPositionYAction", "Set Y", setPosition(1), MaskBit(&E::SetProgramPosition, axb_Y)},
      {"SetProgramPositionZAction", "Set Z", setPosition(2), MaskBit(&E::SetProgramPosition, axb_Z)},
      {"SetProgramPositionAAction", "Set A", setPosition(3), MaskBit(&E::SetProgramPosition, axb_A)},
      {"SetProgramPositionBAction", "Set B", setPosition(4), MaskBit(&E::SetProgramPosition, axb_B)},
      {"SetProgramPositionCAction", "Set C", setPosition(5), MaskBit(&E::SetProgramPosition, axb_C)},
      {"ServerConnectDisconnectAction", "Connect", [](TDesktopView& v) { v.ServerConnectDisconnect(); }, nullptr},
  };
  FActions.reserve(rows.size());
  for (const TRow& row : rows) {
    auto* action = new QAction(QString::fromLatin1(row.Caption), this);
    action->setObjectName(QString::fromLatin1(row.Name));
    FActions.push_back(TActionRow{action, row.Execute, row.Enabled});
  }
  // Connected in a second pass because the handlers keep references to rows in FActions. Adding a
  // row later could move the vector's storage and leave these references dangling.
  for (const TActionRow& row : FActions)
    connect(row.Action, &QAction::triggered, this, [this, &row] { ActionMainExecute(row); });
}

// Updating right after the command lets the connect caption and the enabling follow a connect or
// disconnect without waiting for the next refresh.
void TDesktopView::ActionMainExecute(const TActionRow& Row) {
  Row.Execute(*this);
  ActionMainUpdate();
}

// Works from the enabled commands of the last refresh and sends nothing itself. Without a
// connection those may be stale, so the connection state is tested first.
void TDesktopView::ActionMainUpdate() {
  const bool connected = FAPIServerConnectionState == apcs_Connected;
  for (const TActionRow& row : FActions) {
    // This test must come before the call below: calling an empty std::function throws.
    if (!row.Enabled) {  // the connect action
      row.Action->setEnabled(true);
      row.Action->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
      continue;
    }
    row.Action->setEnabled(connected && row.Enabled(FAPIInfoContext.EnabledCommands));
  }
}

// Connects from both the disconnected and the error state, so a click after a failure tries again.
// Host and port are handed over on each attempt, which makes edited values take effect at the next
// connect.
void TDesktopView::ServerConnectDisconnect() {
  if (FAPIServerConnectionState != apcs_Connected) {
    FAPIEngineClient.SetHost(FAPIServerHost);
    FAPIEngineClient.SetPort(FAPIServerPort);
    try {
      FAPIEngineClient.SetActive(true);
      FAPIServerConnectionState = apcs_Connected;
    } catch (const TAPIEngineError& e) {
      qCInfo(lcDesktopView) << "connect failed:" << e.what();
      // Closes whatever the failed attempt left open. The state becomes an error and not
      // "disconnected", so the user can tell the two apart.
      FAPIEngineClient.SetActive(false);
      FAPIServerConnectionState = apcs_Error;
    }
    return;
  }
  // A running jog is stopped while the link still carries the stop.
  if (JogStopPending()) StopJog();
  // Comes after StopJog(), which starts this timer when the stop is refused. Nothing is to be
  // retried on a link about to close.
  FJogStopRetry.stop();
  FAPIEngineClient.SetActive(false);
  FAPIServerConnectionState = FAPIEngineClient.Active() ? apcs_Error : apcs_Disconnected;
}

// Sends a stop before the new jog. The "Set" buttons come through here too and end after that
// stop.
void TDesktopView::CNCJogCommandMouseDown(QPushButton* Button) {
  // A retry still pending from the previous jog would otherwise fire during the new one and stop
  // it.
  FJogStopRetry.stop();
  FAPIEngineClient.CNCJogCommand(JogStopCode);
  const auto it = std::find(FJogButtons.begin(), FJogButtons.end(), Button);
  if (it == FJogButtons.end()) return;  // a "Set" button: the stop only
  FJogButton = Button;
  // Set before the request and whatever its reply, so that a jog whose answer was lost is still
  // stopped on release.
  FJogRunning = true;
  // Index plus one, because code 0 means stop: the first button sends 1 and the twelfth 12.
  FAPIEngineClient.CNCJogCommand(static_cast<uint32_t>(it - FJogButtons.begin() + 1));
}

void TDesktopView::CNCJogCommandMouseUp(QPushButton*) { StopJog(); }

// The common way to end a jog, also called when none is running. The running state is cleared
// first, so after a refusal only the active retry timer keeps JogStopPending() true.
void TDesktopView::StopJog() {
  FJogRunning = false;
  FJogButton = nullptr;
  FJogStopRetry.stop();
  // The stop is sent first and the link checked afterwards, since the failed request may have
  // ended the connection. Without a link no retry is started.
  if (!FAPIEngineClient.CNCJogCommand(JogStopCode) && FAPIEngineClient.Active()) {
    qCInfo(lcDesktopView).noquote() << "jog stop not accepted, sent again:" << FAPIEngineClient.LastError();
    FJogStopRetry.start();
  }
}

// Runs every JogStopRetryMs until a stop is accepted. With two refusals after the one in
// StopJog(), the third tick ends it.
void TDesktopView::RetryJogStop() {
  if (!FAPIEngineClient.Active()) {  // the server stops the jog of a connection that ended
    FJogStopRetry.stop();
    return;
  }
  if (FAPIEngineClient.CNCJogCommand(JogStopCode)) FJogStopRetry.stop();
}

void TDesktopView::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // Once another window is active, the button's release may not arrive here, and the axis would
  // keep moving.
  if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && FJogRunning) StopJog();
}

void TDesktopView::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  FitToScreen();
}

void TDesktopView::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  // The window manager's frame arrives with the window's first placement.
  FitToScreen();
}

// Called on show and on each move, but acts only when the frame margins or the available area
// differ from the last fit. A window the user has dragged therefore stays where it was put.
void TDesktopView::FitToScreen() {
  const QWindow* window = windowHandle();
  const QScreen* screen = this->screen();
  // There is no window handle before the native window exists, and so no frame to measure.
  if (!window || !screen || !isVisible()) return;
  const QMargins margins = window->frameMargins();
  const QRect available = screen->availableGeometry();
  if (margins == FFittedFrameMargins && available == FFittedAvailable) return;
  // Stored before resizing and moving, because both can lead back here through moveEvent(). The
  // nested call then finds nothing changed and returns.
  FFittedFrameMargins = margins;
  FFittedAvailable = available;
  const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
  // On an available area of 1366 x 768 with a frame of 2 x 31 in all, 1364 x 737 is left, so the
  // inside becomes 688 x 737. The lower bound of 1 x 1 keeps the size valid if the frame alone
  // fills the area.
  const QSize inside = QSize(ClientWidth, ClientHeight).boundedTo(available.size() - frame).expandedTo(QSize(1, 1));
  if (inside != size()) setFixedSize(inside);
  QRect outer(QPoint(0, 0), inside + frame);
  outer.moveCenter(available.center());
  // The top-left corner of the frame; the title bar stays on the screen when nothing fits.
  move(std::max(outer.left(), available.left()), std::max(outer.top(), available.top()));
}

bool TDesktopView::eventFilter(QObject* Watched, QEvent* Event) {
  // A button that loses focus, is disabled or is hidden may get no release. EnabledChange is also
  // sent on enabling, so the button's present state decides. Events of other widgets do not end
  // the jog.
  const bool jogButtonLost =
      (Event->type() == QEvent::FocusOut || Event->type() == QEvent::EnabledChange || Event->type() == QEvent::Hide) &&
      FJogRunning && Watched == FJogButton && (Event->type() != QEvent::EnabledChange || !FJogButton->isEnabled());
  if (jogButtonLost) StopJog();
  // The event is passed on after the stop, so the button still handles it as usual.
  return QMainWindow::eventFilter(Watched, Event);
}

// The matching rule gets the trimmed text and may change the window's fields. UpdateEdits() then
// rewrites the edits from the fields, so text that was not taken over gives way to the stored
// value.
void TDesktopView::EditExit(QLineEdit* Edit) {
  if (FInUpdate) return;
  const QString text = Edit->text().trimmed();
  for (const TEditRule& rule : FEditRules)
    if (rule.Edit == Edit && rule.Accept) rule.Accept(*this, text);
  UpdateEdits();
}

void TDesktopView::OverrideChange(int Which, int Position) {
  if (FInUpdate) return;
  // The hold starts only if the server accepted the move. One accepted at 1000 ms keeps the slider
  // from the server's value until about 1500 ms; a refused one does not restart it.
  if (FAPIEngineClient.SetOverride(static_cast<TAPIOverride>(Which), Position)) FOverrideWatch[Which].Restart(FClock());
}

// Refreshes at once so that the newly shown page does not wait for the next tick.
void TDesktopView::TabControlChange() { UpdateTimerTimer(); }

void TDesktopView::CheckBoxChange(bool Checked) {
  // Read beforehand because changing a window flag hides the window. It is shown again only if it
  // was visible.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Checked);
  if (shown) show();
}

// Writes the stored values into the edits, in the direction opposite to EditExit(). The flag makes
// handlers triggered by this return early, and the scope guard clears it on every way out.
void TDesktopView::UpdateEdits() {
  if (FInUpdate) return;
  FInUpdate = true;
  const auto done = qScopeGuard([this] { FInUpdate = false; });
  FProgramLoadFileNameEdit->setText(FProgramLoadFileName);
  FProgramSaveFileNameEdit->setText(FProgramSaveFileName);
  FCNCStartFromLineEdit->setText(QString::number(FCNCStartFromLine));
  FCNCResumeAfterStopFromLineEdit->setText(QString::number(FCNCResumeAfterStopFromLine));
  // Inch units get one decimal more: 12.5 is shown as 12.5000 in inches and as 12.500 otherwise.
  // The stored number is not rounded.
  const char* format = IsInchUnits(FUnitsMode) ? "%.4f" : "%.3f";
  for (int axis = 0; axis < APIAxesCount; ++axis)
    FSetProgramPositionEdit[axis]->setText(QString::asprintf(format, FSetProgramPosition[axis]));
  FAPIServerHostEdit->setText(FAPIServerHost);
  FAPIServerPortEdit->setText(QString::number(FAPIServerPort));
}
