/*
 * Lays out the info panel once in the constructor and afterwards only rewrites its labels.
 * UpdateObjects gathers everything the values depend on into a TShownInputs, compares it with the
 * one last shown and returns early when they are equal. A mode button goes through ActionExecute,
 * which stores the mode, flags the change and calls UpdateObjects. ShowLimitValue leaves the
 * program line of a crossed limit in a label's "tag" property, and the event filter hands a
 * clicked label to InfoInClick, which reads it back.
 */
#include "vxMachiningInfoFrame.h"

#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxMachineFrameUtils.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"
#include "vxUnitsLabels.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kInfoRowPitch = 18;
constexpr int kInfoRowHeight = 16;
constexpr int kInfoCaptionLeft = 10;
constexpr int kInfoValueWidth = 84;
// Lines of the editor's window kept between the shown line and either edge.
constexpr int32_t kInfoEditorLimits = 2;
// Indexed by kind 0..2 as in TCPValue and JointsValue. The words go into the captions and the
// labels' object names alike, so changing one renames the labels too.
const char* const kInfoKinds[3] = {"Min", "Max", "Length"};

QFont InfoFont(bool Bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  font.setBold(Bold);
  return font;
}

}  // namespace

// The three links are kept as references and Project as a pointer, so they have to outlive the
// frame. Project may be null; the panel then shows default values with its labels disabled.
TMachiningInfoFrame::TMachiningInfoFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                         IMachineProgramLink& MachineProgram, IDesktopProjectLink* Project,
                                         QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineProgram(MachineProgram),
      FProject(Project) {
  setObjectName(QStringLiteral("MachiningInfoFrame"));
  const TFloatPanelParts parts = BuildFloatPanel(this, kWidth, kHeight, _(" Machining Info  "));
  QWidget* root = parts.RootPanel;
  // The width left inside the 1-pixel outline on both sides: 188 - 2 = 186.
  const int inner = kWidth - 2;

  FToolPathInfoPanel = new QWidget(root);
  FToolPathInfoPanel->setObjectName(QStringLiteral("ToolPathInfoPanel"));
  // A header and four rows at a pitch of 18 plus 4 give a height of 94, from 25 below the title
  // bar. bottom() is the last row of pixels, 118, so the toolbar starts at 122 and the extents at
  // 154.
  FToolPathInfoPanel->setGeometry(0, kFloatPanelTitleHeight + 2, inner, 5 * kInfoRowPitch + 4);
  auto* header = new QLabel(_("Tool Path "), FToolPathInfoPanel);
  header->setObjectName(QStringLiteral("InfoToolPathLabel"));
  header->setFont(InfoFont(true));
  header->setGeometry(4, 2, inner - 8, kInfoRowHeight);
  FToolPathLabels.push_back(header);
  const char* const toolPathRows[4][2] = {{"In Fast", "InfoToolPathInFast"},
                                          {"In Feed", "InfoToolPathInFeed"},
                                          {"Total Path", "InfoTotalPath"},
                                          {"Planned Time", "InfoWorkPlannedTime"}};
  for (int i = 0; i < 4; ++i)
    FToolPathValues[size_t(i)] = AddRow(FToolPathInfoPanel, 2 + kInfoRowPitch * (i + 1), _(toolPathRows[i][0]),
                                        QLatin1String(toolPathRows[i][1]), false);
  FToolPathValues[3]->setText(QStringLiteral("00:00:00"));

  auto* toolBarPanel = new QWidget(root);
  toolBarPanel->setObjectName(QStringLiteral("FeaturesToolBarPanel"));
  const int toolBarTop = FToolPathInfoPanel->geometry().bottom() + 4;
  toolBarPanel->setGeometry(0, toolBarTop, inner, 28);
  // The toolbar: three check buttons sharing its width.
  FToolBar = toolBarPanel;
  // The styler: pressed and hot buttons outlined in blue, hot 0xD2BDB6 and pressed 0xB59285 (0x00BBGGRR).
  toolBarPanel->setStyleSheet(
      QStringLiteral("QToolButton { padding: 1px; border: 1px solid transparent; }"
                     "QToolButton:hover { background: #B6BDD2; border: 1px solid #0000FF; }"
                     "QToolButton:checked { background: #8592B5; border: 1px solid #0000FF; }"));
  const char* const actions[3][2] = {
      {"TCP", "TCPInfoAction"}, {"Joints Fast", "JointsFastInfoAction"}, {"Joints Feed", "JointsFeedInfoAction"}};
  // Toolbar order: "TCP", "Joints Feed", "Joints Fast".
  const int buttonWidths[3] = {44, 66, 66};
  // The buttons stand at 3, 49 and 117 and the last one ends at 183, within the inner width of
  // 186.
  int x = 3;
  // The order on screen differs from the enum, but actions and FModeActions are both indexed by
  // the mode's value, so moving a button here does not change what it selects.
  for (int mode : {int(inmdTCP), int(inmdJointsFeed), int(inmdJointsFast)}) {
    auto* action = new QAction(_(actions[mode][0]), this);
    action->setObjectName(QLatin1String(actions[mode][1]));
    action->setCheckable(true);
    // triggered comes from a user's click and not from setChecked, so the check marks set by
    // UpdateObjects do not run the command again.
    connect(action, &QAction::triggered, this, [this, mode]() { ActionExecute(TInfoMode(mode)); });
    auto* button = new QToolButton(toolBarPanel);
    button->setDefaultAction(action);
    button->setFont(InfoFont(false));
    button->setGeometry(x, 2, buttonWidths[mode == inmdTCP ? 0 : 1], 24);
    x += button->width() + 2;
    FModeActions[size_t(mode)] = action;
  }

  // Both extents panels take the same 375 pixels, and only one is visible at a time. The TCP panel
  // needs 20 rows of 18, or 360, and the joints panel 19 rows, or 342, so two more rows would no
  // longer fit the TCP panel.
  const int extentsTop = toolBarTop + 32;
  const int extentsHeight = kHeight - 2 - extentsTop;
  FTCPInfoPanel = new QWidget(root);
  FTCPInfoPanel->setObjectName(QStringLiteral("TCPInfoPanel"));
  FTCPInfoPanel->setGeometry(0, extentsTop, inner, extentsHeight);
  int y = 0;
  const char* const tcpHeaders[2] = {"TCP Extents in Fast", "TCP Extents in Feed"};
  for (int feed = 0; feed < 2; ++feed) {
    auto* h = new QLabel(_(tcpHeaders[feed]), FTCPInfoPanel);
    h->setFont(InfoFont(true));
    h->setGeometry(4, y, inner - 8, kInfoRowHeight);
    FTCPLabels.push_back(h);
    y += kInfoRowPitch;
    for (int kind = 0; kind < 3; ++kind)
      for (int a = 0; a < 3; ++a) {
        // The caption is put together first and translated as a whole, so the translations need
        // entries such as "Min X".
        const QString caption = QLatin1String(kInfoKinds[kind]) + QLatin1Char(' ') + AxisLetterText(a);
        const QString name = QStringLiteral("InfoIn%1%2%3")
                                 .arg(feed ? QStringLiteral("Feed") : QStringLiteral("Fast"),
                                      QLatin1String(kInfoKinds[kind]), AxisLetterText(a));
        // Only Min and Max can be clicked, since a length has no limit and so no line to go to.
        FTCPValues[size_t(feed)][size_t(kind)][size_t(a)] = AddRow(FTCPInfoPanel, y, _(caption), name, kind < 2);
        y += kInfoRowPitch;
      }
  }
  FJointsInfoPanel = new QWidget(root);
  FJointsInfoPanel->setObjectName(QStringLiteral("JointsInfoPanel"));
  FJointsInfoPanel->setGeometry(0, extentsTop, inner, extentsHeight);
  FJointsExtentsLabel = new QLabel(FJointsInfoPanel);
  FJointsExtentsLabel->setObjectName(QStringLiteral("JointsExtentsLabel"));
  FJointsExtentsLabel->setFont(InfoFont(true));
  FJointsExtentsLabel->setGeometry(4, 0, inner - 8, kInfoRowHeight);
  FJointsLabels.push_back(FJointsExtentsLabel);
  y = kInfoRowPitch;
  for (int kind = 0; kind < 3; ++kind)
    for (int a = 0; a < 6; ++a) {
      const QString caption = QLatin1String(kInfoKinds[kind]) + QLatin1Char(' ') + AxisLetterText(a);
      FJointsValues[size_t(kind)][size_t(a)] =
          AddRow(FJointsInfoPanel, y, _(caption),
                 QStringLiteral("Joints") + QLatin1String(kInfoKinds[kind]) + AxisLetterText(a), kind < 2);
      y += kInfoRowPitch;
    }
  FJointsInfoPanel->hide();
  UpdateProperties();
  // Has to come after all labels exist. FInfoModeChanged starts as true, so this first call also
  // presses the TCP button.
  UpdateObjects();
}

// Adds a caption and its value label to Panel and to that panel's label group, through which
// UpdateObjects enables or disables them together. The group is chosen by comparing Panel with the
// members, so the panel member has to be assigned before its first row is added. The caption spans
// 10 to 94 and the value 94 to 178.
QLabel* TMachiningInfoFrame::AddRow(QWidget* Panel, int Y, const QString& Caption, const QString& Name,
                                    bool Clickable) {
  const int inner = kWidth - 2;
  auto* caption = new QLabel(Caption, Panel);
  caption->setFont(InfoFont(false));
  caption->setGeometry(kInfoCaptionLeft, Y, inner - kInfoValueWidth - kInfoCaptionLeft - 8, kInfoRowHeight);
  auto* value = new QLabel(Panel);
  value->setObjectName(Name);
  value->setFont(InfoFont(false));
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setGeometry(inner - kInfoValueWidth - 8, Y, kInfoValueWidth, kInfoRowHeight);
  // A tag of 0 means that there is no line to jump to.
  value->setProperty("tag", 0);
  if (Clickable) value->installEventFilter(this);
  std::vector<QLabel*>& group = Panel == FToolPathInfoPanel ? FToolPathLabels
                                : Panel == FTCPInfoPanel    ? FTCPLabels
                                                            : FJointsLabels;
  group.push_back(caption);
  group.push_back(value);
  return value;
}

void TMachiningInfoFrame::UpdateProperties() {
  // Without program settings the border keeps its present colour.
  if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
    SetFloatPanelBorderColor(this, settings->FloatPanelsBorderColor);
}

void TMachiningInfoFrame::ActionExecute(TInfoMode Mode) {
  if (FInUpdate) return;
  if (Mode == FInfoMode) {
    // The mode already shown only keeps its button pressed.
    FModeActions[Mode]->setChecked(true);
    return;
  }
  FInfoMode = Mode;
  FInfoModeChanged = true;
  UpdateObjects();
}

void TMachiningInfoFrame::ShowLimitValue(QLabel* Label, bool Red, int32_t Line) {
  SetLabelColor(Label, Red ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  const int32_t tag = Red ? Line : 0;
  if (Label->property("tag").toInt() != tag) Label->setProperty("tag", tag);
}

void TMachiningInfoFrame::UpdateObjects() {
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    // Done ahead of the comparison below, because the buttons' check marks are not part of the
    // compared inputs. The actions are in no exclusive group; this loop is what leaves exactly one
    // of them checked.
    if (FInfoModeChanged) {
      FInfoModeChanged = false;
      for (int m = 0; m < 3; ++m)
        if (FModeActions[size_t(m)]->isChecked() != (m == FInfoMode))
          FModeActions[size_t(m)]->setChecked(m == FInfoMode);
      SetVisibleIfChanged(FTCPInfoPanel, FInfoMode == inmdTCP);
      SetVisibleIfChanged(FJointsInfoPanel, FInfoMode != inmdTCP);
    }
    const bool feed = FInfoMode == inmdJointsFeed;
    if (FInfoMode != inmdTCP)
      SetTextIfChanged(FJointsExtentsLabel, feed ? _("Joints Extents in Feed") : _("Joints Extents in Fast"));
    TShownInputs in;
    for (int a = 0; a < 6; ++a) in.Enabled[size_t(a)] = FMachineState.IsAxisEnabled(a, 63);
    // Without a project the default info takes part in the comparison like any other, so losing
    // the project's data also redraws the panel.
    in.Info = FProject ? FProject->ToolPathInfo() : TCNCToolPathInfo{};
    in.HasInfo = FProject && FProject->HasInfo();
    in.Mode = FInfoMode;
    in.Units = GetCurrentUnitsMode();
    // Values within their limits are painted in the palette's text colour, so a changed palette
    // has to count as a change.
    in.TextColour = palette().color(QPalette::WindowText).rgba();
    // Minima go to 0..5 and maxima to 6..11, so X uses 0 and 6. In TCP mode the array stays zero,
    // and a changed limit then causes no redraw.
    if (FInfoMode != inmdTCP)
      for (int a = 0; a < 6; ++a) {
        const char letter = AxisLetterText(a).at(0).toLatin1();
        in.FixedLimits[size_t(a)] = FMachineState.GetFixedMinForAxis(letter);
        in.FixedLimits[size_t(a + 6)] = FMachineState.GetFixedMaxForAxis(letter);
      }
    // FShown is empty before the first refresh and so compares unequal, which makes that refresh
    // write every value of the shown panel. The mode is part of the inputs, so the panel switched
    // to is filled even when the results are the same.
    if (FShown == in) return true;
    FShown = in;
    const TCNCToolPathInfo& info = in.Info;
    const std::array<bool, 6>& enabled = in.Enabled;
    for (QLabel* l : FToolPathLabels) SetEnabledIfChanged(l, in.HasInfo);
    ShowLengthValue(info.PathDistanceFast, FToolPathValues[0]);
    ShowLengthValue(info.PathDistanceFeed, FToolPathValues[1]);
    ShowLengthValue(info.PathDistanceTotal, FToolPathValues[2]);
    SetTextIfChanged(FToolPathValues[3], FormatElapsedMs(info.WorkPlannedTime, false));
    if (FInfoMode == inmdTCP) {
      for (QLabel* l : FTCPLabels) SetEnabledIfChanged(l, in.HasInfo);
      const TCNCCartesianData* data[2][3] = {
          {&info.MinTCPPositionFast, &info.MaxTCPPositionFast, &info.LenTCPPositionFast},
          {&info.MinTCPPositionFeed, &info.MaxTCPPositionFeed, &info.LenTCPPositionFeed}};
      // Indexed by fast or feed, then by min or max. The TCP values turn red by these recorded
      // lines, whereas the joints view compares its values with the limits.
      const TCNCAxesTrespassed* lines[2][2] = {{&info.LineMinTrespassedFast, &info.LineMaxTrespassedFast},
                                               {&info.LineMinTrespassedFeed, &info.LineMaxTrespassedFeed}};
      for (int f = 0; f < 2; ++f)
        for (int kind = 0; kind < 3; ++kind)
          for (int a = 0; a < 3; ++a) {
            QLabel* label = FTCPValues[size_t(f)][size_t(kind)][size_t(a)];
            ShowAxisValue(a + 1, (*data[f][kind])[a], label);
            // Lengths have no limit, and lines has only two kinds, so going on would read past its
            // end.
            if (kind == 2) continue;
            const int32_t line = (*lines[f][kind])[a];
            ShowLimitValue(label, enabled[size_t(a)] && line > 0, line);
          }
    } else {
      for (QLabel* l : FJointsLabels) SetEnabledIfChanged(l, in.HasInfo);
      const TCNCAxesData& min = feed ? info.MinJointsPositionFeed : info.MinJointsPositionFast;
      const TCNCAxesData& max = feed ? info.MaxJointsPositionFeed : info.MaxJointsPositionFast;
      const TCNCAxesData& len = feed ? info.LenJointsPositionFeed : info.LenJointsPositionFast;
      const TCNCAxesTrespassed& minLines = feed ? info.LineMinTrespassedFeed : info.LineMinTrespassedFast;
      const TCNCAxesTrespassed& maxLines = feed ? info.LineMaxTrespassedFeed : info.LineMaxTrespassedFast;
      for (int a = 0; a < 6; ++a) {
        // The limits are board integers in thousandths.
        const bool minRed = enabled[size_t(a)] && min[a] < in.FixedLimits[size_t(a)] / 1000;
        const bool maxRed = enabled[size_t(a)] && max[a] > in.FixedLimits[size_t(a + 6)] / 1000;
        ShowAxisValue(a + 1, min[a], FJointsValues[0][size_t(a)]);
        ShowAxisValue(a + 1, max[a], FJointsValues[1][size_t(a)]);
        ShowAxisValue(a + 1, len[a], FJointsValues[2][size_t(a)]);
        ShowLimitValue(FJointsValues[0][size_t(a)], minRed, minLines[a]);
        ShowLimitValue(FJointsValues[1][size_t(a)], maxRed, maxLines[a]);
      }
    }
    return true;
  });
  FInUpdate = false;
}

// Does nothing without an active editor, with a disabled one, or on a value whose tag is 0.
void TMachiningInfoFrame::InfoInClick(QLabel* Value) {
  IGCodeEditor* editor = FMachineProgram.ActiveGCodeEditor();
  const int32_t line = Value->property("tag").toInt();
  if (!editor || !editor->GetEnabled() || line <= 0) return;
  editor->MoveToLineAndCenter(line, kInfoEditorLimits);
}

bool TMachiningInfoFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease)
    if (auto* label = qobject_cast<QLabel*>(Watched)) InfoInClick(label);
  // The click is passed on rather than consumed, so the label still gets its normal handling.
  return QWidget::eventFilter(Watched, Event);
}
