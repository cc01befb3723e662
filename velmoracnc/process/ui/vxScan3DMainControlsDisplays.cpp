// The per-tick displays of the scan panel, in the order they run.
#include "vxCNCManagerRoles.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneFrame.h"
#include "vxGLSceneLines.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCPositions.h"
#include "vxProcessLog.h"
#include "vxProgramSettings.h"
#include "vxScan3DMainControlsFrame.h"
#include "vxTimeUtils.h"
#include "vxUnitsLabels.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const char* const kAnalysisModeNames[4] = {"Mapping with Probe", "Surface with Probe", "Mapping with Laser",
                                           "Surface with Laser"};
const QString kReadOnlyCreamStyle = QStringLiteral("QLineEdit { background: #FFFBF0; }");

// The display methods run on every 1 ms tick, so the text is written only when it differs, which
// spares the label a needless layout and repaint. A null label is accepted and ignored.
void SetLabelText(QLabel* L, const QString& Text) {
  if (L && L->text() != Text) L->setText(Text);
}
void SetControlEnabled(QWidget* W, bool Enabled) {
  if (W && W->isEnabled() != Enabled) W->setEnabled(Enabled);
}
// Setting a style sheet makes Qt polish the widget again even when the text is the same, so the
// comparison matters more here than for labels. Unlike the two helpers above, this one needs a
// non-null widget.
void SetControlStyle(QWidget* W, const QString& Style) {
  if (W->styleSheet() != Style) W->setStyleSheet(Style);
}
QString Mm(double Value) { return QString::asprintf("%.3f", Value); }

}  // namespace

// The controller takes its step first, so all the displays below read the phase that this step has
// left. The scene objects and the actions are brought up to date on each tick, also while the
// frame is hidden.
void TScan3DMainControlsFrame::UpdateTimerTimer() {
  FController.UpdateTimerTimer();
  const TScanPhase phase = FController.ScanPhase();
  if (phase != FLastPhase) {
    // The rate is reset only on the tick that sees the change to this phase. Without the
    // comparison with FLastPhase it would start again on each tick for as long as the phase lasts.
    if (phase == scph_AcquiringStart) FPointsRate.Reset(FController.NowMs());
    FLastPhase = phase;
  }
  // The controls of a hidden frame show nothing: the 1 ms tick leaves them, and showEvent brings them up to date. The
  // live figures keep their points rate while a scan runs, shown or not.
  const bool shown = isVisible();
  if (shown) {
    ++FControlDisplaysDone;
    ShowPositions();
    ShowProbeInput();
    ShowSettingsArea();
  }
  if (shown || phase != scph_None) ShowLiveFigures();
  if (shown) {
    ShowAnalysisFigures();
    ShowStateMessage();
  }
  ShowScanObjects();
  UpdateActions();
  // The flag makes this a one-time step, done on the first tick rather than while the controls are
  // being built.
  if (!FRightJustifyEditFields) {
    FRightJustifyEditFields = true;
    for (QLineEdit* e : FEdits) SetEditAlignment(e, 1, 2, 3);
  }
}

// This runs a complete tick, including the controller's step, so the controls are current as soon
// as the frame appears instead of after the next timer event.
void TScan3DMainControlsFrame::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  UpdateTimerTimer();
}

// Fills the rows X, Y, Z and H from the monitor when it is connected and program positions exist.
// In any other case, and after an exception, the rows fall back to a disabled 0.000.
void TScan3DMainControlsFrame::ShowPositions() {
  const bool laser = IsLaserScanMode(FPanel.ScanMode);
  const char* const captions[3] = {laser ? "XL" : "X", laser ? "YL" : "Y", laser ? "ZL" : "Z"};
  for (int i = 0; i < 3; ++i) SetLabelText(FPositionCaptions[size_t(i)], QLatin1String(captions[i]));
  const auto showH = [this](bool Visible) {
    FPositionCaptions[3]->setVisible(Visible);
    FPositionValues[3]->setVisible(Visible);
    FPositionUnits[3]->setVisible(Visible);
  };
  // Value, caption and unit of a row are enabled together.
  const auto enableRow = [this](size_t Row, bool Enabled) {
    SetControlEnabled(FPositionValues[Row], Enabled);
    SetControlEnabled(FPositionCaptions[Row], Enabled);
    SetControlEnabled(FPositionUnits[Row], Enabled);
  };
  const TScan3DManager& s = FController.ScanManager();
  bool shown = false;
  try {
    TKyronDataMonitor* m = FMachineState.KyronDataMonitor();
    TNGCPositions* positions = FMachineSettings.NGCPositions();
    if (Connected() && positions != nullptr) {
      // A bit set with bit i for axis i. With the value 5 (binary 101) X and Z count as homed and
      // only Y is drawn in red.
      const int8_t homed = m->HomingDone();
      // Stored lengths are thousandths of a millimetre. For Z the measuring centre is taken off
      // the offset: an offset of 5000 and a centre of 2000 give 3.000 mm. The cast to 64 bits
      // keeps that subtraction from overflowing.
      const double offsets[3] = {s.ScanLaserOffsetX / 1000.0, s.ScanLaserOffsetY / 1000.0,
                                 (int64_t(s.ScanLaserOffsetZ) - s.ScanLaserMeasureCenter) / 1000.0};
      for (int i = 0; i < 3; ++i) {
        const bool enabled = FMachineState.IsAxisEnabled(i, kScanAllAxesMask);
        // GetJointProgramPosition counts joints from 1, while JointPosition counts from 0. An axis
        // that is not enabled skips the conversion and counts as 0, to which the laser modes still
        // add the offset.
        double value = enabled ? positions->GetJointProgramPosition(i + 1, m->JointPosition(i) / 1000.0) : 0;
        if (laser) value += offsets[i];
        SetLabelText(FPositionValues[size_t(i)], Mm(value));
        enableRow(size_t(i), enabled);
        SetControlStyle(FPositionValues[size_t(i)], (homed & (1 << i)) ? QString() : QStringLiteral("color: #FF0000;"));
      }
      if (laser) {
        // H is a reading of the sensor and not an axis, so it has no homed bit of its own: it
        // stays red until X, Y and Z are all homed.
        SetLabelText(FPositionValues[3], Mm(m->Scan3DLaserHMeasure() / 1000.0));
        SetControlStyle(FPositionValues[3], (homed & kScanXYZHomedMask) == kScanXYZHomedMask
                                                ? QString()
                                                : QStringLiteral("color: #FF0000;"));
        enableRow(3, true);
      }
      showH(laser);
      // Set as the last step. An exception anywhere above leaves it false, and the fallback below
      // then overwrites the rows that were already filled.
      shown = true;
    }
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan positions not shown:" << e.what();
  }
  if (shown) return;
  for (size_t i = 0; i < 4; ++i) {
    SetLabelText(FPositionValues[i], QStringLiteral("0.000"));
    enableRow(i, false);
  }
  showH(laser);
}

void TScan3DMainControlsFrame::ShowProbeInput() {
  const bool probe = !IsLaserScanMode(FPanel.ScanMode);
  FProbeCaption->setVisible(probe);
  FProbeLed->setVisible(probe);
  if (!probe) return;
  const bool live = Connected();
  SetControlEnabled(FProbeCaption, live);
  // Connected() has to be tested first, because it is what guarantees that the monitor pointer is
  // not null. Without a connection the lamp is shown dark.
  const int entry = live && FMachineState.KyronDataMonitor()->ProbeInputStatus() ? 1 : 0;
  // FProbeLedEntry remembers the state last drawn, so the style sheet is set only when the input
  // changes.
  if (entry == FProbeLedEntry) return;
  FProbeLedEntry = entry;
  // The LED: a lit green or a dark grey lamp.
  FProbeLed->setStyleSheet(entry
                               ? QStringLiteral("background: #2FB344; border: 1px solid #1B6B28; border-radius: 7px;")
                               : QStringLiteral("background: #8A8F94; border: 1px solid #5A5F64; border-radius: 7px;"));
}

void TScan3DMainControlsFrame::ShowSettingsArea() {
  const TScanPhase phase = FController.ScanPhase();
  // Two separate conditions: e enables the settings in the phases other than None and Done, while
  // r makes them read-only from Init to FilteringStop. The range test relies on the order of the
  // phase enumeration.
  const bool e = phase != scph_None && phase != scph_Done;
  const bool r = phase >= scph_Init && phase <= scph_FilteringStop;
  const int8_t mode = FPanel.ScanMode;
  const bool laser = IsLaserScanMode(mode);
  // An edit's caption and unit follow the edit.
  const auto normal = [&](TEdit Which) {
    SetControlEnabled(FEdits[Which], e);
    FEdits[Which]->setReadOnly(r);
    SetControlStyle(FEdits[Which], QString());
    SetControlEnabled(FEditCaptions[Which], e);
    SetControlEnabled(FEditUnits[Which], e);
  };
  const auto cream = [&](TEdit Which, bool Enabled) {
    // A value that is shown but cannot be typed in, whatever the phase. The caption is left alone,
    // so an earlier call of normal for the same edit still decides its state.
    SetControlEnabled(FEdits[Which], Enabled);
    FEdits[Which]->setReadOnly(true);
    SetControlStyle(FEdits[Which], kReadOnlyCreamStyle);
    SetControlEnabled(FEditUnits[Which], Enabled);
  };
  normal(ed_SizeX);
  normal(ed_SizeY);
  SetControlEnabled(FMaxPoints, e);
  SetControlEnabled(FMaxPointsCaption, e);
  SetControlEnabled(FFileNameCaption, e);
  for (TEdit w : {ed_FeedInScanning, ed_FeedInRepositioning, ed_FeedInApproaching, ed_FeedInDetaching}) {
    // The comparison with laser selects the pair. In a laser mode Scanning gives true == true and
    // is shown, and Approaching gives false == true and is hidden; in a probe mode both results
    // turn round.
    const bool shown = (w == ed_FeedInScanning || w == ed_FeedInRepositioning) == laser;
    FEdits[w]->setVisible(shown);
    FEditCaptions[w]->setVisible(shown);
    FEditUnits[w]->setVisible(shown);
  }
  SetLabelText(FEditCaptions[ed_FeedInApproaching], _("Approaching"));
  SetLabelText(FEditCaptions[ed_FeedInDetaching], _("Detaching"));
  SetLabelText(FEditCaptions[ed_FeedInScanning], _("Scanning"));
  SetLabelText(FEditCaptions[ed_FeedInRepositioning], _("Repositioning"));
  SetLabelText(FEditCaptions[ed_SizeZ], laser ? _("Max H") : QStringLiteral("Z"));
  if (laser) {
    normal(ed_FeedInScanning);
    normal(ed_FeedInRepositioning);
    // The height is not an entry in the laser modes: UpdateConfiguration sets it to the measuring
    // range of the sensor.
    cream(ed_SizeZ, e);
  } else {
    for (TEdit w : {ed_FeedInApproaching, ed_FeedInDetaching}) {
      SetControlEnabled(FEdits[w], false);
      SetControlEnabled(FEditUnits[w], false);
    }
    normal(ed_SizeZ);
  }
  normal(ed_ResolutionX);
  normal(ed_ResolutionY);
  // In this mode the resolution along the scan axis cannot be entered. It must follow the normal
  // calls above, because the last call decides the style and the read-only state.
  if (mode == scmd_LaserSurface)
    cream(FController.ScanManager().ScanAxis == scax_Y ? ed_ResolutionY : ed_ResolutionX, false);
}

void TScan3DMainControlsFrame::ShowLiveFigures() {
  const TScanPhase phase = FController.ScanPhase();
  const TKyronDataScan3DData& block = FController.ScanBlock();
  bool live = false;
  try {
    // All three conditions are needed: a running phase, a connection, and a scan block that holds
    // valid values. Otherwise the figures go to zero and are disabled.
    if (phase != scph_None && Connected() && IsValidValueState(block.ValueState())) {
      const TScan3DManager& s = FController.ScanManager();
      if (IsLaserScanMode(FPanel.ScanMode)) ShowBrakingDistance(s.ScanFeedInScanning, LineAcceleration(), FFigures[7]);
      const int64_t acquired = block.Scan3DAcquiredPoints();
      // The maximum held by the controller is used when it is positive; until then the panel's own
      // estimate is shown.
      SetLabelText(FFigures[0],
                   QString::number(FController.ScanMaxPoints() > 0 ? FController.ScanMaxPoints() : FScanMaxPoints));
      SetLabelText(FFigures[1], QString::number(acquired));
      // The rate advances only while points are being acquired. In the other phases the figure
      // shows what the rate object last held.
      if (phase == scph_AcquiringRun) FPointsRate.Step(FController.NowMs(), acquired);
      SetLabelText(FFigures[2], QString::number(FPointsRate.PointsPerHour()));
      SetLabelText(FFigures[3], QString::number(block.Scan3DMovement()));
      SetLabelText(FFigures[4], QString::number(block.Scan3DTotalMovements()));
      ShowFeedValue(FMachineState.KyronDataMonitor()->FeedReference(), FFigures[5]);
      // The time is written only during the run, so after it the figure keeps the last elapsed
      // time for as long as the block stays valid.
      if (phase == scph_AcquiringRun)
        SetLabelText(FFigures[6],
                     FormatElapsedMs(ScanElapsedMs(FController.NowMs(), FController.ScanningStartTime()), false));
      live = true;
    }
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan figures not shown:" << e.what();
  }
  if (!live) {
    for (size_t i = 0; i < 8; ++i) SetLabelText(FFigures[i], QStringLiteral("0"));
    // The loop above covers all eight figures, so the time gets its own form of zero after it.
    SetLabelText(FFigures[6], QStringLiteral("00:00:00"));
  }
  // The first caption stands for the whole group, because the loop switches the group together.
  // The braking distance at index 7 is not part of it.
  if (FFigureCaptions[0]->isEnabled() != live)
    for (size_t i = 0; i < 7; ++i) {
      FFigureCaptions[i]->setEnabled(live);
      FFigures[i]->setEnabled(live);
    }
}

// These figures describe the points held by the filtering manager, not the settings of the next
// scan in the scan manager. They are shown only in the phases None, Ready and Done, and only when
// there are points.
void TScan3DMainControlsFrame::ShowAnalysisFigures() {
  const TScanPhase phase = FController.ScanPhase();
  TScan3DManager& f = FController.FilteringManager();
  const bool shown = (phase == scph_None || phase == scph_Ready || phase == scph_Done) && f.ScanData().Count() > 0;
  for (size_t i = 0; i < FAnalysisFigures.size(); ++i) {
    SetControlEnabled(FAnalysisFigures[i], shown);
    SetControlEnabled(FAnalysisCaptions[i], shown);
  }
  SetControlEnabled(FFilterMode, shown);
  SetControlEnabled(FFilterStrength, shown);
  if (shown) {
    SetLabelText(FAnalysisFigures[0],
                 f.ScanMode >= 0 && f.ScanMode < 4 ? _(kAnalysisModeNames[f.ScanMode]) : _("UNKNOWN SCAN MODE"));
    SetLabelText(FAnalysisFigures[1], f.ScanAxis == scax_X ? _("Along the X-Axis") : _("Along the Y-Axis"));
    const int32_t values[8] = {f.ScanSizeX,       f.ScanSizeY,   f.ScanSizeZ,   f.ScanResolutionX,
                               f.ScanResolutionY, f.ScanOriginX, f.ScanOriginY, f.ScanOriginZ};
    // The axis numbers count from 1 and run parallel to values. Entry 3, the X resolution, uses
    // axis 1 and goes to figure 5, since figures 0 and 1 hold the mode and the axis.
    const int axes[8] = {1, 2, 3, 1, 2, 1, 2, 3};
    for (int i = 0; i < 8; ++i) ShowAxisValue(axes[i], values[i] / 1000.0, FAnalysisFigures[size_t(i + 2)]);
  } else if (FAnalysisFigures[0]->text() != _("None")) {
    // The first figure stands for all of them. The labels are created empty, so the first pass
    // fills them, and after a change of language the translated word differs and they are written
    // again.
    for (QLabel* l : FAnalysisFigures) l->setText(_("None"));
  }
}

void TScan3DMainControlsFrame::ShowStateMessage() {
  SetHTMLStaticText(ScanStateMessage(FController.ScanPhase(), FController.ScanPhaseError()), FStateMessage, false);
}

void TScan3DMainControlsFrame::ShowScanObjects() {
  // Set by the constructor only when the scene has the points, the mesh and the area box, so the
  // object pointers below need no test of their own.
  if (!FHasReferences) return;
  const TScanPhase phase = FController.ScanPhase();
  const bool acquiring = phase >= scph_AcquiringStart && phase <= scph_AcquiringRun;
  const bool mesh = phase == scph_None && FController.ScanDone();
  if (FScene->Objects().ScanPoints->Visible() != acquiring) FScene->Objects().ScanPoints->SetVisible(acquiring);
  if (FScene->Objects().ScanMesh->Visible() != mesh) FScene->Objects().ScanMesh->SetVisible(mesh);
  ShowScanArea();
}

void TScan3DMainControlsFrame::ShowScanArea() {
  if (!FHasReferences) return;
  const bool shown = FController.CanShowCube() && !FController.ScanDone();
  // The box is rebuilt before it becomes visible, so it appears with the current sizes. Refresh
  // calls this method too, which makes an edited size show at once.
  if (shown) {
    const TProgramSettings* program = FMachineSettings.ProgramSettings();
    BuildScanAreaBox(*FScene->Objects().ScanArea, FController.ScanManager(), FPanel.ScanMode, FProbeAnalogMeasureSize,
                     program ? program->ScanAreaBlockColor : 0xFF0000);
  }
  if (FScene->Objects().ScanArea->Visible() != shown) FScene->Objects().ScanArea->SetVisible(shown);
}

// Empties the points and the mesh inside one update bracket of the scene. It is used before new
// data is loaded, after a load that could not start, and by the destructor.
void TScan3DMainControlsFrame::ClearScanDisplay() {
  if (!FHasReferences) return;
  TGLScene* scene = &FScene->Scene();
  if (scene) scene->BeginUpdate();
  FScene->Objects().ScanPoints->SetPositions({});
  FScene->Objects().ScanPoints->SetColors({});
  FScene->Objects().ScanMesh->ClearMeshObjects();
  FScene->Objects().ScanMesh->StructureChanged();
  if (scene) scene->EndUpdate();
}
