// The board settings editor frame: a tree of 17 pages over a private copy of the board settings and of the message
// catalogue. It builds itself in five phases on a 1 ms timer behind a "Recovering Data..." panel, binds every
// editing control by its object name (the settings item it edits), writes each user change into the copy at once
// and refills the page from it. Main thread only.
#pragma once

#include "vxCNCTypes.h"
#include "vxComponentsHashManager.h"
#include "vxControllerSettingsPages.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class IMachineSettingsLink;
class IMachineStateLink;
class TControllerSettings;
class TGCodeEditor;
class TMessagesManager;
class TSettingsGridModel;
class THTMLStaticText;
struct TAxesPageRefresh;
struct TRotaryAxisState;

// Stores the text of an edit of one element of a settings array (a control named Array + "_ARRAY_" + nn whose tag is
// the element index): the laser linearization positions in thousandths of a millimetre (-2000.000 to 2000.000 mm, in
// display units) and their readings (0 to 4096). False, after the parser's box, for a refused text, and for any other
// array; the element keeps its value.
bool StoreArrayElementText(TControllerSettings& Settings, TUnitsMode Mode, const QString& ControlName, int Tag,
                           const QString& Text);
// The display text of such an element ("" for any other array).
QString ArrayElementText(const TControllerSettings& Settings, TUnitsMode Mode, const QString& ControlName, int Tag);

class TControllerSettingsFrame final : public QWidget {
  Q_OBJECT
 public:
  // Edits both objects in place; never frees them.
  TControllerSettingsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                           TControllerSettings& Settings, TMessagesManager& Messages, QWidget* Parent = nullptr);
  ~TControllerSettingsFrame() override;

  bool InInit() const { return FInInit; }
  TGCodeEditor* CustomMacroEditor() const { return FCustomMacroEditor; }
  int NodeIndex() const { return FNodeIndex; }
  TUnitsMode UnitsMode() const { return FUnitsMode; }
  // Shows the page (as a click on its node does).
  void SelectPage(int Page);
  // The control of that object name (nullptr when absent).
  QObject* FindComponent(const QString& Name) const { return FComponentsHashManager.Find(Name); }
  TSettingsGridModel* GridModel(int Kind) const;

  // Reads the copy from the file alone; false (after the error box) when it is not a board settings file, the copy
  // then unchanged.
  bool ImportSettings(const QString& FileName);
  // Writes the copy to the file alone; false after the error box.
  bool ExportSettings(const QString& FileName);
  // The same behind the file dialogs.
  void SettingsImportDialogExecute();
  void SettingsExportDialogExecute();

  // Live readings and what depends on the board's state.
  void UpdateObjects();
  void UpdateTheme() {}
  // Rebuilds every translated text and choice list (a language change), keeping the selections.
  void ReTranslate();

 signals:
  // The last init phase has shown the first page.
  void Ready();

 private:
  void InitTimerTimer();
  void BuildPages();
  void BuildRowPage(TSettingsPage Page, QWidget* Panel, const std::vector<TSettingsTab>& Tabs);
  void BuildGridPage(QWidget* Panel, int Kind);
  void RegisterComponents();
  void PanelsViewChange();
  void UpdatePageControls();
  // The Axes page (vxControllerSettingsAxesPage.cpp): its extra controls, the writes of its refresh, then its states.
  void BuildAxesPage();
  QWidget* AxesPageControl() const;
  void ApplyAxesPageWrites();
  void ShowAxesPage();
  void FillAxisTypeChoices(const QString& Letter, uint32_t Allowed);
  void ShowAxisDerivedValues(const QString& Letter);
  void ShowRotaryAxis(const QString& Letter, const TRotaryAxisState& State);
  void RefreshRow(const TSettingsControlRow& Row);
  std::optional<bool> RowEnabled(const TSettingsControlRow& Row) const;
  // Registers the Overrides page's live inputs while it is shown on a live board, unregisters them otherwise.
  void UpdateOverrideInputValues(bool Enable);
  // Moves the panel of live inputs to the sheet of the override tab shown.
  void OverridesPageChange(int Index);
  void ShowOverrideInputValues(bool Show);
  // The laser's live reading and the measure the linearization table gives for it; the capture buttons.
  void UpdateScanLaserMonitor(bool Live);
  void ScanLaserLinearizationCapture(int Index);
  void ApplyUnitsMode();
  void FillChoices(const TSettingsControlRow& Row);
  void SetComboItems(QObject* Combo, const QStringList& Items);

  // Writing user edits back.
  void ComboBoxActivated(QObject* Sender, int Index);
  void CheckBoxClicked(QObject* Sender, bool Checked);
  void EditFinished(QObject* Sender);
  void KinematicsModelClick(int Index);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  TControllerSettings& FSettings;
  TMessagesManager& FMessagesManager;
  TComponentsHashManager FComponentsHashManager;
  QString FCurrentLanguage;
  TGCodeEditor* FCustomMacroEditor = nullptr;
  bool FInInit = true;
  int FInitPhase = 0;
  bool FInUpdate = false;
  int FNodeIndex = 0;
  bool FPanelsViewInUpdate = false;
  TUnitsMode FUnitsMode = unmdMM;
  QStringList FInputList, FOutputList;

  QTimer FInitTimer;
  QWidget* FInitializationDataPanel = nullptr;
  QLabel* FTitleLabel = nullptr;
  QTreeWidget* FPanelsView = nullptr;
  std::vector<QWidget*> FPanels;
  QWidget* FCustomMacroEditorPanel = nullptr;
  std::vector<TSettingsGridModel*> FGridModels;
  QLabel* FSpindleAnalogModeImage = nullptr;
  QString FSpindleAnalogModeImageShown;  // the picture's name; "" for none; null before the first load
  bool FScanLaserMonitorLive = true;     // as built: the first update that is not live blanks the panels
  bool FUpdateSymbolsEnabled = false;
  std::vector<double> FUpdateAnalogInputsValue;
  std::vector<int16_t> FUpdateMPGInputsValue;
  std::unique_ptr<TAxesPageRefresh> FAxesPageRefresh;
  QLabel* FKinematicsModelImage = nullptr;
  QString FKinematicsModelImageShown;
  THTMLStaticText* FKinematicsModelInfoLabel = nullptr;
  THTMLStaticText* FScanLaserInfoLabel = nullptr;
};
