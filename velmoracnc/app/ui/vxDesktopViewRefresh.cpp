// The main window's periodic refresh: UpdateView pulls everything the window shows from the CNC manager, the board
// monitor's cache, the settings and the project, in a fixed order, once per tick of the 1 ms timer. Controls are
// written only when their value changes (pictures by index, HTML texts compared trimmed, pressed states, visibility),
// so an idle machine costs no repaint.
#include "vxDesktopView.h"

#include "vxCNCToolBarActions.h"
#include "vxGCodeToolsActions.h"
#include "vxMachineActions.h"
#include "vxMachineToolBarActions.h"
#include "vxPageActions.h"

#include "vxAlarmsWarningsManager.h"
#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProcessMemory.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerTypes.h"
#include "vxQtColor.h"
#include "vxStatusBarFrame.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxToolBarUtils.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

// The tool length compensation mode while it is cancelled (G49).
constexpr double kLengthCompensationCancelled = 49;
// Board symbols of the board's zero requests, by axis.
const char* const kZeroRequestSymbols[6] = {"INTFMON.ReqZeroPrgX", "INTFMON.ReqZeroPrgY", "INTFMON.ReqZeroPrgZ",
                                            "INTFMON.ReqZeroPrgA", "INTFMON.ReqZeroPrgB", "INTFMON.ReqZeroPrgC"};
// Board values and texts shown with at most this many decimals, trailing zeros and a bare point removed.
constexpr int kStatusDecimals = 4;
constexpr int kTrimAll = 3;
// Editor: lines kept between the executing line and the window's edge before it scrolls.
constexpr int32_t kEditorCentreLimits = 2;
// Banner deadline once the blinking is over.
constexpr int64_t kBannerOver = std::numeric_limits<int64_t>::max();

bool In(TStateMachine State, std::initializer_list<TStateMachine> States) {
  return std::find(States.begin(), States.end(), State) != States.end();
}

// A step whose failure counts as its "unavailable" case: the failure is logged and Fallback runs.
template <class F, class G>
void StepOr(const char* Where, F&& Body, G&& Fallback) {
  try {
    Body();
  } catch (...) {
    LogCaughtException(lcAppUi, Where);
    Fallback();
  }
}

QString FormatStatusValue(TUnitsMode Mode, double Value, TUnitsDataType Type) {
  return FormatUnitsValueEx(Mode, Value, Type, kTrimAll, kStatusDecimals);
}

}  // namespace

void TDesktopView::UpdateView() {
  FInUpdate = true;
  try {
    RefreshFirstUpdateAfterShow();
    if (!CmdLine().NotCheckCpuState) RefreshCheckBoardCPUState();
    FManager.UpdateCNCSystemInfo();
    TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
    if (monitor) {
      monitor->UpdateBlockA(0);
      monitor->UpdateBlockB(0);
      monitor->UpdateBlockC(0);
    }
    const TDesktopSnapshot s = Snapshot();
    RefreshChangedFile(s);
    RefreshUpdateBanner();
    FCNCToolBarActions->RefreshHomingButton(s);
    FCompileEvents.UpdateConnectionStatusText();
    RefreshSpindlePhase(s);
    FCNCToolBarActions->RefreshFunctionButtons(s);
    RefreshStateName(s);
    if (FFrames.GLSceneFrame && !In(s.State, {smRun, smPause, smRetract}))
      FFrames.GLSceneFrame->SetUserMessage(QString());
    RefreshFrames();
    FMachineActions->RefreshJobButtons(s);
    RefreshAlarmLabels();
    RefreshProgress(s);
    RefreshWorkCoordinates(s);
    RefreshToolInUse(s);
    RefreshEditor(s);
    if (FFrames.FeedSpindleFrame) FFrames.FeedSpindleFrame->UpdateObjects();
    FCNCToolBarActions->RefreshProbeImage(s);
    RefreshSoftLimitsBanner(s);
    RefreshPlasmaInfo(s);
    if (FFrames.PlasmaPlotFrame) FFrames.PlasmaPlotFrame->UpdateObjects();
    if (FFrames.WorkOrderManagementFrame) FFrames.WorkOrderManagementFrame->UpdateObjects();
    RefreshZeroRequests(s);
    FPositionPopupAutoPopup = s.MachineMode && FCoordinatesMode == comdProgram;
    RefreshModes();
    if (FFrames.DROFrame) FFrames.DROFrame->UpdateObjects(FCoordinatesMode);
    // The overrides page shows only in its features mode (the work page otherwise): its refresh is skipped while the
    // work page shows, and done on the tick that turns to it, before the page is shown below.
    if (FFrames.FeatureOverridesFrame && FFeaturesMode != femdWork) FFrames.FeatureOverridesFrame->UpdateObjects();
    RefreshJogAndOverride(s);
    if (FFeaturesModeChanged) {
      FFeaturesModeChanged = false;
      const bool work = FFeaturesMode == femdWork;
      SetToolBarButtonDown(FActions.Action(TActionId::FeatureWorkItem), work);
      SetToolBarButtonDown(FActions.Action(TActionId::FeatureOverridesItem), !work);
      Area(QStringLiteral("FeatureWorkPanel"))->setVisible(work);
      Area(QStringLiteral("FeatureOverridesPanel"))->setVisible(!work);
    }
    RefreshMachineAvailable();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
  FInUpdate = false;
  try {
    RefreshTitle();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO, "title");
  }
}

// The initial 3D view once the window was shown.
void TDesktopView::RefreshFirstUpdateAfterShow() {
  if (!FIsFirstUpdateAfterShow) return;
  FIsFirstUpdateAfterShow = false;
  if (FFrames.GLSceneFrame) {
    const TProgramSettings& s = *FManager.ProgramSettings();
    FFrames.GLSceneFrame->BeginUpdate();
    const int view = s.InitialView;
    if (view >= gcvm_Front && view <= gcvm_ISO_8) {
      FFrames.GLSceneFrame->ZoomToFit(view);
    } else if (view >= gcvm_CustomView1 && view <= gcvm_CustomView4) {
      const TGLSceneCameraViewInfo* infos[] = {&s.SceneCameraViewInfo01, &s.SceneCameraViewInfo02,
                                               &s.SceneCameraViewInfo03, &s.SceneCameraViewInfo04};
      FFrames.GLSceneFrame->SetCameraViewInfo(*infos[view - gcvm_CustomView1]);
      // The toolbar's view button follows the custom view now, not at the next pass over the actions.
      UpdateActions(*FCNCToolBarActions);
    }
    FFrames.GLSceneFrame->EndUpdate();
  }
  if (CmdLine().OpenAsMinimized) showMinimized();
}

// A board whose application does not run is disconnected, and the operator told why. The board lock is held
// for the disconnection only: the board thread must not wait on it while the message waits for the operator.
void TDesktopView::RefreshCheckBoardCPUState() {
  if (FManager.ConnectionState() != cncs_Connected) return;
  TTargetKyronAccess* access = FManager.TargetKyronAccess();
  if (!access) return;
  const uint8_t mode = access->GetKyronMode();
  if (mode == kKyronModeUnavailable || mode == kKyronModeRun) return;
  FUpdateTimer.stop();
  {
    TTargetKyronLock lock(*access);
    lock.Target().Disconnect();
  }
  FCNCToolBar->repaint();
  try {
    ShowCustomMessage(_("Invalid CNC Board CPU State"), QString(),
                      _("CNC Board in wrong CPU state (%1).\\nConnection was been closed !\\n\\nTry to reboot it and "
                        "connect again.")
                          .arg(KyronModeName(mode)),
                      QString(), {_("OK")}, tiError);
  } catch (...) {
    FUpdateTimer.start();
    throw;
  }
  FUpdateTimer.start();
}

// The program file changed on disk.
void TDesktopView::RefreshChangedFile(const TDesktopSnapshot& S) {
  if (!FProject || !FProject->FileChangedExternally()) return;
  if (!S.Settings->EnableCheckChangedFile) {
    FProject->ClearFileChangedExternally();
    return;
  }
  const bool ready = S.State == smDisconnected || S.State == smIdle;
  const TCheckChangedFileAction action = S.Settings->CheckChangedFileAction;
  const bool ask = action == ccfaAskIfReady || action == ccfaAskWhenReady;
  const bool dropWhenBusy = action == ccfaAskIfReady || action == ccfaLoadIfReady;
  if (ready || dropWhenBusy) FProject->ClearFileChangedExternally();
  if (ready) PostDesktopMessage(ask ? dmsg_ProjectChangedExternallyAsk : dmsg_ProjectChangedExternallyReload);
}

// Status field 6 blinks for a while once an update is found, then stays as plain text.
void TDesktopView::RefreshUpdateBanner() {
  if (!FUpdateManager || !FUpdateManager->HasUpdate()) {
    FStatusBarFrame->UpdateStatusBarText(sbfUpdateBanner, QString(), false);
    FHasUpdateTime = 0;
    return;
  }
  const int64_t now = GetTickCount64();
  if (FHasUpdateTime == 0) FHasUpdateTime = now + kUpdateBannerBlinkMs;
  const QString text = _("Sofware Update Available !");
  if (FHasUpdateTime < now || FHasUpdateTime == kBannerOver) {
    FStatusBarFrame->UpdateStatusBarText(sbfUpdateBanner, text, false);
    FHasUpdateTime = kBannerOver;
  } else {
    FStatusBarFrame->UpdateStatusBarText(
        sbfUpdateBanner,
        QStringLiteral("<FONT color=\"#000000\"><B><BLINK>") + text + QStringLiteral("</BLINK></B></FONT>"), false);
  }
}

// Status field 8.
void TDesktopView::RefreshSpindlePhase(const TDesktopSnapshot& S) {
  const QString inner = S.BlockAValid ? SpindlePhaseText(S.Monitor->SpindlePhase()) : QString();
  FStatusBarFrame->UpdateStatusBarText(
      sbfSpindlePhase,
      QStringLiteral("<FONT color=\"#000000\"><B><BLINK>") + inner + QStringLiteral("</BLINK></B></FONT>"), false);
}

// Status field 3; a changed state brings the machine toolbar, the homing menu and the scene up to date at
// once (the pass over every action comes only every 250 ms).
void TDesktopView::RefreshStateName(const TDesktopSnapshot& S) {
  if (S.State != FStateMachine) {
    FStateMachine = S.State;
    FActions.Update(*FMachineToolBarActions, S);
    FMachineActions->UpdateHoming(S);
    ApplySceneSettings();
  }
  FStatusBarFrame->UpdateStatusBarText(sbfMachineState, StateMachineName(S.State), false);
}

// The floating panels that the refresh brings up to date.
std::array<IDesktopFrame*, 6> TDesktopView::RefreshedFloatingPanels() const {
  return {FFrames.FloatPanelInfo,
          FFrames.FloatPanelPlasmaControls,
          FFrames.FloatPanelCustomValues,
          FFrames.FloatPanelDynamicOffsets,
          static_cast<IDesktopFrame*>(FFrames.FloatPanelMDICommands),
          static_cast<IDesktopFrame*>(FFrames.FloatPanelSimulatorControls)};
}

// A floating panel shows only what its refresh writes: one that is hidden is skipped, and refreshed when it is
// shown (RefreshPanelsWhenShown), so that the tick does no work that nobody sees.
void TDesktopView::RefreshFrames() {
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateWorkData();
  for (IDesktopFrame* f : RefreshedFloatingPanels())
    if (f && !f->Widget()->isHidden()) f->UpdateObjects();
}

namespace {

// Refreshes a panel when it is shown. A child of the panel's widget, it goes with the panel.
class TShownPanelRefresh final : public QObject {
 public:
  explicit TShownPanelRefresh(IDesktopFrame& Frame) : QObject(Frame.Widget()), FFrame(Frame) {
    Frame.Widget()->installEventFilter(this);
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && Watched == parent())
      CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
        FFrame.UpdateObjects();
        return true;
      });
    return false;
  }

 private:
  IDesktopFrame& FFrame;
};

}  // namespace

void TDesktopView::RefreshPanelsWhenShown() {
  for (IDesktopFrame* f : RefreshedFloatingPanels())
    if (f) new TShownPanelRefresh(*f);
}

// The current alarm (or else warning) line above the job buttons. The texts come from the board's alarm
// catalogue and the messages file: shown as plain text.
void TDesktopView::RefreshAlarmLabels() {
  const TAlarmsWarningsManager* alarms = FManager.AlarmsWarningsManager();
  QString alarmText, warningText;
  if (alarms && alarms->HasAlarmsCurrent()) {
    alarmText = QStringLiteral("<P align=\"right\"><FONT color=\"#FF0000\"><B>") +
                alarms->ActiveAlarmInfo().Text.toHtmlEscaped() + QStringLiteral("</B></FONT></P>");
  } else if (alarms && alarms->HasWarningsCurrent()) {
    warningText = QStringLiteral("<P align=\"right\"><FONT color=\"#BC3B00\"><B>") +
                  alarms->ActiveWarningInfo().Text.toHtmlEscaped() + QStringLiteral("</B></FONT></P>");
  }
  QWidget* alarmPanel = Area(QStringLiteral("CNCAlarmPanel"));
  QWidget* controlsPanel = Area(QStringLiteral("CNCControlsPanel"));
  if (!alarmText.isEmpty()) {
    SetHTMLabelText(alarmText, FCurrentAlarmLabel, false);
    SetHTMLabelText(QString(), FCurrentWarningLabel, false);
    SetVisibleIfChanged(alarmPanel, true);
    SetVisibleIfChanged(controlsPanel, false);
    SetVisibleIfChanged(FCurrentWarningLabel, false);
    SetVisibleIfChanged(FResetWarningsItemTB, false);
  } else {
    SetHTMLabelText(QString(), FCurrentAlarmLabel, false);
    SetVisibleIfChanged(alarmPanel, false);
    SetVisibleIfChanged(controlsPanel, isVisible());
    SetHTMLabelText(warningText, FCurrentWarningLabel, false);
    SetVisibleIfChanged(FCurrentWarningLabel, !warningText.isEmpty());
    SetVisibleIfChanged(FResetWarningsItemTB, !warningText.isEmpty());
  }
}

// The status bar's progress: the field bus start-up, or the board's buffer level while a program runs; none otherwise.
void TDesktopView::RefreshProgress(const TDesktopSnapshot& S) {
  if (S.BlockAValid && S.State == smInitFieldBus) {
    FStatusBarFrame->UpdateStatusBarProgress(true, S.Monitor->FieldBusProgress(), false);
  } else if (S.BlockAValid && In(S.State, {smRun, smPause, smScan3D, smRetract})) {
    FStatusBarFrame->UpdateStatusBarProgress(true, S.Monitor->BufferLevel(), false);
  } else {
    FStatusBarFrame->UpdateStatusBarProgress(false, 0, false);
  }
}

// Status field 1, the active work coordinate system with its offsets.
void TDesktopView::RefreshWorkCoordinates(const TDesktopSnapshot& S) {
  QString text;
  const TUnitsMode units = S.Settings->UnitsMode;
  const auto axes = [&](const std::function<double(int)>& Value) {
    QString out;
    for (int a = 0; a < 6; ++a) {
      if (!S.AxisEnabled[size_t(a)]) continue;
      out += QString(AxisLetterChar(a)) + QLatin1Char(':') +
             FormatStatusValue(units, Value(a), a < 3 ? udtpSpace : udtpAngle) + QLatin1Char(' ');
    }
    return out;
  };
  if (S.AxesMask == 0) {
    text = _("No Axis Enabled");
  } else if (S.State == smDisconnected) {
    const TNGCParameters* p = FManager.NGCParameters();
    const QString name = p ? TNGCParameters::GetWCSName(int32_t(std::trunc(p->GetValue(nspActiveWCS)))) : QString();
    if (!name.isEmpty())
      text = name + QStringLiteral(" - ") + axes([p](int a) { return p->GetValue(p->GetCoordSystemIndex(a + 1)); });
  } else if (!In(S.State, {smInit, smInitFieldBus, smAlarm, smHoming, smMeasureTool, smWaitMainPower}) &&
             S.State <= smRetract) {
    const QString name = S.Monitor ? TNGCParameters::GetWCSName(S.Monitor->OriginID()) : QString();
    if (!name.isEmpty())
      text = QStringLiteral("<B>") + name + QStringLiteral(" - ") +
             axes([&S](int a) { return S.Monitor->Offset(a) / 1000.0; });
  }
  FStatusBarFrame->UpdateStatusBarText(sbfWorkCoordinates, text, false);
}

// Status field 2, the tool in the spindle with its offsets.
void TDesktopView::RefreshToolInUse(const TDesktopSnapshot& S) {
  QString text;
  StepOr(
      Q_FUNC_INFO,
      [&]() {
        int32_t tool = 0, slot = 0;
        double offsets[3] = {0, 0, 0};
        if (S.State == smDisconnected) {
          const TNGCParameters* p = FManager.NGCParameters();
          if (!p) return;
          tool = int32_t(std::trunc(p->GetValue(nspCurrentTool)));
          slot = int32_t(std::trunc(p->GetValue(nspCurrentSlot)));
          if (p->GetValue(nspToolLengthCompensation) != kLengthCompensationCancelled)
            for (int i = 0; i < 3; ++i) offsets[i] = p->GetValue(nspToolOffsetX + i);
        } else if (In(S.State, {smSimulator, smAlarm, smIdle, smJog, smRun, smPause, smLimit, smSafetyIdle, smSafety,
                                smRetract}) &&
                   S.Monitor) {
          tool = S.Monitor->ToolIDInUse();
          slot = S.Monitor->SlotIDInUse();
          offsets[0] = S.Monitor->ToolOffsetX() / 1000.0;
          offsets[1] = S.Monitor->ToolOffsetY() / 1000.0;
          offsets[2] = S.Monitor->ToolOffsetZ() / 1000.0;
        } else {
          return;
        }
        TControllerSettings* board = FManager.ControllerSettings();
        const bool withSlot = board && board->GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                              board->GetValueByName(QStringLiteral("EnableSlotID")) != 0;
        text = withSlot ? QStringLiteral("T%1 Slot:%2 -").arg(tool).arg(slot) : QStringLiteral("T%1 -").arg(tool);
        for (int i = 0; i < 3; ++i) {
          const QChar axis = AxisLetterChar(i);
          text += offsets[i] == 0 ? QStringLiteral(" %1:0").arg(axis)
                                  : QStringLiteral(" <B>%1:%2</B>")
                                        .arg(axis)
                                        .arg(FormatStatusValue(S.Settings->UnitsMode, offsets[i], udtpSpace));
        }
      },
      [&]() { text.clear(); });
  FStatusBarFrame->UpdateStatusBarText(sbfTool, text, false);
}

// The program editor follows the machine: disabled with the executing line centred while a program runs,
// editable with the last executed line marked when idle.
void TDesktopView::RefreshEditor(const TDesktopSnapshot& S) {
  if (!FGCodeEditor) return;
  const TProgramSettings& ps = *S.Settings;
  const auto setActiveLineColour = [this](uint32_t Colour) {
    const QColor c = TColorToQColor(Colour);
    if (!FGCodeEditor->SendScintilla(QsciScintilla::SCI_GETCARETLINEVISIBLE)) FGCodeEditor->setCaretLineVisible(true);
    if (FGCodeEditor->property("activeLineColour").value<QColor>() != c) {
      FGCodeEditor->setProperty("activeLineColour", c);
      FGCodeEditor->setCaretLineBackgroundColor(c);
    }
  };
  const auto look = [&](bool Run) {
    FGCodeEditor->SetEnabled(!Run);
    const uint32_t background = Run ? ps.EditorBackgroundInRunColor : ps.EditorBackgroundInEditColor;
    // The editor's own paper() never follows the lexer's colours: compare with what the settings last applied, so
    // that the settings are applied again only when the run state or the colour changed.
    if (FGCodeEditor->AppliedBackground() != TColorToQColor(background)) FEditorLink.ApplyEditorSettings();
  };
  int32_t idleLine = 0;
  StepOr(
      Q_FUNC_INFO,
      [&]() {
        const bool readOnly = !FCanEdit;
        if (FGCodeEditor->isReadOnly() != readOnly) FGCodeEditor->setReadOnly(readOnly);
        if (FProject) FGCodeEditor->SetGCodeLinePoints(FProject->StartResumePointLines());
        const int32_t boardLine = S.Monitor ? S.Monitor->GCodeLine() : 0;
        if (In(S.State, {smSimulator, smRun, smPause, smMeasureTool, smScan3D, smChangeTool, smRetract})) {
          look(true);
          if (FProject && FProject->CompileMode() >= cmmd_Program) {
            setActiveLineColour(ps.EditorActiveLineRunColor);
            if (FGCodeEditor->GetActGCodeLine() != boardLine) {
              FGCodeEditor->SetActGCodeLine(boardLine);
              if (boardLine >= 1) {
                FGCodeEditor->MoveToLineAndCenter(boardLine, kEditorCentreLimits);
                FGCodeEditor->SetCaretX(1);
              }
            }
          } else {
            setActiveLineColour(ps.EditorBackgroundInRunColor);
          }
        } else if (S.State == smIdle && boardLine >= 1) {
          look(false);
          setActiveLineColour(ps.EditorActiveLineEditColor);
          FGCodeEditor->SetActGCodeLine(boardLine);
          idleLine = boardLine;
        } else {
          look(false);
          setActiveLineColour(ps.EditorActiveLineEditColor);
          FGCodeEditor->SetActGCodeLine(-1);
        }
      },
      [&]() {
        idleLine = 0;
        look(false);
      });
  FInRun = !FGCodeEditor->GetEnabled();
  FLastExecutedLine = idleLine;
}

// The "soft limits disabled" banner acts on changes only.
void TDesktopView::RefreshSoftLimitsBanner(const TDesktopSnapshot& S) {
  if (!FFrames.FloatDisabledSoftLimitsInfo) return;
  const bool show = S.BlockAValid && S.Monitor->JogNoSoftLimitMask() != 0;
  QWidget* banner = FFrames.FloatDisabledSoftLimitsInfo->Widget();
  if (show && banner->isHidden()) {
    banner->show();
    FFrames.FloatDisabledSoftLimitsInfo->SetTimerEnabled(true);
  } else if (!show && !banner->isHidden()) {
    banner->hide();
    FFrames.FloatDisabledSoftLimitsInfo->SetTimerEnabled(false);
  }
}

// The plasma information panel while a plasma tool is in the spindle.
void TDesktopView::RefreshPlasmaInfo(const TDesktopSnapshot& S) {
  if (!FFrames.FloatPlasmaInfo) return;
  bool show = false;
  StepOr(
      Q_FUNC_INFO,
      [&]() {
        TControllerSettings* board = FManager.ControllerSettings();
        const TNGCTools* tools = FManager.NGCTools();
        if (!board || !tools || !S.Monitor || board->GetValueByName(QStringLiteral("PTorchEnabled")) == 0 ||
            S.State == smDisconnected)
          return;
        const int32_t tool = S.Monitor->ToolIDInUse();
        const int32_t index = tool != 0 ? tools->GetToolIndex(tool) : -1;
        show = index != -1 && tools->GetToolType(index) == ngctty_Plasma;
      },
      [&]() { show = false; });
  FFrames.FloatPlasmaInfo->Widget()->setVisible(show);
  if (show) FFrames.FloatPlasmaInfo->UpdateObjects();
}

// Zero requests from the board. A request is acted on only after its reset reached the board, so that a
// failing reset never zeroes the position again on every tick.
void TDesktopView::RefreshZeroRequests(const TDesktopSnapshot& S) {
  if (!S.BlockAValid) return;
  TTargetKyronAccess* access = FManager.TargetKyronAccess();
  const int32_t requests = S.Monitor->ZeroIsRequest();
  if (!access || requests == 0) return;
  for (int a = 0; a < 6; ++a) {
    if (!S.AxisEnabled[size_t(a)] || !(requests & (1 << a))) continue;
    StepOr(
        Q_FUNC_INFO,
        [&]() {
          int32_t value = 0;
          if (!access->ReadValue(value, kZeroRequestSymbols[a], 1) || value == 0) return;
          if (!access->WriteValue(0, kZeroRequestSymbols[a], 1)) {
            qCWarning(lcAppUi) << "zero request of axis" << AxisLetterChar(a) << "not reset on the board; not acted on";
            return;
          }
          FManager.ProgramPositionZero(a + 1);
        },
        []() {});
  }
}

// Pressed states of the mode buttons.
void TDesktopView::RefreshModes() {
  if (FCenterAreaModeChanged) {
    FCenterAreaModeChanged = false;
    for (int i = 0; i < kCenterAreaModeCount; ++i)
      SetToolBarButtonDown(FPageActions->CenterAreaButton(static_cast<TCenterAreaMode>(i)), i == FCenterAreaMode);
    ApplyCenterAreaMode();
  }
  if (FCoordinatesModeChanged) {
    FCoordinatesModeChanged = false;
    SetToolBarButtonDown(FActions.Action(TActionId::CoordinatesProgramItem), FCoordinatesMode == comdProgram);
    SetToolBarButtonDown(FActions.Action(TActionId::CoordinatesMachineItem), FCoordinatesMode == comdMachine);
  }
  FGCodeToolsActions->RefreshBlockDelete();
}

// Jog panel, jog override and status field 7.
void TDesktopView::RefreshJogAndOverride(const TDesktopSnapshot& S) {
  IJogControllerFrame* jog = FFrames.FloatPanelJog;
  const auto jogOff = [&]() {
    if (!jog) return;
    jog->UpdateObjects(S.AxesMask, false, 0);
    jog->DisableOverride();
  };
  const int32_t jogOverride = S.Monitor ? S.Monitor->JogOverride() : 0;
  const int8_t jogStatus = S.Monitor ? S.Monitor->JogStatus() : 0;
  const TUserControlMode mode = FManager.UserControlMode();
  if (S.State == smDisconnected || S.State == smSimulator) {
    jogOff();
    FStatusBarFrame->UpdateStatusBarText(sbfMode, _("Safe Mode"), false);
  } else if (mode == ucmdSafe) {
    FStatusBarFrame->UpdateStatusBarText(sbfMode, _("Safe Mode"), false);
    if (jog) {
      jog->UpdateObjects(S.AxesMask, false, 0);
      jog->EnableOverride(jogOverride, true);
    }
  } else if (mode == ucmdMachine) {
    FStatusBarFrame->UpdateStatusBarText(sbfMode, _("Machine Mode"), false);
    if (In(S.State, {smIdle, smLimit, smSafetyIdle})) {
      FMachineToolBarActions->SetGotoPositionRunnnig(false);
      if (jogStatus == 1 || jogStatus == 2) {
        if (jog) {
          jog->UpdateObjects(S.AxesMask, true, jogOverride);
          jog->EnableOverride(jogOverride, jogStatus == 1);
        }
      } else {
        jogOff();
      }
    } else if (S.State == smJog) {
      if (jog) {
        const bool goingTo = FMachineToolBarActions->GotoPositionRunnnig();
        jog->UpdateObjects(S.AxesMask, !goingTo, goingTo ? 0 : jogOverride);
        jog->EnableOverride(jogOverride, jogStatus != 2);
      }
    } else {
      FMachineToolBarActions->SetGotoPositionRunnnig(false);
      jogOff();
    }
  }
}

// A machine model that comes or goes brings the tools grid up to date.
void TDesktopView::RefreshMachineAvailable() {
  if (!FFrames.GLSceneFrame) return;
  const bool available = FFrames.GLSceneFrame->MachineAvailable();
  if (available == FMachineAvailable) return;
  FMachineAvailable = available;
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->InvalidateToolsGrid();
}

// The window title.
void TDesktopView::RefreshTitle() {
  const QString formal = FProject ? FProject->FileNameFormal() : _("Unnamed");
  QString title = FManager.Machine() == QLatin1String(kDefaultMachineName)
                      ? QStringLiteral(" VelmoraCNC - ") + formal
                      : QStringLiteral(" VelmoraCNC - [") + FManager.Machine() + QStringLiteral("] - ") + formal;
  if (FProject && FProject->Modified()) title += QLatin1Char('*');
  if (CmdLine().ShowParsedCanonsAtSecond) {
    const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
    title += QStringLiteral(" - PCS %1").arg(monitor ? monitor->ParsedCanonsAtSecond() : 0);
  }
  if (CmdLine().ShowResolution)
    title += QStringLiteral(" - [ W: %1 - H: %2 ]").arg(frameGeometry().width()).arg(frameGeometry().height());
  if (CmdLine().ShowUsedMemory) {
    const TProcessMemory memory = ReadProcessMemory();
    const auto text = [](int64_t Bytes) { return Bytes < 0 ? QStringLiteral("n/a") : QString::number(Bytes); };
    title += QStringLiteral(" - [ APP: %1 - PRC: %2 ]").arg(text(memory.AllocatedBytes), text(memory.ResidentBytes));
  }
  if (windowTitle() != title) setWindowTitle(title);
}
