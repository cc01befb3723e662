/*
 * Asks the operator for target positions on the selected axes and writes them to the board with a
 * command that names those axes. The values set by the caller or typed are kept in display units,
 * and UpdateControls redraws the whole dialog from the mode, the axis flags and these values. Each
 * showing runs PrepareShow, which picks the number format, lays out the permitted axes and starts
 * a timer that closes the dialog when the connection is lost. Go to converts the values in
 * TargetPositions, sends them in WriteTargets and closes with the outcome as the dialog's result.
 */
#include "vxGoToPositionView.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxEditUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineUnits.h"
#include "vxNGCPositions.h"
#include "vxOverrideFrame.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"
#include "vxUnitsUtils.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char* kGoToPositionsSymbol = "INTFMON.GoToPositions";
// Receives the axis mask, and is written after the positions above.
constexpr const char* kGoToCommandSymbol = "INTFMON.GoToCommand";
constexpr int32_t kWriteRetries = 1;
// Six bits, one for each axis from X (1) to C (32): 1 + 2 + 4 + 8 + 16 + 32 = 63.
constexpr int32_t kAllAxesMask = 63;
constexpr int kConnectionWatchMs = 1;
// Axes 1..3 are the linear ones (converted in inch mode); 4..6 are rotary.
constexpr int kLinearAxisCount = 3;
constexpr const char* kAxisLetters[TGoToPositionView::kAxisCount] = {"X", "Y", "Z", "A", "B", "C"};
constexpr const char* kLaserAxisLetters[kLinearAxisCount] = {"XL", "YL", "ZL"};
// The suffix of the active origin 1..9 after the Program caption.
constexpr const char* kOriginSuffixes[9] = {" [WCS1 - G54]",   " [WCS2 - G55]",   " [WCS3 - G56]",
                                            " [WCS4 - G57]",   " [WCS5 - G58]",   " [WCS6 - G59]",
                                            " [WCS7 - G59.1]", " [WCS8 - G59.2]", " [WCS9 - G59.3]"};

// Left edges and sizes of the controls.
constexpr int kMargin = 10;
constexpr int kCheckLeft = 20;
constexpr int kCheckWidth = 50;
constexpr int kEditLeft = 80;
constexpr int kEditHeight = 24;
constexpr int kRadioLeft = 20;
constexpr int kRadioHeight = 21;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;

QFrame* Shape(QWidget* Parent, const char* Name) {
  auto* shape = new QFrame(Parent);
  shape->setObjectName(QLatin1String(Name));
  shape->setFrameShape(QFrame::HLine);
  shape->setFrameShadow(QFrame::Sunken);
  // Only the left edge and the size are final here; PrepareShow moves the line to its height once
  // it knows which rows are shown.
  shape->setGeometry(kMargin, 0, TGoToPositionView::kClientWidth - 2 * kMargin, 2);
  return shape;
}

void SetBold(QWidget* W, bool Bold) {
  QFont f = W->font();
  // Every refresh comes through here for each mode button, so an unchanged font is not set again.
  if (f.bold() == Bold) return;
  f.setBold(Bold);
  W->setFont(f);
}

}  // namespace

TGoToPositionView::TGoToPositionView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     IMachineMotionLink& MachineMotion, QWidget* Parent)
    : QDialog(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings), FMachineMotion(MachineMotion) {
  setObjectName(QStringLiteral("GoToPositionView"));
  // CustomizeWindowHint drops the default title-bar buttons, which leaves a title without a close
  // button.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral(" ") + _("Go to Position"));
  FTitleLabel = new QLabel(_("Coordinate System"), this);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  FTitleLabel->setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 18);
  // Indexed by the mode's value, whereas order[] below gives the row on screen. The two must not
  // be mixed up when a mode is added.
  const char* radioNames[kPositionModeCount] = {"ProgramMode", "MachineMode", "ProgramLaserMode"};
  // Machine first, then program, then the laser's program coordinates.
  const TPositionMode order[kPositionModeCount] = {pomdMachine, pomdProgram, pomdProgramLaser};
  for (int i = 0; i < kPositionModeCount; ++i) {
    const TPositionMode mode = order[i];
    auto* radio = new QRadioButton(this);
    radio->setObjectName(QLatin1String(radioNames[mode]));
    // The rows stand at 34, 59 and 84. PrepareShow builds the rest of the layout on the position
    // of the last visible one.
    radio->setGeometry(kRadioLeft, 34 + 25 * i, kClientWidth - kRadioLeft - kMargin, kRadioHeight);
    connect(radio, &QRadioButton::clicked, this, [this, mode]() {
      if (FInUpdate) return;
      FMode = mode;
      UpdateControls();
    });
    FModeButtons[mode] = radio;
  }
  FTargetPositionsShape = Shape(this, "TargetPositionsShape");
  FTargetPositionsLabel = new QLabel(_("Target Positions"), this);
  FTargetPositionsLabel->setObjectName(QStringLiteral("TargetPositionsLabel"));
  FTargetPositionsLabel->setGeometry(kMargin, 0, kClientWidth - 2 * kMargin, 18);
  for (int a = 0; a < kAxisCount; ++a) {
    // The controls of all six axes are made once and hidden; PrepareShow shows and places those
    // the machine allows.
    TRow& row = FRows[size_t(a)];
    row.Check = new QCheckBox(QLatin1String(kAxisLetters[a]), this);
    row.Check->setObjectName(QStringLiteral("Axis%1EnableCheck").arg(QLatin1String(kAxisLetters[a])));
    row.Check->setGeometry(kCheckLeft, 0, kCheckWidth, kRadioHeight);
    row.Check->hide();
    connect(row.Check, &QCheckBox::clicked, this, [this]() {
      if (FInUpdate) return;
      // All the flags are read back from the boxes, hidden ones included. That works because
      // UpdateControls writes each flag to its box before the operator can click.
      for (int i = 0; i < kAxisCount; ++i) FAxisEnable[size_t(i)] = FRows[size_t(i)].Check->isChecked();
      UpdateControls();
    });
    row.Edit = new QLineEdit(QStringLiteral("0"), this);
    row.Edit->setObjectName(QStringLiteral("Axis%1Edit").arg(QLatin1String(kAxisLetters[a])));
    row.Edit->setAlignment(Qt::AlignRight);
    row.Edit->setGeometry(kEditLeft, 0, kClientWidth - kEditLeft - kMargin, kEditHeight);
    row.Edit->hide();
    // Leaving the edit by Tab or by mouse enters the value through eventFilter, and Enter does so
    // through returnPressed; both end in EditExit.
    row.Edit->installEventFilter(this);
    connect(row.Edit, &QLineEdit::returnPressed, this, [this, a]() { EditExit(a); });
  }
  FOVRShape = Shape(this, "OVRShape");
  FJogOverrideFrame = new TOverrideFrame(FMachineState, FMachineSettings, FMachineMotion, this);
  FJogOverrideFrame->setObjectName(QStringLiteral("JogOverrideFrame"));
  FJogOverrideFrame->SetOverrideType(cnot_Jog);
  FButtonsShape = Shape(this, "ButtonsShape");
  FGoToButton = new QPushButton(_("Go to"), this);
  FGoToButton->setObjectName(QStringLiteral("GoToButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  // Enter belongs to the edits; no button is the default.
  for (QPushButton* b : {FGoToButton, FCancelButton}) b->setAutoDefault(false);
  connect(FGoToButton, &QPushButton::clicked, this, &TGoToPositionView::GoToClick);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FUpdateTimer = new QTimer(this);
  FUpdateTimer->setInterval(kConnectionWatchMs);
  connect(FUpdateTimer, &QTimer::timeout, this, &TGoToPositionView::UpdateTimerTimer);
  setFixedWidth(kClientWidth);
}

// Bit 0 stands for X and bit 5 for C, so X and Z together give 1 + 4 = 5.
int32_t TGoToPositionView::AxesMask() const {
  int32_t mask = 0;
  for (int a = 0; a < kAxisCount; ++a)
    if (FAxisEnable[size_t(a)]) mask |= 1 << a;
  return mask;
}

void TGoToPositionView::SetAxesMask(int32_t Value) {
  for (int a = 0; a < kAxisCount; ++a) FAxisEnable[size_t(a)] = (Value & (1 << a)) != 0;
  // A hidden dialog needs no redraw, as PrepareShow calls UpdateControls on the next showing.
  if (isVisible()) UpdateControls();
}

void TGoToPositionView::SetMode(int32_t Value) {
  // A value outside the modes is ignored, which keeps FMode usable as an index into the mode
  // buttons.
  if (Value < 0 || Value >= kPositionModeCount || Value == FMode) return;
  FMode = static_cast<TPositionMode>(Value);
  if (isVisible()) UpdateControls();
}

// Axis numbers start at 1 here, unlike the array. The result is in thousandths of the display
// unit, and 0 for a number out of range.
int32_t TGoToPositionView::GetAxisValue(int32_t AxisNumber) const {
  if (AxisNumber < 1 || AxisNumber > kAxisCount) return 0;
  return ThousandthsFromValue(FAxisValue[size_t(AxisNumber - 1)]);
}

void TGoToPositionView::SetAxisValue(int32_t AxisNumber, int32_t Value) {
  if (AxisNumber < 1 || AxisNumber > kAxisCount) return;
  // The division is in floating point, so 12500 becomes 12.5. The edits are not refreshed here: a
  // value set while the dialog is open shows at the next UpdateControls.
  FAxisValue[size_t(AxisNumber - 1)] = Value / 1000.0;
}

void TGoToPositionView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FClosing) return;
  const bool shown = CallProtected(lcAppUi, Q_FUNC_INFO, [this]() { return PrepareShow(); });
  if (!shown) CloseWithCancel();
}

bool TGoToPositionView::PrepareShow() {
  // Inches get four decimals and millimetres three. EditExit rounds with the same format, so it
  // must be set before any value is shown or entered.
  FUnitsFormat = GetCurrentUnitsMode() == unmdINCH ? QStringLiteral("%.4f") : QStringLiteral("%.3f");
  const TCNCAvailableFeatures features = FMachineState.AvailableFeatures();
  const TControllerSettings* board = FMachineSettings.ControllerSettings();
  int base = 0;
  // The laser mode needs a scanning feature and the board's settings, since its offsets come from
  // there. With it, base is the laser row's top (84), otherwise the program row's (59).
  if ((features.Contains(cncf_ScanPlanarityWithLaser) || features.Contains(cncf_ScanSurfaceWithLaser)) && board) {
    FScanLaserOffsetX = board->GetValueByName(QStringLiteral("ScanLaserOffsetX"));
    FScanLaserOffsetY = board->GetValueByName(QStringLiteral("ScanLaserOffsetY"));
    FScanLaserOffsetZ = board->GetValueByName(QStringLiteral("ScanLaserOffsetZ"));
    FScanLaserMeasureCenter = board->GetValueByName(QStringLiteral("ScanLaserMeasureCenter"));
    FModeButtons[pomdProgramLaser]->show();
    base = FModeButtons[pomdProgramLaser]->y();
  } else {
    // The mode may have been chosen by the caller or on an earlier showing. With its button
    // hidden, the dialog would otherwise have no visible mode marked.
    if (FMode == pomdProgramLaser) FMode = pomdProgram;
    FModeButtons[pomdProgramLaser]->hide();
    base = FModeButtons[pomdProgram]->y();
  }
  FTargetPositionsShape->move(kMargin, base + 27);
  FTargetPositionsLabel->move(kMargin, base + 39);
  const int32_t enabled = FMachineState.GetAxesEnabledMask(kAllAxesMask);
  const int32_t permitted = FMachineSettings.ProgramSettings()->GoToPositionPermittedAxesMask;
  int top = base + 66;
  int lastBottom = -1;
  for (int a = 0; a < kAxisCount; ++a) {
    TRow& row = FRows[size_t(a)];
    // An axis needs both its bits: enabled 7 (X, Y, Z) with permitted 5 (X, Z) shows the rows X
    // and Z, placed without a gap.
    const bool shown = (enabled & permitted & (1 << a)) != 0;
    row.Check->setVisible(shown);
    row.Edit->setVisible(shown);
    if (!shown) continue;
    row.Check->move(kCheckLeft, top + 3);
    row.Edit->move(kEditLeft, top);
    lastBottom = top + kEditHeight;
    top += kRowStep;
  }
  // -1 means that no row was placed. Returning before the timer starts makes showEvent close the
  // dialog as cancelled.
  if (lastBottom < 0) {
    qCInfo(lcAppUi) << "go to position: no axis enabled and permitted";
    return false;
  }
  FOVRShape->move(kMargin, lastBottom + 10);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a line at 100 with height
  // 2 has its bottom at 101, and the frame goes to 101 + 1 + 6 = 108.
  FJogOverrideFrame->move(kMargin, FOVRShape->geometry().bottom() + 1 + 6);
  FButtonsShape->move(kMargin, FJogOverrideFrame->geometry().bottom() + 1 + 6);
  const int buttonsTop = FButtonsShape->geometry().bottom() + 1 + 10;
  FCancelButton->setGeometry(kClientWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  FGoToButton->setGeometry(FCancelButton->x() - 8 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  setFixedHeight(buttonsTop + kButtonHeight + 10);
  FUpdateTimer->start();
  // The first check is made directly, so the override frame has its state as the dialog appears
  // and a connection already lost is noticed without waiting for a tick.
  UpdateTimerTimer();
  UpdateControls();
  return true;
}

void TGoToPositionView::UpdateTimerTimer() {
  if (FClosing) return;
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    if (FMachineState.ConnectionState() != cncs_Connected) {
      qCInfo(lcAppUi) << "go to position: the board connection is gone; closed";
      CloseWithCancel();
      return false;
    }
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    // The jog override can be used only while an axis is selected and the monitor can supply its
    // value.
    if (AxesMask() != 0 && monitor)
      FJogOverrideFrame->Enable(monitor->JogOverride(), false);
    else
      FJogOverrideFrame->Disable();
    return true;
  });
}

void TGoToPositionView::UpdateControls() {
  // Disabling an edit that has the focus sends it a FocusOut, which would lead into EditExit in
  // the middle of the refresh. The flag stops that.
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    FModeButtons[pomdMachine]->setText(_("Machine") + QStringLiteral(" [MCS G53]"));
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    const int origin = monitor ? monitor->OriginID() : 0;
    // Origins run from 1 to 9 and the suffixes from index 0, so origin 1 shows G54. Without a
    // monitor the origin is 0 and the caption has no suffix.
    const QString program =
        _("Program") + (origin >= 1 && origin <= 9 ? QLatin1String(kOriginSuffixes[origin - 1]) : QLatin1String(""));
    FModeButtons[pomdProgram]->setText(program);
    FModeButtons[pomdProgramLaser]->setText(program + QLatin1Char(' ') + _("Related to the Laser Probe"));
    for (int m = 0; m < kPositionModeCount; ++m) {
      FModeButtons[size_t(m)]->setChecked(m == FMode);
      SetBold(FModeButtons[size_t(m)], m == FMode);
    }
    const QPalette system = palette();
    for (int a = 0; a < kAxisCount; ++a) {
      TRow& row = FRows[size_t(a)];
      // Only X, Y and Z have laser names and laser offsets; the rotary axes keep their letters in
      // that mode.
      const bool laser = FMode == pomdProgramLaser && a < kLinearAxisCount;
      row.Check->setText(QLatin1String(laser ? kLaserAxisLetters[a] : kAxisLetters[a]));
      const bool selected = FAxisEnable[size_t(a)];
      row.Check->setChecked(selected);
      QPalette checkPalette = row.Check->palette();
      checkPalette.setColor(QPalette::WindowText, selected ? system.color(QPalette::WindowText) : Qt::gray);
      row.Check->setPalette(checkPalette);
      row.Edit->setEnabled(selected);
      QPalette editPalette = row.Edit->palette();
      editPalette.setColor(QPalette::Base, selected ? system.color(QPalette::Base) : system.color(QPalette::Button));
      row.Edit->setPalette(editPalette);
      // The text is rewritten from the stored value, so anything typed but not yet entered is
      // replaced.
      row.Edit->setText(QString::asprintf(FUnitsFormat.toLatin1().constData(), FAxisValue[size_t(a)]));
    }
    FGoToButton->setEnabled(AxesMask() != 0);
    return true;
  });
  FInUpdate = false;
}

bool TGoToPositionView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut)
    for (int a = 0; a < kAxisCount; ++a)
      if (Watched == FRows[size_t(a)].Edit) EditExit(a);
  // The event is passed on in every case, because the edit still needs it for its own focus
  // handling.
  return QDialog::eventFilter(Watched, Event);
}

// Takes the typed text over as the axis value, or reports it and keeps the old value. The closing
// UpdateControls then shows what is stored: with three decimals 1.23456 becomes 1.235, and a
// refused text gives way to the previous number.
void TGoToPositionView::EditExit(int Axis) {
  if (FInUpdate || Axis < 0 || Axis >= kAxisCount) return;
  // The box of a refused text takes the focus from the edit: that focus change is no second entry.
  FInUpdate = true;
  const QString text = FRows[size_t(Axis)].Edit->text();
  bool ok = false;
  // A plain number with "." as the decimal point (no expressions here).
  const double typed = text.trimmed().toDouble(&ok);
  if (ok && std::isfinite(typed)) {
    // Kept with the decimals the edit shows.
    FAxisValue[size_t(Axis)] = QString::asprintf(FUnitsFormat.toLatin1().constData(), typed).toDouble();
  } else {
    ShowInvalidDataFormat(text);
  }
  FInUpdate = false;
  UpdateControls();
}

std::array<int32_t, TGoToPositionView::kAxisCount> TGoToPositionView::TargetPositions() const {
  // Positions are sent in thousandths of a millimetre: 1.5 inches are 38.1 mm and go out as 38100.
  const double toMillimetres = GetCurrentUnitsMode() == unmdINCH ? MillimetresPerInch : 1.0;
  TNGCPositions* positions = FMachineSettings.NGCPositions();
  std::array<int32_t, kAxisCount> targets{};
  for (int a = 0; a < kAxisCount; ++a) {
    const bool linear = a < kLinearAxisCount;
    // Millimetres for X, Y and Z; degrees for the rotary axes, whatever the units mode.
    const double value = FAxisValue[size_t(a)] * (linear ? toMillimetres : 1.0);
    // In machine mode the value is the target itself. The same holds when there is no position
    // table to convert program coordinates with.
    if (FMode == pomdMachine || !positions) {
      targets[size_t(a)] = ThousandthsFromValue(value);
      continue;
    }
    const int32_t joint = ThousandthsFromValue(positions->GetJointMachinePosition(a + 1, value));
    // Widened to 64 bits so that the laser offsets cannot overflow the sum; the clamp below brings
    // it back into the range of int32_t.
    int64_t target = joint;
    if (FMode == pomdProgramLaser) {
      // The offset is subtracted to bring the laser, not the tool, to the typed point: a joint
      // position of 50000 with an offset of 12000 gives 38000. Z also adds the measuring centre.
      if (a == 0) target = int64_t{joint} - FScanLaserOffsetX;
      if (a == 1) target = int64_t{joint} - FScanLaserOffsetY;
      if (a == 2) target = int64_t{joint} - FScanLaserOffsetZ + FScanLaserMeasureCenter;
    }
    targets[size_t(a)] = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
  }
  return targets;
}

bool TGoToPositionView::WriteTargets() {
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  if (!access) return false;
  const std::array<int32_t, kAxisCount> targets = TargetPositions();
  const Kyrel_LONG_DynArray values(targets.begin(), targets.end());
  const TKyronArgs args{TKyronArg(std::string(kGoToPositionsSymbol)), TKyronArg(int32_t(1)),
                        TKyronArg(int32_t(kAxisCount))};
  // Held over both writes, so the positions and the command go out under one lock. The targets are
  // worked out before it is taken.
  TTargetKyronLock lock(*access);
  if (!access->WriteValues(values, args, kWriteRetries)) {
    qCWarning(lcAppUi) << "go to position: the targets were not written";
    return false;
  }
  // Sent only after the positions have been written, so the command never goes out with targets
  // left from an earlier move. The positions cover all six axes, and the mask tells which were
  // selected: X and Y give 3.
  if (!access->WriteValue(AxesMask(), kGoToCommandSymbol, kWriteRetries)) {
    qCWarning(lcAppUi) << "go to position: the command was not written (mask" << AxesMask() << ")";
    return false;
  }
  return true;
}

void TGoToPositionView::GoToClick() {
  const bool written = CallProtected(lcAppUi, Q_FUNC_INFO, [this]() { return WriteTargets(); });
  // Stopped before done(), so no further tick can check the connection of a dialog that is
  // closing.
  FUpdateTimer->stop();
  done(written ? Accepted : Rejected);
}

void TGoToPositionView::CloseWithCancel() {
  if (FClosing) return;
  // Set before anything else: the timer ticks every millisecond, and each tick would otherwise
  // queue another done().
  FClosing = true;
  FUpdateTimer->stop();
  // The result is valid at once, even before the queued done() has run.
  setResult(Rejected);
  // Closed from the event loop: the dialog may be inside its own show when this is decided.
  QMetaObject::invokeMethod(
      this, [this]() { done(Rejected); }, Qt::QueuedConnection);
}
