/*
 * Builds a row of letter, offset and three buttons for each axis, turns a press into a write of
 * one board array element, and redraws the rows from the data monitor. A press takes the offset
 * the monitor holds, derives the new one and sends it without touching the labels; a later
 * UpdateObjects shows what the monitor holds by then. Both paths test the board data first and run
 * inside CallProtected. Offsets stay integer thousandths until they are formatted for display.
 */
#include "vxDynamicOffsetsFrame.h"

#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxMachineUnits.h"
#include "vxProgramSettings.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"
#include "vxUnitsUtils.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr const char* kRequestedDynamicOffsetsSymbol = "INTFMON.RequestedDynamicOffsets";
constexpr int kDynamicOffsetsRowTop = kFloatPanelTitleHeight + 4;
constexpr int kDynamicOffsetsRowPitch = 32;

// Indexed by axis, so the entries must stay in the order X, Y, Z. UpdateObjects reads the enabling
// setting of a row through this table instead of a switch.
bool TProgramSettingsFields::*const kDynamicOffsetEnabled[3] = {&TProgramSettingsFields::EnableDynamicOffsetX,
                                                                &TProgramSettingsFields::EnableDynamicOffsetY,
                                                                &TProgramSettingsFields::EnableDynamicOffsetZ};

// Anything but 0 or 1 reads Z, so the axis has to be checked before the call. ButtonClick rejects
// values outside 0..2 and UpdateObjects loops over just these three.
int32_t CurrentDynamicOffset(const TKyronDataMonitor& Monitor, int Axis) {
  switch (Axis) {
    case 0: return Monitor.CurrentDynamicOffsetX();
    case 1: return Monitor.CurrentDynamicOffsetY();
    default: return Monitor.CurrentDynamicOffsetZ();
  }
}

}  // namespace

TDynamicOffsetsFrame::TDynamicOffsetsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("DynamicOffsetsFrame"));
  const TFloatPanelParts parts = BuildFloatPanel(this, kWidth, kHeight, _("Dynamic Offsets"));
  // The order must match TDynamicOffsetButton: the inner loop index picks the name, the caption
  // and the place, and is cast to the enum for the click.
  static const char* const buttonNames[3] = {"Plus", "Minus", "Reset"};
  for (int a = 0; a < 3; ++a) {
    TRow& row = FRows[size_t(a)];
    const QString letter = AxisLetterText(a);
    // Rows are 27 high at a pitch of 32, which leaves 5 pixels between them; the third row starts
    // 64 below the first.
    const int y = kDynamicOffsetsRowTop + kDynamicOffsetsRowPitch * a;
    row.Letter = MakeFrameLabel(parts.RootPanel, letter + QStringLiteral("Label"), letter, 27, false, true);
    row.Letter->setGeometry(10, y, 26, 27);
    row.Offset = MakeFrameLabel(parts.RootPanel, letter + QStringLiteral("Offset"), QStringLiteral("0.000"), 27, true);
    row.Offset->setGeometry(76, y, 130, 27);
    const QString captions[3] = {QStringLiteral("+"), QStringLiteral("-"), _("Reset")};
    const QRect places[3] = {{40, y, 30, 27}, {212, y, 30, 27}, {248, y, 78, 27}};
    for (int b = 0; b < 3; ++b) {
      auto* button = new QPushButton(captions[b], parts.RootPanel);
      button->setObjectName(letter + QLatin1String(buttonNames[b]));
      button->setGeometry(places[b]);
      button->setFocusPolicy(Qt::NoFocus);
      // The indices are captured by value because the loop variables are gone by the time a button
      // is clicked.
      connect(button, &QPushButton::clicked, this, [this, a, b]() { ButtonClick(a, TDynamicOffsetButton(b)); });
      row.Buttons[size_t(b)] = button;
    }
  }
  hide();
}

void TDynamicOffsetsFrame::UpdateProperties() {
  if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
    SetFloatPanelBorderColor(this, settings->FloatPanelsBorderColor);
}

void TDynamicOffsetsFrame::ButtonClick(int Axis, TDynamicOffsetButton Button) {
  CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    if (!BoardDataValid(FMachineState) || !access || !settings || Axis < 0 || Axis > 2) return false;
    // The step is taken in millimetres whatever the units mode.
    const int32_t step = ThousandthsFromValue(settings->DynamicOffsetsStep);
    // Widened to 64 bits so that adding the step near the 32-bit limit cannot overflow; the clamp
    // below brings the result back into range. With a current offset of 250 and a step of 100,
    // plus requests 350, minus 150 and reset 0.
    const int64_t current = CurrentDynamicOffset(*monitor, Axis);
    const int64_t requested = Button == dobPlus ? current + step : Button == dobMinus ? current - step : 0;
    const Kyrel_LONG_DynArray values{static_cast<int32_t>(std::clamp<int64_t>(requested, INT32_MIN, INT32_MAX))};
    // Board elements count from 1 while axes count from 0, hence Axis + 1: Y, axis 1, goes to
    // element 2.
    const TKyronArgs args{TKyronArg(std::string(kRequestedDynamicOffsetsSymbol)), TKyronArg(int32_t(Axis + 1)),
                          TKyronArg(int32_t(1))};
    // A refused write changes nothing: the display keeps what the board reports.
    if (access->WriteValues(values, args, kWriteRetries)) return true;
    qCWarning(lcAppUi) << "dynamic offset of" << AxisLetterText(Axis) << "not written:" << values.front();
    return false;
  });
}

void TDynamicOffsetsFrame::UpdateObjects() {
  // A hidden panel costs nothing per tick.
  if (isHidden()) return;
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    const bool valid = BoardDataValid(FMachineState) && settings;
    for (int a = 0; a < 3; ++a) {
      // The validity test comes first, so neither the settings nor the monitor is read when the
      // data is not usable. A row that is not enabled shows 0 rather than its last offset.
      const bool enabled = valid && settings->*kDynamicOffsetEnabled[a];
      ShowRow(a, enabled, enabled ? CurrentDynamicOffset(*FMachineState.KyronDataMonitor(), a) : 0);
    }
    return true;
  });
  FInUpdate = false;
}

void TDynamicOffsetsFrame::ShowRow(int Axis, bool Enabled, int32_t Offset) {
  TRow& row = FRows[size_t(Axis)];
  SetEnabledIfChanged(row.Letter, Enabled);
  SetEnabledIfChanged(row.Offset, Enabled);
  for (QPushButton* b : row.Buttons) SetEnabledIfChanged(b, Enabled);
  // Thousandths become a fractional value here: 1500 is passed on as 1.5.
  SetTextIfChanged(row.Offset, FormatUnitsValue(Offset / 1000.0, udtpSpace));
  SetLabelColor(row.Offset, Offset != 0 ? QColor(Qt::blue) : QColor(Qt::black));
}
