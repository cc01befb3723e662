/*
 * Builds the operator's panel for 3D scanning and turns its buttons, entries and file choices into
 * scan settings and calls on the controller it owns. The settings live in the controller's scan
 * manager and in FPanel; an accepted entry is stored there, and Refresh copies the stored values
 * back into the edits. A 1 ms timer, started as the last step of construction, drives the
 * controller and the live displays. The analysis page starts load, filter and save jobs on the
 * controller's filtering manager. What the operator may do at a given moment follows from the scan
 * phase.
 */
#include "vxScan3DMainControlsFrame.h"

#include "vxAggButtons.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxEditUtils.h"
#include "vxExceptionUtils.h"
#include "vxGLMaterial.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneFrame.h"
#include "vxGLSceneLines.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCPositions.h"
#include "vxProcessLog.h"
#include "vxProgramSettings.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"
#include "vxUnitsLabels.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 330;
constexpr int kModeButtonSize = 64;

// The four scan modes: their image and name.
struct TModeInfo {
  // Image is looked up in the picture list, Name is the untranslated text that goes through the
  // translation on display, and Button becomes the widget's object name.
  const char* Image;
  const char* Name;
  const char* Button;
};
// The scan mode number is the index, both for the buttons and for the selected mode's caption, so
// the order has to follow the mode constants.
constexpr TModeInfo kModes[4] = {
    {"scan-planarity-with-probe", "Mapping with Probe", "ProbeMappingButton"},
    {"scan-surface-with-probe", "Surface with Probe", "ProbeSurfaceButton"},
    {"scan-planarity-with-laser", "Mapping with Laser", "LaserMappingButton"},
    {"scan-surface-with-laser", "Surface with Laser", "LaserSurfaceButton"},
};

// The entry rules of the editable settings: decimals and limits in stored units (0 as upper: the board's maximum
// velocity of that feed).
struct TEditRule {
  // A pointer to member, so that one table can address the fields of the manager EditExit works
  // on, for reading and for writing.
  int32_t TScan3DSettings::*Field;
  int Decimals;
  int32_t Min;
  // When this is null, EditExit takes kSizeMax as the upper limit. Otherwise the limit is read
  // from the manager at the time of the entry, so it follows the loaded board settings.
  int32_t TScan3DSettings::*MaxField;
};
// In thousandths of a millimetre: 9999999 stands for 9999.999 mm.
constexpr int32_t kSizeMax = 9999999;
// EditExit uses the TEdit value as the index, so the rows must keep the order of that enumeration.
// The table ends before ed_FeedInApproaching, because the two probe velocities cannot be entered.
const TEditRule kEditRules[] = {
    {&TScan3DSettings::ScanSizeX, 3, 1, nullptr},
    {&TScan3DSettings::ScanSizeY, 3, 1, nullptr},
    {&TScan3DSettings::ScanSizeZ, 3, 1, nullptr},
    {&TScan3DSettings::ScanResolutionX, 3, 1, nullptr},
    {&TScan3DSettings::ScanResolutionY, 3, 1, nullptr},
    {&TScan3DSettings::ScanFeedInScanning, 0, kScanMinFeed, &TScan3DSettings::ScanLaserMaxVelInScanning},
    {&TScan3DSettings::ScanFeedInRepositioning, 0, kScanMinFeed, &TScan3DSettings::ScanLaserMaxVelInRepositioning},
};

// The positions match FFigures as ShowLiveFigures fills it: index 6 is the time and index 7 the
// braking distance. A reordering has to be made in both places.
const char* const kLiveCaptions[8] = {"Maximum Points",  "Acquired Points", "Points per Hour", "Movement",
                                      "Total Movements", "Feed Reference",  "Scanning Time",   "Acc/Dec Space"};
// The order has to match ShowAnalysisFigures, which writes the mode and the axis to 0 and 1 and
// the eight lengths from index 2 on.
const char* const kAnalysisCaptions[10] = {"Mode",         "Axis",         "Size X",   "Size Y",   "Size Z",
                                           "Resolution X", "Resolution Y", "Origin X", "Origin Y", "Origin Z"};
// The position in this list is added to the lowest strength of the chosen filter in
// ChosenFilterMode, so the entries must stay in the order of the filter constants.
const char* const kFilterStrengths[8] = {"Lowest", "Low", "Normal", "High", "Highest", "Strong", "Strongest", "Insane"};
const char* const kAnalysisSteps[5] = {"1 - Load Acquired Data", "2 - Select Type of Filter",
                                       "3 - Define Strength of Filter", "4 - Apply Filter and Check",
                                       "5 - Save Result Mesh in a File"};

// The mode buttons' look (program colours, red lowest).
constexpr TColor kModeChosenBorder = 0xD96F1E;  // #1E6FD9
constexpr TColor kModeChosenFace = 0xF0E6DC;    // #DCE6F0
constexpr TColor kModePlainBorder = 0xA0A0A0;
constexpr TColor kModeDisabledImage = 0x808080;
constexpr double kModeButtonRadius = 3;
constexpr double kModeButtonInnerOffset = 6;

// Red goes to the lowest byte: the colour #1E6FD9 becomes 0xD96F1E, the form used by the constants
// above.
TColor ScanTColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

// The panel shows lengths in millimetres and feeds in millimetres per minute, whatever the program's units mode.
constexpr const char* kLengthUnit = "mm";
constexpr const char* kFeedUnit = "mm/min";

// Stored lengths are thousandths of a millimetre, so three decimals show them without loss: 12345
// stands for 12.345 mm.
QString MmText(int64_t Value) { return ScaledIntToStr(Value, 3, false); }

// The initial value of the ChooseFile hook. A cancelled dialog returns an empty string, which the
// callers take as no choice. The scan's target file and the mesh to save share one dialog, because
// both are STL files.
QString DefaultChooseFile(QWidget* Parent, TScanFileChoice Choice, const QString& Current) {
  switch (Choice) {
    case sfch_OpenData: return QFileDialog::getOpenFileName(Parent, QString(), Current, _("File TXT") + " (*.txt)");
    case sfch_ScanFileName:
    case sfch_SaveMesh: return QFileDialog::getSaveFileName(Parent, QString(), Current, _("File STL") + " (*.stl)");
  }
  return QString();
}

}  // namespace

// The order of the steps matters. The controls must exist before UpdateConfiguration, whose
// Refresh writes to them, and the scene targets are set before it so that the scene is included.
// The timer starts last, so no tick meets a half-built panel.
TScan3DMainControlsFrame::TScan3DMainControlsFrame(IMachineStateLink& MachineState,
                                                   IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene,
                                                   QWidget* Parent, IMonotonicClock* Clock)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FScene(Scene),
      FController(MachineState, MachineSettings, Clock) {
  setObjectName(QStringLiteral("Scan3DMainControlsFrame"));
  // The file methods ask through this hook rather than opening a dialog themselves, so another
  // chooser can be put in its place.
  ChooseFile = DefaultChooseFile;
  FController.SetActiveScanMode(FPanel.ScanMode);
  CreateControls();
  // The scene is optional. Without it, or without one of its three scan objects, FHasReferences
  // stays false and the display methods leave the scene alone.
  if (FScene != nullptr && FScene->Objects().ScanMesh && FScene->Objects().ScanPoints && FScene->Objects().ScanArea) {
    TGLMaterial* material = nullptr;
    if (const auto& library = FScene->ScanMeshMaterialLibrary(); library && library->Count() > 0)
      material = &library->Item(0)->Material;
    if (material) material->FaceCulling = fcNoCull;
    // With culling off, the faces are drawn from both sides. It is set on the mesh's own material
    // as well as on the library's first one; Refresh treats the polygon mode in the same way.
    FScene->Objects().ScanMesh->ModifyMaterial([](TGLMaterial& M) { M.FaceCulling = fcNoCull; });
    FController.SetSceneTargets({&FScene->Scene(), FScene->Objects().ScanMesh, material, FScene->Objects().ScanPoints});
    FHasReferences = true;
  }
  // The controller's events are passed on through the panel's own hooks. Each hook is tested when
  // the event comes, so it may be assigned or cleared after construction.
  FController.OnCalculateBegin = [this](void*) {
    if (OnCalculateBegin) OnCalculateBegin();
  };
  FController.OnCalculateEnd = [this](void*) {
    if (OnCalculateEnd) OnCalculateEnd();
    // Out of the tick that ended the job: the box waits for the operator while the panel's timer goes on.
    QTimer::singleShot(0, this, [this] { ShowSaveFailures(); });
  };
  FController.OnCalculateMessage = [this](void*, const QString& Msg) {
    if (OnCalculateMessage) OnCalculateMessage(Msg);
  };
  FController.OnCalculateProgress = [this](void*, int32_t Progress) {
    if (OnCalculateProgress) OnCalculateProgress(Progress);
  };
  // The new phase is not taken from the argument: Refresh and the methods it calls read it from
  // the controller.
  FController.OnPhaseChange = [this](TScanPhase) { Refresh(); };
  UpdateConfiguration();
  // Retranslate empties the mode caption, and the Refresh inside UpdateConfiguration writes it
  // again in the new language. The frame is the key under which the destructor removes this
  // callback.
  GNURetranslateManager().Add(this, [this](QObject*) {
    Retranslate();
    UpdateConfiguration();
  });
  Retranslate();
  FUpdateTimer.setInterval(1);
  connect(&FUpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });
  FUpdateTimer.start();
}

// The timer and the language callback go first, so neither can call into a frame that is being
// taken down. The scene frame must still exist here, because ClearScanDisplay empties its objects.
// FController is a member and is destroyed only after this body, so its phase callback is cut to
// keep a late change from calling Refresh.
TScan3DMainControlsFrame::~TScan3DMainControlsFrame() {
  FUpdateTimer.stop();
  GNURetranslateManager().Remove(this);
  ClearScanDisplay();
  FController.OnPhaseChange = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// Controls

void TScan3DMainControlsFrame::CreateControls() {
  setFixedWidth(kPanelWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // The page bar on a row of its own (both captions fit the panel), the options below it on the right.
  auto* bars = new QVBoxLayout;
  auto* pageBar = new QToolBar(this);
  auto* optionsBar = new QToolBar(this);
  // The image repository may be absent. The actions then get empty icons and are still created
  // with their texts.
  TPictureList* svg = SVGImagesRepository() ? &SVGImagesRepository()->SVGImages() : nullptr;
  const auto icon = [svg](const char* Name) { return svg ? svg->Icon(svg->IndexOf(QLatin1String(Name))) : QIcon(); };
  FPageActions[vwpgMain] = pageBar->addAction(icon("scan-3d"), QString(), [this] { SetPage(vwpgMain); });
  FPageActions[vwpgStaticDataAnalysis] =
      pageBar->addAction(icon("scan-analysis"), QString(), [this] { SetPage(vwpgStaticDataAnalysis); });
  pageBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Executing it changes nothing: the box follows the scan's own rules.
  FShowHideScanAreaAction = optionsBar->addAction(QStringLiteral("[ ]"), [] {});
  FMeshActions[msmd_Points] = optionsBar->addAction(QStringLiteral("."), [this] { SetMeshShowMode(msmd_Points); });
  FMeshActions[msmd_Lines] = optionsBar->addAction(QStringLiteral("#"), [this] { SetMeshShowMode(msmd_Lines); });
  FMeshActions[msmd_Surface] =
      optionsBar->addAction(QStringLiteral("\u25A0"), [this] { SetMeshShowMode(msmd_Surface); });
  // The actions are checkable but not grouped. A click toggles only the one that was hit; the
  // Refresh that follows checks the chosen action and unchecks the others.
  for (QAction* a : FPageActions) a->setCheckable(true);
  for (QAction* a : FMeshActions) a->setCheckable(true);
  pageBar->setStyleSheet(
      QStringLiteral("QToolButton:hover { border: 1px solid #1E6FD9; background: #DCE6F0; }"
                     "QToolButton:checked { border: 1px solid #1E6FD9; background: #B4C8DC; }"));
  optionsBar->setStyleSheet(pageBar->styleSheet());
  bars->addWidget(pageBar);
  bars->addWidget(optionsBar, 0, Qt::AlignRight);
  layout->addLayout(bars);
  FPages = new QStackedWidget(this);
  // The pages are added in the order of TViewPage, because Refresh passes FViewPage directly as
  // the index of the stack.
  FPages->addWidget(CreateMainPage());
  FPages->addWidget(CreateAnalysisPage());
  layout->addWidget(FPages, 1);
}

// Creates the widgets and their connections only. The texts come from Retranslate, the values from
// Refresh and the tick, and the enabled states from the tick and UpdateActions.
QWidget* TScan3DMainControlsFrame::CreateMainPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  TPictureList* svg = SVGImagesRepository() ? &SVGImagesRepository()->SVGImages() : nullptr;
  auto* modes = new QHBoxLayout;
  for (int8_t m = 0; m < 4; ++m) {
    // Image buttons without captions (the action's ShowCaption is off); the refresh draws the chosen one highlighted.
    auto* action = new TAggButtonAction(this);
    FModeActions[size_t(m)] = action;
    // The mode number is captured by value, since the loop variable is gone by the time the button
    // is pressed.
    connect(action, &QAction::triggered, this, [this, m] { SetScanMode(m); });
    auto* button = new TAggButton(page);
    button->setObjectName(QLatin1String(kModes[m].Button));
    button->SetColor(ScanTColor(QApplication::palette().color(QPalette::Window)));
    button->SetButtonBorderRadius(kModeButtonRadius);
    button->SetButtonInnerOffset(kModeButtonInnerOffset);
    if (svg) {
      button->SetImageCollection(svg);
      button->SetImageEnabledName(QLatin1String(kModes[m].Image));
      button->SetImageDisabledName(QLatin1String(kModes[m].Image));
      button->SetImageDisabledColor(kModeDisabledImage);
    }
    button->SetAction(action);
    button->setFixedSize(kModeButtonSize, kModeButtonSize);
    FModeButtons[size_t(m)] = button;
    modes->addWidget(button);
  }
  v->addLayout(modes);
  FModeLabel = new THTMLStaticText(page);
  v->addWidget(FModeLabel);

  // Positions and the probe input.
  auto* positions = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    FPositionCaptions[size_t(i)] = new QLabel(page);
    FPositionValues[size_t(i)] = new QLabel(QStringLiteral("0.000"), page);
    FPositionValues[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPositionValues[size_t(i)]->setMinimumWidth(80);
    FPositionUnits[size_t(i)] = new QLabel(QLatin1String(kLengthUnit), page);
    // Two rows of two groups, each three columns wide. Index 1 (Y) goes to row 0 from column 3,
    // index 2 (Z) to row 1 from column 0, and index 3 (H) to row 1 from column 3.
    positions->addWidget(FPositionCaptions[size_t(i)], i / 2, (i % 2) * 3);
    positions->addWidget(FPositionValues[size_t(i)], i / 2, (i % 2) * 3 + 1);
    positions->addWidget(FPositionUnits[size_t(i)], i / 2, (i % 2) * 3 + 2);
  }
  FPositionCaptions[3]->setText(QStringLiteral("H"));
  // The probe input takes the place of the H row, which the probe modes hide.
  FProbeCaption = new QLabel(page);
  FProbeLed = new QLabel(page);
  FProbeLed->setFixedSize(14, 14);
  positions->addWidget(FProbeCaption, 1, 3);
  positions->addWidget(FProbeLed, 1, 4);
  v->addLayout(positions);

  // Settings.
  auto* settings = new QGridLayout;
  int row = 0;
  // Columns: caption, edit, unit, twice. A feed's longer caption takes the whole left half, its edit the right one.
  const auto addEdit = [&](TEdit Which, int Column) {
    // The row is captured by reference and not advanced here. The callers step it themselves,
    // which lets two edits share a row.
    FEditCaptions[Which] = new QLabel(page);
    FEdits[Which] = new QLineEdit(page);
    FEdits[Which]->setFixedWidth(76);
    // The comparison relies on TEdit listing the four feeds after the sizes and resolutions.
    const bool feed = Which >= ed_FeedInScanning;
    FEditUnits[Which] = new QLabel(QLatin1String(feed ? kFeedUnit : kLengthUnit), page);
    if (feed)
      settings->addWidget(FEditCaptions[Which], row, 0, 1, 4);
    else
      settings->addWidget(FEditCaptions[Which], row, Column * 3);
    // With Column 1 the edit lands in grid column 4 and its unit in column 5; with Column 0 they
    // take columns 1 and 2.
    settings->addWidget(FEdits[Which], row, Column * 3 + 1);
    settings->addWidget(FEditUnits[Which], row, Column * 3 + 2);
    // Only the edits that have a row in kEditRules report the end of an entry. The approach and
    // detach velocities are for display and stay unconnected.
    if (Which < ed_FeedInApproaching)
      connect(FEdits[Which], &QLineEdit::editingFinished, this, [this, Which] { EditExit(Which); });
  };
  FAreaCaption = new QLabel(page);
  settings->addWidget(FAreaCaption, row++, 0, 1, 6);
  addEdit(ed_SizeX, 0);
  addEdit(ed_ResolutionX, 1);
  ++row;
  addEdit(ed_SizeY, 0);
  addEdit(ed_ResolutionY, 1);
  ++row;
  addEdit(ed_SizeZ, 0);
  ++row;
  // The laser's feeds and the probe's velocities share two rows: each mode shows one pair.
  const int feedRow = row;
  addEdit(ed_FeedInScanning, 1);
  ++row;
  addEdit(ed_FeedInRepositioning, 1);
  // Back to the first of the two feed rows, so the probe's pair lands in the same cells as the
  // laser's. ShowSettingsArea keeps one of the two pairs hidden.
  row = feedRow;
  addEdit(ed_FeedInApproaching, 1);
  ++row;
  addEdit(ed_FeedInDetaching, 1);
  ++row;
  for (TEdit e : {ed_FeedInApproaching, ed_FeedInDetaching}) {
    FEdits[e]->setReadOnly(true);
    FEdits[e]->setEnabled(false);
  }
  FFileNameCaption = new QLabel(page);
  FFileNameEdit = new QLineEdit(page);
  // The name is for display only. It changes through the button beside it or when data is loaded
  // or a mesh is saved, and Refresh copies it here from FPanel.
  FFileNameEdit->setEnabled(false);
  auto* fileButton = new QToolButton(page);
  FSelectFileNameAction = new QAction(QStringLiteral("..."), this);
  connect(FSelectFileNameAction, &QAction::triggered, this, [this] { SelectFileName(); });
  // With a default action the button takes its text and its enabled state from the action, so
  // UpdateActions has only the action to switch.
  fileButton->setDefaultAction(FSelectFileNameAction);
  settings->addWidget(FFileNameCaption, row, 0, 1, 2);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FFileNameEdit, 1);
  fileRow->addWidget(fileButton);
  settings->addLayout(fileRow, row++, 2, 1, 4);
  FMaxPointsCaption = new QLabel(page);
  FMaxPoints = new QLabel(page);
  FMaxPoints->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FMaxPoints->setFrameShape(QFrame::StyledPanel);
  settings->addWidget(FMaxPointsCaption, row, 0, 1, 3);
  settings->addWidget(FMaxPoints, row++, 3, 1, 3);
  v->addLayout(settings);

  // Commands.
  auto* commands = new QHBoxLayout;
  // The action member is passed by reference and filled in here. The slot hangs on the action
  // rather than on the button, so a disabled action cannot start it by a click.
  const auto command = [&](QAction*& Action, auto Slot) {
    Action = new QAction(this);
    connect(Action, &QAction::triggered, this, Slot);
    auto* button = new QToolButton(page);
    button->setDefaultAction(Action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(32);
    commands->addWidget(button);
  };
  command(FNewScanAction, [this] { FController.NewScan(); });
  command(FStartScanAction, [this] {
    // The estimate becomes the controller's maximum before the scan starts. ShowLiveFigures
    // prefers that value to the panel's estimate once it is positive.
    FController.SetScanMaxPoints(FScanMaxPoints);
    FController.StartScan();
  });
  command(FStopScanAction, [this] { FController.StopScan(); });
  v->addLayout(commands);

  // Live figures.
  auto* figures = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    FFigureCaptions[size_t(i)] = new QLabel(page);
    FFigures[size_t(i)] = new QLabel(QStringLiteral("0"), page);
    FFigures[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(FFigureCaptions[size_t(i)], i, 0);
    figures->addWidget(FFigures[size_t(i)], i, 1);
  }
  v->addLayout(figures);
  FStateMessage = new THTMLStaticText(page);
  FStateMessage->setWordWrap(true);
  v->addWidget(FStateMessage);
  v->addStretch();
  return page;
}

// Lays the steps out from top to bottom in the order of work, each caption above its control. The
// buttons only start jobs; the figures below them are filled on the tick by ShowAnalysisFigures.
QWidget* TScan3DMainControlsFrame::CreateAnalysisPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  const auto step = [&](int Index) {
    v->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(_(kAnalysisSteps[Index])), page));
  };
  const auto button = [&](QAction*& Action, auto Slot) {
    Action = new QAction(this);
    connect(Action, &QAction::triggered, this, Slot);
    auto* b = new QToolButton(page);
    b->setDefaultAction(Action);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(b);
  };
  step(0);
  button(FLoadDataAction, [this] { LoadData(); });
  step(1);
  // Both lists stay empty here. Retranslate fills them, because their entries depend on the
  // language.
  FFilterMode = new QComboBox(page);
  v->addWidget(FFilterMode);
  step(2);
  FFilterStrength = new QComboBox(page);
  v->addWidget(FFilterStrength);
  step(3);
  button(FApplyFilterAction, [this] { ApplyFilter(); });
  step(4);
  button(FSaveMeshAction, [this] { SaveMesh(); });
  auto* grid = new QGridLayout;
  // One row for each entry of kAnalysisCaptions; the loop limit, the caption table and the two
  // label arrays have to agree in size.
  for (int i = 0; i < 10; ++i) {
    FAnalysisCaptions[size_t(i)] = new QLabel(page);
    FAnalysisFigures[size_t(i)] = new QLabel(page);
    FAnalysisFigures[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(FAnalysisCaptions[size_t(i)], i, 0);
    grid->addWidget(FAnalysisFigures[size_t(i)], i, 1);
  }
  v->addLayout(grid);
  v->addStretch();
  return page;
}

// Sets the texts that depend only on the language, at construction and after each change of it.
// The captions of Size Z, the feeds and the axis positions are missing on purpose of order: they
// also depend on the scan mode, so the tick writes them.
void TScan3DMainControlsFrame::Retranslate() {
  FPageActions[vwpgMain]->setText(_(" Main "));
  FPageActions[vwpgStaticDataAnalysis]->setText(_("Static Data Analysis"));
  FShowHideScanAreaAction->setToolTip(_("Show/Hide Scan Area Cube"));
  FMeshActions[msmd_Points]->setToolTip(_("View Scanned Object as Points"));
  FMeshActions[msmd_Lines]->setToolTip(_("View Scanned object as Lines"));
  FMeshActions[msmd_Surface]->setToolTip(_("View Scanned object as Surface"));
  for (int m = 0; m < 4; ++m) FModeActions[size_t(m)]->setToolTip(_(kModes[m].Name));
  FNewScanAction->setText(_("NEW SCAN"));
  FStartScanAction->setText(_("START SCAN"));
  FStopScanAction->setText(_("STOP SCAN"));
  FLoadDataAction->setText(_("Load Data (.txt)"));
  FApplyFilterAction->setText(_("Apply Filter"));
  FSaveMeshAction->setText(_("Save Mesh (.stl)"));
  FEditCaptions[ed_SizeX]->setText(QStringLiteral("X"));
  FEditCaptions[ed_SizeY]->setText(QStringLiteral("Y"));
  FEditCaptions[ed_ResolutionX]->setText(_("Res. X"));
  FEditCaptions[ed_ResolutionY]->setText(_("Res. Y"));
  FFileNameCaption->setText(_("File Name"));
  FAreaCaption->setText(_("Area"));
  FMaxPointsCaption->setText(_("Max Points"));
  FProbeCaption->setText(_("Probe"));
  for (int i = 0; i < 8; ++i) FFigureCaptions[size_t(i)]->setText(_(kLiveCaptions[i]));
  for (int i = 0; i < 10; ++i) FAnalysisCaptions[size_t(i)]->setText(_(kAnalysisCaptions[i]));
  // The choices are read before the lists are cleared, because clearing a combo box drops its
  // current index. On the first call both are -1, which leads to no filter and to strength 2,
  // Normal.
  const int mode = FFilterMode->currentIndex(), strength = FFilterStrength->currentIndex();
  FFilterMode->clear();
  FFilterMode->addItems({_("None"), _("CMA - Moving Average"), _("SMA - Moving Average")});
  FFilterMode->setCurrentIndex(std::max(0, mode));
  FFilterStrength->clear();
  for (const char* s : kFilterStrengths) FFilterStrength->addItem(_(s));
  FFilterStrength->setCurrentIndex(strength < 0 ? 2 : strength);
  FModeLabel->setText(QString());  // rewritten by the refresh
}

// ---------------------------------------------------------------------------------------------------------------------
// Settings

void TScan3DMainControlsFrame::UpdateConfiguration() {
  TScan3DManager& s = FController.ScanManager();
  s.ScanProbeTipRadius = 0;
  // The board values have to be loaded before the lines below, which limit the feeds by the
  // maximum velocities and take the measuring range from them.
  FController.LoadBoardSettings();
  // The lower limit is applied last and therefore wins. With a maximum of 3000 a feed of 5000
  // becomes 3000, while a maximum of 0 gives kScanMinFeed rather than 0.
  s.ScanFeedInScanning = std::max(std::min(s.ScanFeedInScanning, s.ScanLaserMaxVelInScanning), kScanMinFeed);
  s.ScanFeedInRepositioning =
      std::max(std::min(s.ScanFeedInRepositioning, s.ScanLaserMaxVelInRepositioning), kScanMinFeed);
  FProbeAnalogMeasureSize = s.ScanLaserMeasureAtUpper - s.ScanLaserMeasureAtLower;
  // In the laser modes the height of the scan is the sensor's measuring range, so a stored or
  // entered value is replaced on each call.
  if (IsLaserScanMode(FPanel.ScanMode)) s.ScanSizeZ = FProbeAnalogMeasureSize;
  Refresh();
  // A visible panel gets a full tick at once, so the mode-dependent rows change together with the
  // settings.
  if (isVisible()) UpdateTimerTimer();
}

// Gives the acceleration along the scan lines: the Y setting when the scan axis is Y, and the X
// setting otherwise. The cast is there because the controller's accessor is not const; the manager
// is only read.
double TScan3DMainControlsFrame::LineAcceleration() const {
  const TScan3DManager& s = const_cast<TScan3DController&>(FController).ScanManager();
  const char* name = s.ScanAxis == scax_Y ? "YAcceleration" : "XAcceleration";
  // The override is applied as a percentage and the setting is scaled down by 1000: a setting of
  // 500000 with an override of 100 gives 500.
  return double(FMachineSettings.ControllerSettingsValueByName(QLatin1String(name))) * s.ScanLaserAccDecOverride /
         100000.0;
}

// Works out the number of points from the current settings and keeps it in FScanMaxPoints, which
// START SCAN hands to the controller. After an exception the estimate is 0, so no old number stays
// on display.
void TScan3DMainControlsFrame::UpdateEstimate() {
  try {
    FScanMaxPoints = EstimateScanPoints(FController.ScanManager(), FPanel.ScanMode, LineAcceleration());
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan point estimate failed:" << e.what();
    FScanMaxPoints = 0;
  }
  // The two trailing spaces hold the right-aligned digits off the edge of the frame.
  if (const QString text = QString::number(FScanMaxPoints) + QStringLiteral("  "); FMaxPoints->text() != text)
    FMaxPoints->setText(text);
}

void TScan3DMainControlsFrame::Refresh() {
  // Changing the widgets can end an entry, for example when a page switch takes the focus away
  // from an edit. While this flag is set, EditExit ignores such an event and does not start a
  // second Refresh.
  FInUpdate = true;
  TScan3DManager& s = FController.ScanManager();
  // The entered resolutions are kept in FPanel apart from the manager's own. They are applied here
  // for the current mode before the edits are filled from the manager.
  ApplyScanResolutions(s, FPanel.ScanMode, FPanel.ScanResolutionXMemory, FPanel.ScanResolutionYMemory);
  for (QAction* a : FPageActions) a->setChecked(a == FPageActions[FViewPage]);
  FPages->setCurrentIndex(FViewPage);
  for (size_t m = 0; m < FMeshActions.size(); ++m) FMeshActions[m]->setChecked(m == FMeshShowMode);
  if (FHasReferences) {
    // Indexed by FMeshShowMode, so the order has to be that of TMeshShowMode: points, lines,
    // surface.
    constexpr TGLPolygonMode kPolygonModes[] = {pmPoints, pmLines, pmFill};
    const TGLPolygonMode polygonMode = kPolygonModes[FMeshShowMode];
    FScene->Objects().ScanMesh->ModifyMaterial([polygonMode](TGLMaterial& M) { M.PolygonMode = polygonMode; });
    if (const auto& library = FScene->ScanMeshMaterialLibrary(); library && library->Count() > 0)
      library->Item(0)->Material.PolygonMode = polygonMode;
  }
  for (int8_t m = 0; m < 4; ++m) {
    // The chosen mode: blue border on a light blue-grey face; the others: grey border on the button face.
    TAggButton& b = *FModeButtons[size_t(m)];
    const bool chosen = m == FPanel.ScanMode;
    b.BeginUpdate();
    b.SetButtonBorderColor(chosen ? kModeChosenBorder : kModePlainBorder);
    b.SetButtonBorderSize(chosen ? 2 : 1);
    b.SetButtonColor(chosen ? kModeChosenFace : ScanTColor(QApplication::palette().color(QPalette::Button)));
    b.EndUpdate();
  }
  // A mode outside 0 to 3 is captioned as the probe surface mode, which keeps the index inside
  // kModes. FPanel.ScanMode itself is not changed.
  const int8_t mode = FPanel.ScanMode >= 0 && FPanel.ScanMode < 4 ? FPanel.ScanMode : int8_t(scmd_ProbeSurface);
  SetHTMLabelText(
      QStringLiteral("<P align=\"center\">%1</P>")
          .arg(QStringLiteral("<B>") + _("Selected Mode") + QStringLiteral("</B><BR><BR>") + _(kModes[mode].Name)),
      FModeLabel, false);
  const auto setEdit = [this](TEdit Which, const QString& Text) {
    // Setting the text of a line edit moves the cursor and drops the selection and the undo
    // history, so an edit whose text is already right is left alone.
    if (FEdits[Which]->text() != Text) FEdits[Which]->setText(Text);
  };
  setEdit(ed_FeedInApproaching, QString::number(s.ScanProbeApproachVelocity));
  setEdit(ed_FeedInDetaching, QString::number(s.ScanProbeDetachVelocity));
  setEdit(ed_FeedInScanning, QString::number(s.ScanFeedInScanning));
  setEdit(ed_FeedInRepositioning, QString::number(s.ScanFeedInRepositioning));
  setEdit(ed_SizeX, MmText(s.ScanSizeX));
  setEdit(ed_SizeY, MmText(s.ScanSizeY));
  setEdit(ed_SizeZ, MmText(s.ScanSizeZ));
  setEdit(ed_ResolutionX, MmText(s.ScanResolutionX));
  setEdit(ed_ResolutionY, MmText(s.ScanResolutionY));
  if (FFileNameEdit->text() != FPanel.FileName) FFileNameEdit->setText(FPanel.FileName);
  // The mode and the file name go to the controller before UpdateActions asks it whether a scan
  // can start.
  FController.SetActiveScanMode(FPanel.ScanMode);
  FController.SetFileName(FPanel.FileName);
  UpdateEstimate();
  ShowScanArea();
  UpdateActions();
  FInUpdate = false;
}

void TScan3DMainControlsFrame::EditExit(TEdit Which) {
  // The second test also keeps the index inside kEditRules, which has no rows for the two probe
  // velocities.
  if (FInUpdate || Which >= ed_FeedInApproaching) return;
  TScan3DManager& s = FController.ScanManager();
  const TEditRule& rule = kEditRules[Which];
  const int32_t max = rule.MaxField ? s.*rule.MaxField : kSizeMax;
  // Starts from the stored value, and the manager is written only when the check succeeds. The
  // lower limit of 1 with three decimals means 0.001 mm.
  int32_t value = s.*rule.Field;
  if (ValidateScaledIntEntry(value, FEdits[Which]->text().trimmed(), QChar('L'), QString::number(rule.Min),
                             QString::number(max), rule.Decimals)) {
    s.*rule.Field = value;
    // The resolution must be remembered in FPanel as well, because the Refresh below applies the
    // remembered values to the manager.
    if (Which == ed_ResolutionX) FPanel.ScanResolutionXMemory = value;
    if (Which == ed_ResolutionY) FPanel.ScanResolutionYMemory = value;
  }
  // This runs after a rejected entry too, and then puts the stored value back into the edit.
  Refresh();
  // With the whole text selected, the next key replaces the value.
  if (FEdits[Which]->isVisible()) FEdits[Which]->selectAll();
}

// ---------------------------------------------------------------------------------------------------------------------
// Actions

bool TScan3DMainControlsFrame::Connected() {
  TKyronDataMonitor* m = FMachineState.KyronDataMonitor();
  // The pointer is tested before its value state is read. A true result therefore also tells
  // callers that the monitor is not null, and several of them use it without a test of their own.
  return FMachineState.ConnectionState() == cncs_Connected && m != nullptr && IsValidValueState(m->ValueStateBlockA());
}

// True when the machine is connected, X, Y and Z are all enabled, and all three are homed. The
// early return also protects the use of the monitor in the last line.
bool TScan3DMainControlsFrame::AxesReady() {
  if (!Connected()) return false;
  for (int32_t axis = 0; axis < 3; ++axis)
    if (!FMachineState.IsAxisEnabled(axis, kScanAllAxesMask)) return false;
  // The comparison with the full mask demands all the homed bits; a plain test for non-zero would
  // accept a single homed axis.
  return (FMachineState.KyronDataMonitor()->HomingDone() & kScanXYZHomedMask) == kScanXYZHomedMask;
}

// Derives the enabled states from the phase and the machine's condition, on each tick and at the
// end of each Refresh. After an exception commands keeps its default values.
void TScan3DMainControlsFrame::UpdateActions() {
  const TScanPhase phase = FController.ScanPhase();
  TScanCommandsEnabled commands;
  try {
    TScanCommandsInput in;
    in.AxesReady = AxesReady();
    // The machine state is read only when AxesReady has confirmed the monitor. In the other case
    // the rules are given smDisconnected.
    in.State = in.AxesReady ? FMachineState.KyronDataMonitor()->StateMachine() : smDisconnected;
    in.Phase = phase;
    in.NoError = FController.ScanPhaseError() == sper_None;
    in.CanStartScan = FController.CanStartScan();
    commands = ScanCommandsEnabled(in);
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan commands disabled:" << e.what();
  }
  FNewScanAction->setEnabled(commands.NewScan);
  FStartScanAction->setEnabled(commands.StartScan);
  FStopScanAction->setEnabled(commands.StopScan);
  // The same condition is tested again in SetScanMode and SelectFileName; a change here belongs
  // there too.
  for (QAction* a : FModeActions) a->setEnabled(phase == scph_Ready);
  FSelectFileNameAction->setEnabled(phase == scph_Ready);
  const bool analysis = phase == scph_None || phase == scph_Ready || phase == scph_Done;
  FLoadDataAction->setEnabled(analysis);
  // The phase is tested first, so the filtering manager's points are looked at only in the phases
  // that allow analysis.
  const bool hasPoints = analysis && FController.FilteringManager().ScanData().Count() > 0;
  FApplyFilterAction->setEnabled(hasPoints);
  FSaveMeshAction->setEnabled(hasPoints);
}

void TScan3DMainControlsFrame::SetPage(TViewPage Page) {
  FViewPage = Page;
  Refresh();
}

void TScan3DMainControlsFrame::SetMeshShowMode(TMeshShowMode Mode) {
  FMeshShowMode = Mode;
  Refresh();
}

void TScan3DMainControlsFrame::SetScanMode(int8_t Mode) {
  // The action's enabled state is only as recent as the last UpdateActions, so the phase is tested
  // again here.
  if (FController.ScanPhase() != scph_Ready) return;
  FPanel.ScanMode = Mode;
  FController.SetActiveScanMode(Mode);
  // A change of mode needs more than a Refresh: the laser modes take their height from the
  // measuring range, which is set in this call.
  UpdateConfiguration();
}

void TScan3DMainControlsFrame::SelectFileName() {
  if (FController.ScanPhase() != scph_Ready) return;
  const QString name = ChooseFile(this, sfch_ScanFileName, FPanel.FileName);
  // A cancelled dialog returns an empty name and leaves the previous one in place.
  if (!name.isEmpty()) FPanel.FileName = ScanMeshFileName(name);
  Refresh();
}

TScannedFilterMode TScan3DMainControlsFrame::ChosenFilterMode() const {
  const int strength = FFilterStrength->currentIndex();
  // With CMA chosen and strength index 2 the result is scfm_CMA_Lowest + 2. This needs eight
  // consecutive constants for each filter. An index of -1, when nothing is chosen, counts as the
  // lowest strength.
  const int offset = strength >= 0 && strength <= 7 ? strength : 0;
  switch (FFilterMode->currentIndex()) {
    case 1: return TScannedFilterMode(scfm_CMA_Lowest + offset);
    case 2: return TScannedFilterMode(scfm_SMA_Lowest + offset);
    default: return scfm_None;
  }
}

void TScan3DMainControlsFrame::LoadData() {
  const QString name = ChooseFile(this, sfch_OpenData, FPanel.FileName);
  if (!name.isEmpty()) {
    FlushMouseMessages();
    // The old points and mesh go before the job starts, so they are not taken for the data being
    // loaded. The display is cleared again when the job does not start.
    ClearScanDisplay();
    // The chosen data file only suggests the mesh name: after part.txt the panel proposes
    // part.stl. The job itself still receives the name as it was chosen.
    FPanel.FileName = ChangeScanFileExt(name, QStringLiteral(".stl"));
    if (!FController.StartFiltering(flac_LoadData | flac_CreateMesh, name, ChosenFilterMode())) ClearScanDisplay();
  }
  Refresh();
}

void TScan3DMainControlsFrame::ApplyFilter() {
  // Without the load flag the job works on the points the filtering manager already holds, so
  // another filter can be tried without opening the file again.
  FController.StartFiltering(flac_CreateMesh, FPanel.FileName, ChosenFilterMode());
  Refresh();
}

void TScan3DMainControlsFrame::SaveMesh() {
  const QString name = ChooseFile(this, sfch_SaveMesh, FPanel.FileName);
  if (!name.isEmpty()) {
    FPanel.FileName = ChangeScanFileExt(name, QStringLiteral(".stl"));
    // Only the save flag is given, so this job neither loads data nor is asked to create the mesh
    // again. The name goes into FPanel first and is the proposal in the next dialog.
    FController.StartFiltering(flac_SaveMesh, FPanel.FileName, ChosenFilterMode());
  }
  Refresh();
}

// ---------------------------------------------------------------------------------------------------------------------
// Persistence

void TScan3DMainControlsFrame::LoadFromMemento(const IMementoPtr& Memento) {
  FController.FilteringManager().Init();
  if (!LoadScanPanelFromMemento(Memento, FController.ScanManager(), FPanel)) FController.FilteringManager().Init();
  FController.SetActiveScanMode(FPanel.ScanMode);
  // Stored feeds may exceed the limits of the connected board, so the loaded values pass through
  // the same limiting as after any change of configuration.
  UpdateConfiguration();
}

void TScan3DMainControlsFrame::SaveToMemento(const IMementoPtr& Memento) {
  SaveScanPanelToMemento(Memento, FController.ScanManager(), FPanel);
}

void TScan3DMainControlsFrame::ShowSaveFailures() {
  // The worker's step messages pass with the busy window (and are never shown with /hcv): a file the job could not
  // write stays on screen until the operator has read it.
  const QStringList failures = FController.TakeSaveFailures();
  // This is scheduled after the end of each calculation, so an empty list is the normal case and
  // opens no box. Otherwise one box lists the failures, one to a line.
  if (failures.isEmpty()) return;
  ShowErrorMessage(_("Scan Files Not Saved"), _("Press OK button to continue"), failures.join(QLatin1Char('\n')),
                   QString(), true);
}

int32_t TScan3DMainControlsFrame::BeamHeight() const {
  TKyronDataMonitor* m = FMachineState.KyronDataMonitor();
  // Without a monitor there is no measurement to work from, and the height is given as 0.
  // Otherwise it follows from the measuring centre and the sensor's current reading.
  if (m == nullptr) return 0;
  return ScanBeamHeight(const_cast<TScan3DController&>(FController).ScanManager().ScanLaserMeasureCenter,
                        m->Scan3DLaserHMeasure());
}
