/*
 * Builds a floating panel with a small G-code editor, three status lines and an Execute button,
 * and keeps them in step with the machine. UpdateObjects is the refresh: from the machine state,
 * CanExecuteMDI and the project's compile mode it decides whether the editor can be edited,
 * follows the line the board reports, or does neither. The status text comes from MDIStatusLines,
 * which keeps no state, and is cached in FStatusSource until a parameter or the units mode
 * changes. ButtonClick hands the editor's whole text to the job link.
 */
#include "vxMDICommandsFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxEditUtils.h"
#include "vxExceptionUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerTypes.h"
#include "vxQtColor.h"
#include "vxUnitsUtils.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <span>

namespace {

const QString kMDISeparator = QStringLiteral(" <FONT color=\"#808080\">|</FONT> ");
// Lines of the editor's window kept between the followed line and either edge.
constexpr int32_t kMDIFollowLimits = 2;

// The separator goes in front of each code but the first, so the line never begins with one. For
// 90.1 the truncated value 90 differs and the fraction is printed; 0 equals its truncation and
// gives G00. NaN is unequal to everything, takes the fraction branch and so never reaches the cast
// to int, which would be undefined for it.
void AppendGCode(QString& Line, double Value) {
  if (!Line.isEmpty()) Line += kMDISeparator;
  // G61.1, G90.1 with their fraction; G00, G17, G54 as two-digit whole numbers.
  if (Value != std::trunc(Value))
    Line += QString::asprintf("G%2.1f", Value);
  else
    Line += QString::asprintf("G%.2d", static_cast<int>(Value));
}

QString TrimmedParameter(double Value, double WhenNaN) {
  return FloatToStrTrim(std::isnan(Value) ? WhenNaN : Value, 3);
}

// The modal groups of the first and second status line, in their order.
constexpr TNGCSystemParameter kMDIStatusLine1Groups[] = {
    nspCoordinateSystem,       nspMotionMode,   nspPlane,           nspUnits,        nspCutterCompensation,
    nspToolLengthCompensation, nspDistanceMode, nspArcDistanceMode, nspFeedRateMode, nspCannedCycleReturn};
constexpr TNGCSystemParameter kMDIStatusLine2Groups[] = {nspPolarCoordinates, nspScaling, nspRotation};
// Every other parameter the lines read.
constexpr TNGCSystemParameter kMDIStatusOthers[] = {nspPathControl,     nspPathTolerance,     nspPathPointsRemoval,
                                                    nspMaxAcceleration, nspMaxDeceleration,   nspJerkPercent,
                                                    nspActiveFeedRate,  nspActiveSpindleSpeed};

// The values of the parameters the status lines show, in a fixed order: equal values (bit for bit) give equal lines.
std::vector<double> MDIStatusValues(const TNGCParameters& Parameters) {
  // The result holds 21 values, 10 and 3 from the two lines and 8 others. A parameter that
  // MDIStatusLines reads must be in one of these arrays, or a change in it alone would leave the
  // old text on the panel.
  std::vector<double> values;
  for (const auto& group : {std::span<const TNGCSystemParameter>(kMDIStatusLine1Groups),
                            std::span<const TNGCSystemParameter>(kMDIStatusLine2Groups),
                            std::span<const TNGCSystemParameter>(kMDIStatusOthers)})
    for (TNGCSystemParameter id : group) values.push_back(Parameters.GetValue(id));
  return values;
}

}  // namespace

TMDIStatusLines MDIStatusLines(const TNGCParameters& Parameters, TUnitsMode Mode) {
  const auto p = [&](TNGCSystemParameter ID) { return Parameters.GetValue(ID); };
  TMDIStatusLines lines;
  for (TNGCSystemParameter id : kMDIStatusLine1Groups) AppendGCode(lines.Line1, p(id));
  for (TNGCSystemParameter id : kMDIStatusLine2Groups) AppendGCode(lines.Line2, p(id));
  lines.Line2 += kMDISeparator;
  const double pathControl = p(nspPathControl);
  // These comparisons are exact: 61.1 matches only the very double that the literal gives. Any
  // other path control value adds no code here, and only G64 shows its P and Q.
  if (pathControl == 61)
    lines.Line2 += QStringLiteral("G61");
  else if (pathControl == 61.1)
    lines.Line2 += QStringLiteral("G61.1");
  else if (pathControl == 64)
    lines.Line2 += QStringLiteral("G64 <FONT color=\"#0000FF\">P%1 Q%2</FONT>")
                       .arg(FloatToStrTrim(p(nspPathTolerance), 3), FloatToStrTrim(p(nspPathPointsRemoval), 3));
  // Dynamics never set by a program read as no limit of acceleration and deceleration and the whole jerk.
  lines.Line2 += QStringLiteral(" <FONT color=\"#808080\">|</FONT> G104 <FONT color=\"#0000FF\">A%1 D%2 J%3</FONT>")
                     .arg(TrimmedParameter(p(nspMaxAcceleration), 0), TrimmedParameter(p(nspMaxDeceleration), 0),
                          TrimmedParameter(p(nspJerkPercent), 100));
  // The speed is never converted (an enumerator-type value in the same format).
  lines.Line3 = QStringLiteral("F") + FormatUnitsValueEx(Mode, p(nspActiveFeedRate), udtpSpeed, 3, 5) +
                QStringLiteral("  S") + FormatUnitsValueEx(Mode, p(nspActiveSpindleSpeed), udtpDummy, 3, 5);
  return lines;
}

// Project may be null; the frame then never follows a running line.
TMDICommandsFrame::TMDICommandsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     IMachineJobLink& MachineJob, IDesktopProjectLink* Project, QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineJob(MachineJob),
      FProject(Project) {
  setObjectName(QStringLiteral("MDICommandsFrame"));
  const TFloatPanelParts parts = BuildFloatPanel(this, kWidth, kHeight, _("MDI Commands"));
  auto* codePanel = new QFrame(parts.RootPanel);
  codePanel->setObjectName(QStringLiteral("GCodePanel"));
  codePanel->setFrameShape(QFrame::StyledPanel);
  codePanel->setGeometry(8, kFloatPanelTitleHeight + 6, kWidth - 2 - 16, 100);
  auto* layout = new QVBoxLayout(codePanel);
  layout->setContentsMargins(1, 1, 1, 1);
  FMDICodeEditor = new TGCodeEditor(codePanel);
  FMDICodeEditor->setObjectName(QStringLiteral("MDICodeEditor"));
  layout->addWidget(FMDICodeEditor);
  FMDICodeEditor->setFrameShape(QFrame::NoFrame);
  FMDICodeEditor->setTabWidth(4);
  FMDICodeEditor->setIndentationsUseTabs(false);
  FMDICodeEditor->setAutoIndent(true);
  FMDICodeEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMDICodeEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMDICodeEditor->SendScintilla(QsciScintilla::SCI_SETHSCROLLBAR, 0L);
  FMDICodeEditor->SendScintilla(QsciScintilla::SCI_SETVSCROLLBAR, 0L);
  // A missing or unreadable dictionary leaves the editor without completion.
  FMDICodeEditor->LoadAutoCompleteDictionary(GCodeEditorDictionaryFileName(FMachineSettings.UserDataPath()));
  FMDICodeEditor->SetActGCodeLine(-1);

  auto* info = new QWidget(parts.RootPanel);
  info->setObjectName(QStringLiteral("PanelInfoCommands"));
  // The code panel ends 106 below the title height, so starting at 112 leaves a gap of 6. The
  // height lets this area end at kHeight - 2.
  info->setGeometry(0, kFloatPanelTitleHeight + 112, kWidth - 2, kHeight - 2 - kFloatPanelTitleHeight - 112);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  for (int i = 0; i < 3; ++i) {
    auto* line = new THTMLStaticText(info);
    line->setObjectName(QStringLiteral("StatusLine%1").arg(i + 1));
    line->setFont(font);
    // The lines start at 2, 18 and 34; the last one ends at 50, where the Execute button begins,
    // so a fourth line or a taller font needs the button moved too.
    line->setGeometry(8, 2 + 16 * i, kWidth - 2 - 16, 16);
    FStatusLines[i] = line;
  }
  FExecuteButton = new QPushButton(_("Execute"), info);
  FExecuteButton->setObjectName(QStringLiteral("ExecuteButton"));
  FExecuteButton->setGeometry(kWidth - 2 - 8 - 84, 50, 84, 24);
  connect(FExecuteButton, &QPushButton::clicked, this, [this]() { ButtonClick(); });
  // Comes last because it applies settings to the editor, which must exist by then.
  UpdateProperties();
}

void TMDICommandsFrame::UpdateProperties() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
      SetFloatPanelBorderColor(this, settings->FloatPanelsBorderColor);
    ApplyEditorSettings();
    return true;
  });
}

// Also called from UpdateObjects when the background has to switch between the edit and run
// colours. Without program settings the editor stays as it is.
void TMDICommandsFrame::ApplyEditorSettings() {
  if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
    ApplyGCodeEditorSettings(*FMDICodeEditor, *settings);
}

void TMDICommandsFrame::SetActiveLineColor(uint32_t Color) {
  const QColor c = TColorToQColor(Color);
  if (!FMDICodeEditor->SendScintilla(QsciScintilla::SCI_GETCARETLINEVISIBLE)) FMDICodeEditor->setCaretLineVisible(true);
  // The last colour applied is remembered as a property of the editor, so repeated refreshes do
  // not set it again. Before the first call the property is unset and reads as an invalid colour,
  // which differs from any valid one.
  if (FMDICodeEditor->property("activeLineColour").value<QColor>() == c) return;
  FMDICodeEditor->setProperty("activeLineColour", c);
  FMDICodeEditor->setCaretLineBackgroundColor(c);
}

void TMDICommandsFrame::UpdateObjects() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    // Without settings or a monitor nothing is touched, and the panel keeps what it last showed.
    if (!settings || !monitor) return false;
    const TStateMachine state = monitor->StateMachine();
    bool following = FProject && FProject->CompileMode() == cmmd_MDI;
    const bool canExecute = FMachineJob.CanExecuteMDI();
    bool editable = false;
    // Only smIdle can make the editor editable. Running, paused and retracting machines keep it
    // locked but may still follow the program, while any other state also ends the following.
    switch (state) {
      case smIdle: editable = canExecute; break;
      case smRun:
      case smPause:
      case smRetract: break;
      default: following = false; break;
    }
    const int32_t boardLine = monitor->GCodeLine();
    const uint32_t background = editable ? settings->EditorBackgroundInEditColor : settings->EditorBackgroundInRunColor;
    FMDICodeEditor->SetEnabled(editable);
    // The settings are reapplied only if the background differs from the one wanted, which keeps
    // an ordinary refresh cheap.
    if (FMDICodeEditor->AppliedBackground() != TColorToQColor(background)) ApplyEditorSettings();
    if (editable) {
      SetActiveLineColor(settings->EditorActiveLineEditColor);
      // While editing is possible the board's line is only marked; the view and the caret stay
      // where the user left them.
      FMDICodeEditor->SetActGCodeLine(following ? boardLine : -1);
    } else if (following) {
      SetActiveLineColor(settings->EditorActiveLineRunColor);
      // Scrolling and caret moves happen only when the reported line changes, not at every
      // refresh.
      if (FMDICodeEditor->GetActGCodeLine() != boardLine) {
        FMDICodeEditor->SetActGCodeLine(boardLine);
        if (boardLine > 0) {
          const int32_t top = FMDICodeEditor->TopLine();
          const int32_t last = top + FMDICodeEditor->LinesInWindow() - 1;
          if (boardLine < top + kMDIFollowLimits || boardLine > last - kMDIFollowLimits)
            FMDICodeEditor->SetTopLine(std::max(1, boardLine - FMDICodeEditor->LinesInWindow() / 2));
          FMDICodeEditor->SetCaretY(boardLine);
          FMDICodeEditor->SetCaretX(1);
          FMDICodeEditor->update();
        }
      }
    } else {
      // Painting the caret line in the run background colour makes its highlight disappear, since
      // nothing is being followed.
      SetActiveLineColor(settings->EditorBackgroundInRunColor);
      FMDICodeEditor->SetActGCodeLine(-1);
    }
    // The interpreter's state only while no job runs.
    const bool showStatus =
        state == smDisconnected || state == smAlarm || state == smIdle || state == smLimit || state == smSafetyIdle;
    // These stay empty when the status is not to be shown, so the calls below then blank all three
    // labels.
    TMDIStatusLines lines;
    if (showStatus && FMachineSettings.NGCParameters()) {
      const TNGCParameters& parameters = *FMachineSettings.NGCParameters();
      std::vector<double> values = MDIStatusValues(parameters);
      // The bytes are compared because NaN never equals itself: with ==, one unset parameter would
      // force a rebuild at every refresh. The sizes are checked first, so memcmp cannot read past
      // the shorter vector. The units mode is part of the key because the feed text depends on it.
      const auto same = [&](const TStatusSource& S) {
        return S.Mode == settings->UnitsMode && S.Values.size() == values.size() &&
               std::memcmp(S.Values.data(), values.data(), values.size() * sizeof(double)) == 0;
      };
      // The cache outlives a job: if the values are unchanged when the status is shown again, the
      // stored lines are reused.
      if (!FStatusSource || !same(*FStatusSource))
        FStatusSource =
            TStatusSource{std::move(values), settings->UnitsMode, MDIStatusLines(parameters, settings->UnitsMode)};
      lines = FStatusSource->Lines;
    }
    SetHTMLabelText(lines.Line1, FStatusLines[0], false);
    SetHTMLabelText(lines.Line2, FStatusLines[1], false);
    SetHTMLabelText(lines.Line3, FStatusLines[2], false);
    // The editor was enabled above only for smIdle with CanExecuteMDI true, so its test is the
    // narrowest of the three.
    SetEnabledIfChanged(FExecuteButton, showStatus && canExecute && FMDICodeEditor->GetEnabled());
    return true;
  });
}

void TMDICommandsFrame::ButtonClick() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    // Asked again because the button shows the answer of the last refresh, which may have changed
    // since.
    if (!FMachineJob.CanExecuteMDI()) return false;
    FExecuteButton->setFocus();
    // The CNC manager reports its own refusals and the compiler its errors.
    return FMachineJob.ExecuteMDI(FMDICodeEditor->GetText());
  });
}

void TMDICommandsFrame::FocusCommand() {
  if (FMDICodeEditor->isEnabled()) FMDICodeEditor->SetFocus();
}

void TMDICommandsFrame::ShowGCodeLine(int32_t Line) {
  // Uses the same margin of 2 lines as the following in UpdateObjects. The line is brought into
  // place before the panel is shown and raised above its siblings.
  FMDICodeEditor->MoveToLineAndCenter(Line, kMDIFollowLimits);
  show();
  raise();
  // A focus that cannot be given (a disabled editor) is not an error.
  FMDICodeEditor->SetFocus();
}
