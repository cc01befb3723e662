// The modal " Board Monitor" window: live digital and analog inputs and outputs with their forcing and descriptions,
// the override, jog-controller, homing and probe inputs, the homing corrections, the spindle voltage and the board's
// identity. A tree selects one of nine pages; only the shown page's board symbols are refreshed in the background,
// and monitor block D only while the window lives. A 1 ms tick compares what it fetched with what it shows and
// repaints only what changed. Main thread only.
#pragma once

#include "vxControllerMonitorFeatures.h"
#include "vxControllerMonitorGrids.h"
#include "vxKyronSymbolsTypes.h"
#include "vxVelmoraCNC.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QTimer>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class IMachineSettingsLink;
class IMachineStateLink;
class THTMLStaticText;

enum TControllerMonitorPage {
  cmpg_Info,
  cmpg_UserInputs,
  cmpg_UserOutputs,
  cmpg_AnalogInputs,
  cmpg_AnalogOutputs,
  cmpg_OverrideInputs,
  cmpg_JogControllerInputs,
  cmpg_HomingAndProbeInputs,
  cmpg_HomingCorrectionSpace,
  cmpg_Count
};

// Groups of board symbols that a page registers for the background refresh (a set: bit 1 << group).
enum TControllerMonitorSmartSymbol : uint8_t {
  cmss_DigitalInputs,
  cmss_DigitalOutputs,
  cmss_AnalogInputs,
  cmss_AnalogOutputs,
  cmss_MPGInputs
};
using TControllerMonitorSmartSymbols = uint8_t;

// The symbol references of a set of groups, in group order (what the window registers for it).
std::vector<std::string> ControllerMonitorSymbols(TControllerMonitorSmartSymbols Groups);

class TControllerMonitorView final : public QDialog {
  Q_OBJECT
 public:
  explicit TControllerMonitorView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                  QWidget* Parent = nullptr);
  ~TControllerMonitorView() override;

  // Page selection as the tree does it.
  void SelectPage(TControllerMonitorPage Page);
  TControllerMonitorPage Page() const { return TControllerMonitorPage(FNodeIndex); }
  bool CanForce() const { return FCanForce; }
  const QString& CurrentLanguage() const { return FCurrentLanguage; }
  const TControllerMonitorFeatures& Features() const { return FFeatures; }
  TMonitorGridModel* GridModel(TMonitorGridKind Kind) const { return FGridModels[size_t(Kind)]; }
  QTableView* Grid(TMonitorGridKind Kind) const { return FGrids[size_t(Kind)]; }
  // The LED picture index a LED shows (0 off, 1 on), -1 for a name that is no LED.
  int LedIndex(const QString& Name) const;

  // One refresh tick (the timer's handler).
  void UpdateTimerTimer();
  // Saves the descriptions and closes the window (OK and Esc).
  void OkClick();
  // The window's close box: closes without saving the descriptions.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  QWidget* BuildPage(TControllerMonitorPage Page);
  QWidget* BuildInfoPage();
  QWidget* BuildGridPage(TMonitorGridKind Kind);
  QWidget* BuildAnalogOutputsPage();
  QWidget* BuildOverrideInputsPage();
  QWidget* BuildJogControllerPage();
  QWidget* BuildHomingAndProbePage();
  QWidget* BuildHomingCorrectionPage();
  QLabel* ValuePanel(const QString& Name, QWidget* Parent);
  void SetPanel(const char* Name, const QString& Text);
  QLabel* Led(const QString& Name, QWidget* Parent);

  void UpdateTexts();
  void SetSmartSymbols(TControllerMonitorSmartSymbols Value);
  void UpdateGrids();
  void UpdateDigitalGrid(TMonitorGridKind Kind, const char* StateSymbol, const char* ForcedSymbol);
  void UpdateAnalogGrid();
  void UpdateView();
  void UpdateInfoPage(bool Valid);
  void UpdateOverrideInputs(bool Connected);
  void UpdateJogController(bool Valid);
  void SetLedImage(QLabel* Image, int Index);
  void ReportForcingFailure(const QString& Symbol, int Number, double Value);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  bool FCanForce = false;
  TCNCVersion FCNCVersion;
  QString FCurrentLanguage;
  TControllerMonitorFeatures FFeatures;
  int FNodeIndex = 0;
  TControllerMonitorSmartSymbols FSmartSymbols = 0;
  TMonitorGridTexts FTexts;
  bool FUpdateDigitalInputsFirst = false;
  bool FUpdateDigitalOutputsFirst = false;
  bool FUpdateAnalogInputsFirst = false;
  Kyrel_WORD_DynArray FUpdateMPGInputsValue;

  QTreeWidget* FPanelsView = nullptr;
  QStackedWidget* FPanels = nullptr;
  QPushButton* FOk = nullptr;
  QTimer FUpdateTimer;
  std::array<QPixmap, 3> FLedImageList;
  std::array<TMonitorGridModel*, 3> FGridModels{};
  std::array<QTableView*, 3> FGrids{};
  std::array<QLabel*, 16> FMPGInputs{}, FMPGInputLabels{}, FAnalogInputs{}, FAnalogInputLabels{};
  std::array<QLabel*, 11> FJogLeds{}, FJogLabelsA{}, FJogLabelsB{};
  std::array<QLabel*, 6> FHomingLeds{}, FHomingCorr{};
  QLabel* FProbeLed = nullptr;
  QLabel* FWheelPosit = nullptr;
  QLabel* FWheelPositLabel = nullptr;
  QLabel* FSpindleVoltage = nullptr;
  THTMLStaticText* FFeaturesLabel = nullptr;
  QHash<QString, QLabel*> FValuePanels;  // the value panels by name
};

// Opens the window modally and frees it when it closes (the main window's board monitor action, the tray menu).
void ShowBoardMonitorDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                            QWidget* Parent = nullptr);
