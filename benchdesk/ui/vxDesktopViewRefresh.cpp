// The refresh of the window: on every tick the four queries, the labels in millimetres or inches, the page that is
// shown, the status bar and the enabling of the controls.
#include "vxDesktopView.h"

#include "vxDesktopViewParts.h"
#include "vxHtmlLabel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTabWidget>

#include <functional>

namespace {

// The fixed-pitch face the text pages are drawn in.
const QString TextPageFamily = QStringLiteral("DejaVu Sans Mono");
constexpr QRgb TextPageBackground = 0xFF000000u;  // opaque black
// Margins in pixels around the text. On a 650 x 300 page the text area runs from (23, 10) to (642,
// 290).
constexpr int TextPageLeft = 23, TextPageTop = 10, TextPageRight = 8, TextPageBottom = 10;

// The colour of an enabled label; a disabled one keeps the dimmed colour of its panel.
void SetColor(QLabel* Label, uint32_t ARGB) {
  // Setting a palette causes a repaint, so a label that already has the colour is left alone on
  // the tick.
  if (Label->palette().color(QPalette::Active, QPalette::WindowText).rgba() == ARGB) return;
  QPalette p = Label->palette();
  p.setColor(QPalette::Active, QPalette::WindowText, QColor::fromRgba(ARGB));
  // Without the inactive group the label would change colour whenever the window loses the focus.
  p.setColor(QPalette::Inactive, QPalette::WindowText, QColor::fromRgba(ARGB));
  Label->setPalette(p);
}

// Sets the text only when it changed, so that an unchanged label is not laid out again on every tick.
void SetText(QLabel* Label, const QString& Text) {
  if (Label->text() != Text) Label->setText(Text);
}

}  // namespace

// One tick of the window. The connection state and FAPIInfoContext are brought up to date first,
// because the refresh methods after them read both; the actions follow at the end. Nothing here
// waits for a change: the helpers compare with what is shown and skip what is the same.
void TDesktopView::UpdateTimerTimer() {
  // The engine client has stopped although the window still counts as connected. The state becomes
  // an error, which RefreshEnabling treats as not connected, and the jog is no longer marked as
  // running.
  if (FAPIServerConnectionState == apcs_Connected && !FAPIEngineClient.Active()) {
    FAPIServerConnectionState = apcs_Error;
    FJogRunning = false;
  }
  FAPIInfoContext.Update(FAPIEngineClient);
  // The units are compared before the formats are built, so that the edits and the labels change
  // between millimetres and inches in the same tick.
  if (FAPIInfoContext.CNCInfo.UnitsMode != FUnitsMode) {
    FUnitsMode = FAPIInfoContext.CNCInfo.UnitsMode;
    UpdateEdits();
  }
  // Built once and passed on, so the labels of one tick share the same units.
  const TRefreshFormats formats(FUnitsMode);
  RefreshAxisGroups(formats);
  RefreshMachineInfo(formats);
  RefreshShownPage(formats);
  RefreshStatusBar();
  RefreshAxesMask();
  RefreshEnabling();
  ActionMainUpdate();
}

// The table of pointers follows the order of AxisGroups. The null entry at index 2 stands for the
// velocities, which come from ActualVelocity and are formatted as speeds instead of positions.
void TDesktopView::RefreshAxisGroups(const TRefreshFormats& Formats) {
  const TAPIAxesInfo& a = FAPIInfoContext.AxesInfo;
  const std::array<const TAPIAxesData*, 7> positions = {
      &a.MachinePosition,       &a.ProgramPosition,       nullptr,         &a.WorkingOffset,
      &a.MachineTargetPosition, &a.ProgramTargetPosition, &a.JointPosition};
  for (size_t g = 0; g < positions.size(); ++g)
    for (int axis = 0; axis < APIAxesCount; ++axis)
      SetText(FAxisValue[g][axis], positions[g] ? Formats.Position(axis, positions[g]->V[axis])
                                                : Formats.Speed(axis, a.ActualVelocity.V[axis]));
  // Machine and program positions (the first two groups) show an axis that still needs homing in yellow.
  for (size_t g = 0; g < 2; ++g)
    for (int axis = 0; axis < APIAxesCount; ++axis)
      SetColor(FAxisValue[g][axis], AxisValueColorOf(a, FAPIInfoContext.CNCInfo, axis));
  // The title has no member and is found by the object name that BuildAxisGroups gave it. With
  // WorkingWCS = 2 it reads "WORKING OFFSETS 2".
  if (QLabel* title = findChild<QLabel*>(QStringLiteral("WOFTitle")))
    SetText(title, QStringLiteral("WORKING OFFSETS ") + QString::number(a.WorkingWCS));
}

void TDesktopView::RefreshMachineInfo(const TRefreshFormats& Formats) {
  const TAPICNCInfo& c = FAPIInfoContext.CNCInfo;
  // Same order as MachineInfoTitles, since the index selects the label.
  const std::array<QString, 5> values = {SpindleDirectionText(c.SpindleDirection), OnOffText(c.CoolantMist),
                                         OnOffText(c.CoolantFlood), QString::number(c.GCodeLine), c.WorkedTime};
  for (size_t i = 0; i < values.size(); ++i) SetText(FMachineInfoValue[i], values[i]);
  // The tool line is made by the program: a fault in it is ours, never the user's.
  try {
    // THtmlLabel may throw on faulty mark-up. Catching it here keeps the exception out of Qt's
    // event loop and lets the rest of the tick run.
    FToolInfoLabel->setText(ToolInfoText(c, Formats));
  } catch (const THtmlMarkupError& e) {
    qWarning("tool line: %s", e.what());
  }
}

// Fetches and shows data for the current page alone, so the engine calls for inputs, outputs,
// machining and system information are made just while their page is open. A page not named here
// needs no refresh on a tick.
void TDesktopView::RefreshShownPage(const TRefreshFormats& Formats) {
  QWidget* shown = FTabControl->currentWidget();
  if (shown == FCNCPage) {
    const TAPICompileInfo& ci = FAPIInfoContext.CompileInfo;
    SetText(FCompilationStateLabel, QStringLiteral(" Compilation state : ") + CompileStateName(ci.State));
    SetText(FCompilationMessageLabel, QStringLiteral(" Message : ") + ci.CodeMessage);
  } else if (shown == FDIOPage) {
    const TAPIDigitalInputs inputs = FAPIEngineClient.GetDigitalInputs();
    const TAPIDigitalOutputs outputs = FAPIEngineClient.GetDigitalOutputs();
    const bool showInputs = FDigitalInputsRadio->isChecked();
    DrawTextPage(FDIOImage, FDIOImageBitmap,
                 DigitalIOText(showInputs ? inputs.Value : outputs.Value, showInputs ? 'I' : 'O'));
  } else if (shown == FOverridesPage) {
    RefreshOverrides();
  } else if (shown == FAIOPage) {
    const TAPIAnalogInputs inputs = FAPIEngineClient.GetAnalogInputs();
    // At least five characters with two decimals: 7.5 is shown as " 7.50 %", in line with "12.50
    // %".
    for (int i = 0; i < APIAnalogCount; ++i) SetText(FANIValue[i], QString::asprintf("%5.2f %%", inputs.Value[i]));
    const TAPIAnalogOutputs outputs = FAPIEngineClient.GetAnalogOutputs();
    for (int i = 0; i < APIAnalogCount; ++i) SetText(FANOValue[i], QString::asprintf("%5.2f %%", outputs.Value[i]));
  } else if (shown == FMachiningInfoPage) {
    const TAPIMachiningInfo info = FAPIEngineClient.GetMachiningInfo();
    const int checked = FMachiningInfoRadios->checkedId();
    // checkedId() is -1 when no button is checked, which is not an id of the group and is mapped
    // to apmi_None.
    const auto page = checked < 0 ? apmi_None : static_cast<TMachiningInfoPage>(checked);
    DrawTextPage(FMachiningInfoImage, FMachiningInfoImageBitmap, MachiningInfoText(page, info, Formats));
  } else if (shown == FSystemInfoPage) {
    const TAPISystemInfo info = FAPIEngineClient.GetSystemInfo();
    const QString text = SystemInfoLines(info).join(u'\n');
    // setPlainText resets the cursor, the selection and the scroll position, so an unchanged text
    // is left alone and the user can scroll and copy between ticks.
    if (FSystemInfoMemo->toPlainText() != text) FSystemInfoMemo->setPlainText(text);
  }
}

void TDesktopView::RefreshOverrides() {
  const TAPICNCInfo& c = FAPIInfoContext.CNCInfo;
  // A record without data holds no server values: showing its zeros would move the sliders for nothing.
  if (!c.HasData) return;
  // Positions set here are the server's, not the user's: nothing is sent back.
  FInUpdate = true;
  // Lowers the flag however the method is left; if it stayed up, later moves by the user would be
  // taken for server updates.
  const auto done = qScopeGuard([this] { FInUpdate = false; });
  for (int i = 0; i < apio_Count; ++i) {
    const TAPIOverrideValues& o = OverrideOf(c, static_cast<TAPIOverride>(i));
    QSlider* slider = FOverrideSlider[i];
    // The limits come before the value, because setValue clamps to the current range. Changing a
    // limit can itself move the slider and emit valueChanged, which FInUpdate covers as well.
    slider->setMinimum(o.Min);
    slider->setMaximum(o.Max);
    const TStopwatch& watch = FOverrideWatch[i];
    // While the watch of this slider is within OverrideHoldMs, its position is left alone, so an
    // older server value does not pull it back under the user's hand. The label beside it shows
    // the server's value all the same.
    if (!(watch.Running() && watch.ElapsedMs(FClock()) <= OverrideHoldMs)) slider->setValue(o.Value);
    SetText(FOverrideValue[i], QString::number(o.Value));
    slider->setEnabled(o.Enabled && !o.Locked);
  }
}

// Draws the text into a bitmap that the caller keeps between ticks and shows it in the label. The
// last text is remembered in the label's "shownText" property, which is what the comparison below
// reads.
void TDesktopView::DrawTextPage(QLabel* Image, QImage& Bitmap, const QString& Text) {
  // The same text gives the same picture: a tick that changes nothing draws nothing.
  if (!Bitmap.isNull() && Image->property("shownText").toString() == Text) return;
  if (Bitmap.isNull()) Bitmap = QImage(Image->size(), QImage::Format_ARGB32_Premultiplied);
  // The bitmap is reused, so the previous text has to be painted over first.
  Bitmap.fill(TextPageBackground);
  {
    // The inner block ends the painter before the bitmap is converted to a pixmap; an image should
    // not be read while a painter is still active on it.
    QPainter painter(&Bitmap);
    painter.setPen(Qt::white);
    painter.setFont(QFont(TextPageFamily, QFont().pointSize()));
    const QRect area(QPoint(TextPageLeft, TextPageTop),
                     QPoint(Bitmap.width() - TextPageRight, Bitmap.height() - TextPageBottom));
    QString lines = Text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // TextDontClip lets long text run past the margins up to the edge of the bitmap instead of
    // being cut at the area.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines);
  }
  Image->setPixmap(QPixmap::fromImage(Bitmap));
  Image->setProperty("shownText", Text);  // what the page shows, for tests and accessibility
}

void TDesktopView::RefreshStatusBar() {
  SetText(FStateMachineLabel,
          QStringLiteral("Machine State : ") + StateMachineName(FAPIInfoContext.CNCInfo.StateMachine));
  SetText(FAPIServerConnectionStateLabel,
          QStringLiteral("Connection with Server : ") + ConnectionStateName(FAPIServerConnectionState));
}

void TDesktopView::RefreshAxesMask() {
  const uint32_t mask = FAPIInfoContext.CNCInfo.AxesMask;
  // The mask applied last is remembered, so the loops run only when the machine's axes change.
  // Disabling a label gives it the dimmed colour that BuildAxisGroups put in the panel's palette.
  if (mask == FAxesMaskEnablingsInUse) return;
  FAxesMaskEnablingsInUse = mask;
  for (size_t g = 0; g < FAxisLetter.size(); ++g)
    for (int axis = 0; axis < APIAxesCount; ++axis) {
      const bool used = (mask & APIAxisBits[axis]) != 0;
      FAxisLetter[g][axis]->setEnabled(used);
      FAxisValue[g][axis]->setEnabled(used);
    }
}

// Combines the connection with the commands the server permits: without a connection these
// controls are off, whatever EnabledCommands still holds from before. Buttons made by ActionButton
// are not handled here, as they follow their actions.
void TDesktopView::RefreshEnabling() {
  const bool connected = FAPIServerConnectionState == apcs_Connected;
  const TAPIEnabledCommands& e = FAPIInfoContext.EnabledCommands;
  for (size_t i = 0; i < FMachineInfoLabel.size(); ++i) {
    FMachineInfoLabel[i]->setEnabled(connected);
    FMachineInfoValue[i]->setEnabled(connected);
  }
  FProgramLoadFileNameEdit->setEnabled(connected && e.ProgramLoad);
  FProgramSaveFileNameEdit->setEnabled(connected && e.ProgramSave);
  FProgramGCodeSetTextMemo->setEnabled(connected && e.ProgramGCodeSetText);
  FProgramGCodeAddTextEdit->setEnabled(connected && e.ProgramGCodeAddText);
  FCNCStartFromLineEdit->setEnabled(connected && e.CNCStartFromLine);
  FCNCResumeAfterStopFromLineEdit->setEnabled(connected && e.CNCResume);
  // CNCJogCommand holds one bit for each axis, so both directions of an axis switch together:
  // buttons 6 and 7, "A -" and "A +", test the bit of axis 3.
  for (int i = 0; i < JogButtonCount; ++i)
    FJogButtons[i]->setEnabled(connected && (e.CNCJogCommand & APIAxisBits[JogAxisOf(i)]));
  FCNCMDICommandMemo->setEnabled(connected && e.CNCMDICommand);
  for (int axis = 0; axis < APIAxesCount; ++axis)
    FSetProgramPositionEdit[axis]->setEnabled(connected && (e.SetProgramPosition & APIAxisBits[axis]));
  // The reverse of the controls above: host and port can be edited while there is no connection,
  // the error state included.
  FAPIServerHostEdit->setEnabled(!connected);
  FAPIServerPortEdit->setEnabled(!connected);
}
