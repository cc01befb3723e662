// The operator's panel of 3D scanning with a touch probe or a laser scanner. The main page chooses the scan mode,
// the area, the resolutions, the feeds and the file, runs NEW / START / STOP and shows the live figures; the static
// data analysis page loads a point-cloud file, smooths it and saves its mesh. The panel owns the scan controller
// (phases and workers) and runs it from its own 1 ms timer; each tick then refreshes the displays and, when the 3D
// view's objects exist, the scan points, the scan mesh and the box of the scan area.
#pragma once

#include "vxIMemento.h"
#include "vxScan3DController.h"
#include "vxScan3DPanelRules.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class TAggButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class IMachineSettingsLink;
class IMachineStateLink;
class TGLSceneFrame;
class TGLSceneLines;
class THTMLStaticText;
class IMonotonicClock;

enum TViewPage : uint8_t { vwpgMain, vwpgStaticDataAnalysis };
enum TMeshShowMode : uint8_t { msmd_Points, msmd_Lines, msmd_Surface };

// The file choices of the panel: the scan's mesh file, the point-cloud file to load, the mesh file to save.
enum TScanFileChoice : uint8_t { sfch_ScanFileName, sfch_OpenData, sfch_SaveMesh };
// Returns the chosen name, or an empty text when the operator cancelled.
using TScanFileChooser = std::function<QString(QWidget* Parent, TScanFileChoice Choice, const QString& Current)>;

class TScan3DMainControlsFrame final : public QWidget {
 public:
  // Scene: the 3D view's frame (nullptr without a 3D view: the scene steps are skipped). Clock: nullptr takes the
  // program's clock.
  TScan3DMainControlsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene,
                           QWidget* Parent, IMonotonicClock* Clock = nullptr);
  ~TScan3DMainControlsFrame() override;

  void UpdateConfiguration();
  void LoadFromMemento(const IMementoPtr& Memento);
  void SaveToMemento(const IMementoPtr& Memento);
  // One tick: the phase step, then the displays in their order. The controls of the frame are brought up to date
  // only while the frame is shown (and at once when it is shown); the scene's scan objects and the actions always.
  void UpdateTimerTimer();
  // The controls' displays that the tick skips while the frame is hidden, done so far (for tests).
  uint64_t ControlDisplaysDone() const { return FControlDisplaysDone; }
  // The 1 ms timer that runs the ticks, started at construction.
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // The refresh after every change.
  void Refresh();

  int8_t ActiveScanMode() const { return FPanel.ScanMode; }
  TScan3DManager& ScanManager() { return FController.ScanManager(); }
  TScanPhase ScanPhase() const { return FController.ScanPhase(); }
  int32_t BeamHeight() const;
  TScan3DController& Controller() { return FController; }

  // The file dialogs (tests answer them).
  TScanFileChooser ChooseFile;
  std::function<void()> OnCalculateBegin;
  std::function<void()> OnCalculateEnd;
  std::function<void(const QString&)> OnCalculateMessage;
  std::function<void(int32_t)> OnCalculateProgress;

  // ---- Controls, for the displays' tests ----
  enum TEdit : uint8_t {
    ed_SizeX,
    ed_SizeY,
    ed_SizeZ,
    ed_ResolutionX,
    ed_ResolutionY,
    ed_FeedInScanning,
    ed_FeedInRepositioning,
    ed_FeedInApproaching,
    ed_FeedInDetaching,
    ed_Count
  };
  QLineEdit* Edit(TEdit Which) const { return FEdits[Which]; }
  // Takes the edit's text as on leaving it.
  void EditExit(TEdit Which);
  QAction* NewScanAction() const { return FNewScanAction; }
  QAction* StartScanAction() const { return FStartScanAction; }
  QAction* StopScanAction() const { return FStopScanAction; }
  QAction* ModeAction(int8_t Mode) const { return FModeActions[size_t(Mode)]; }
  TAggButton* ModeButton(int8_t Mode) const { return FModeButtons[size_t(Mode)]; }
  QAction* SelectFileNameAction() const { return FSelectFileNameAction; }
  QAction* LoadDataAction() const { return FLoadDataAction; }
  QAction* PageAction(TViewPage Page) const { return FPageActions[Page]; }
  QAction* ShowHideScanAreaAction() const { return FShowHideScanAreaAction; }
  QLabel* Figure(int Index) const { return FFigures[size_t(Index)]; }  // live figures 0..7 in their order
  QLabel* AnalysisFigure(int Index) const { return FAnalysisFigures[size_t(Index)]; }
  THTMLStaticText* StateMessage() const { return FStateMessage; }
  QLabel* MaxPointsLabel() const { return FMaxPoints; }
  QLabel* PositionValue(int Axis) const { return FPositionValues[size_t(Axis)]; }  // X, Y, Z, H
  QLabel* PositionCaption(int Axis) const { return FPositionCaptions[size_t(Axis)]; }
  QLabel* PositionUnit(int Axis) const { return FPositionUnits[size_t(Axis)]; }
  QLabel* EditUnit(TEdit Which) const { return FEditUnits[Which]; }
  int64_t ScanMaxPoints() const { return FScanMaxPoints; }
  const TScanPanelSettings& PanelSettings() const { return FPanel; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void CreateControls();
  QWidget* CreateMainPage();
  QWidget* CreateAnalysisPage();
  void Retranslate();
  void UpdateActions();
  void UpdateEstimate();
  void SetPage(TViewPage Page);
  void SetMeshShowMode(TMeshShowMode Mode);
  void SetScanMode(int8_t Mode);
  void SelectFileName();
  void LoadData();
  void ApplyFilter();
  void SaveMesh();
  TScannedFilterMode ChosenFilterMode() const;
  double LineAcceleration() const;
  bool AxesReady();
  bool Connected();

  // The displays of a tick.
  void ShowPositions();
  void ShowProbeInput();
  void ShowSettingsArea();
  void ShowLiveFigures();
  void ShowAnalysisFigures();
  void ShowStateMessage();
  void ShowScanObjects();
  void ShowScanArea();
  void ClearScanDisplay();
  // The saves the ended job could not make, in an error box the operator acknowledges.
  void ShowSaveFailures();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  TGLSceneFrame* FScene;
  TScan3DController FController;
  QTimer FUpdateTimer;
  TScanPointsRate FPointsRate;

  TViewPage FViewPage = vwpgMain;
  TMeshShowMode FMeshShowMode = msmd_Surface;
  TScanPanelSettings FPanel;  // mode, resolution memories, file name
  int32_t FProbeAnalogMeasureSize = 0;
  int64_t FScanMaxPoints = 0;
  bool FInUpdate = false;
  bool FRightJustifyEditFields = false;
  bool FHasReferences = false;
  TScanPhase FLastPhase = scph_None;

  std::array<QAction*, 2> FPageActions{};
  QAction* FShowHideScanAreaAction = nullptr;
  std::array<QAction*, 3> FMeshActions{};
  std::array<QAction*, 4> FModeActions{};
  std::array<TAggButton*, 4> FModeButtons{};
  QAction* FNewScanAction = nullptr;
  QAction* FStartScanAction = nullptr;
  QAction* FStopScanAction = nullptr;
  QAction* FSelectFileNameAction = nullptr;
  QAction* FLoadDataAction = nullptr;
  QAction* FApplyFilterAction = nullptr;
  QAction* FSaveMeshAction = nullptr;
  QStackedWidget* FPages = nullptr;
  THTMLStaticText* FModeLabel = nullptr;
  std::array<QLineEdit*, ed_Count> FEdits{};
  std::array<QLabel*, ed_Count> FEditCaptions{};
  std::array<QLabel*, ed_Count> FEditUnits{};
  QLabel* FAreaCaption = nullptr;
  QLineEdit* FFileNameEdit = nullptr;
  QLabel* FFileNameCaption = nullptr;
  QLabel* FMaxPoints = nullptr;
  QLabel* FMaxPointsCaption = nullptr;
  std::array<QLabel*, 4> FPositionCaptions{};
  std::array<QLabel*, 4> FPositionValues{};
  std::array<QLabel*, 4> FPositionUnits{};
  QLabel* FProbeCaption = nullptr;
  QLabel* FProbeLed = nullptr;
  int FProbeLedEntry = -1;
  std::array<QLabel*, 8> FFigureCaptions{};
  std::array<QLabel*, 8> FFigures{};
  std::array<QLabel*, 10> FAnalysisCaptions{};
  std::array<QLabel*, 10> FAnalysisFigures{};
  QComboBox* FFilterMode = nullptr;
  QComboBox* FFilterStrength = nullptr;
  THTMLStaticText* FStateMessage = nullptr;
  THTMLStaticText* FAnalysisMessage = nullptr;
  uint64_t FControlDisplaysDone = 0;
};
