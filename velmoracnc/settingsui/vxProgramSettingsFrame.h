// The program settings editor frame: a tree of pages over the window's copies of the program settings and of the
// message catalogue. Every editing control is found by its object name, each change goes into the copies at once
// and the whole frame is redrawn from them (UpdateObjects, under FInUpdate so that setting the controls writes
// nothing back). Main thread only.
#pragma once

#include "vxNetUtils.h"
#include "vxProgramSettingsPages.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class IMachineConnectionLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TGCodeEditor;
class TMessagesManager;
class TProgramSettings;
class TServiceServersManager;
class TSpectraFrame;

enum TAccessLevelsState { alst_NoMaster, alst_MasterLocked, alst_MasterUnlocked };

struct TLanguageInfo {
  QString Locale;
  QString Description;
};

class TProgramSettingsFrame final : public QWidget {
  Q_OBJECT
 public:
  // Edits both objects in place; never frees them. Servers is the program's service-servers manager that START and
  // STOP of the Service Servers page drive (nullptr: the page can start and stop nothing).
  TProgramSettingsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                        IMachineConnectionLink& MachineConnection, TProgramSettings& Settings,
                        TMessagesManager& Messages, TServiceServersManager* Servers = nullptr,
                        QWidget* Parent = nullptr);
  ~TProgramSettingsFrame() override;

  // The level passwords are kept only as hashes: their edits show this in place of the password.
  static QString PasswordPlaceholder();

  int NodeIndex() const { return FNodeIndex; }
  int PageCount() const { return int(FPages.size()); }
  TAccessLevelsState AccessLevelsState() const { return FAccessLevelsState; }
  const std::vector<TLanguageInfo>& LanguageInfos() const { return FLanguageInfos; }
  // The information label's HTML as composed (before it is drawn).
  const QString& LanguageInfoText() const { return FLanguageInfoText; }
  // Shows the page (as a click on its node does).
  void SelectPage(int Node);
  QWidget* FindComponent(const QString& Name) const { return FComponents.value(Name); }
  // The mark drawn in an access-levels cell (null for none), for the grid's painting and for tests.
  QPixmap AccessLevelMark(int Row, int Column) const;

  void UpdateObjects();
  void ReTranslate();

  // Handlers (the controls' signals come here; tests call them as the user's actions).
  void CheckBoxClick(QObject* Sender, bool Checked);
  void ComboBoxClick(QObject* Sender, int Index);
  void EditExit(QObject* Sender);
  void ButtonClick(QObject* Sender);
  void PasswordExit(QObject* Sender);
  void MasterPasswordButtonClick();
  void AccessLevelsGridClickCell(int Row, int Column);
  void LanguagesGridSelectCell(int Row);
  void CustomDescriptionsCellValidate(QTableWidgetItem* Item);
  void RadioButtonClick(QObject* Sender);
  void TrackBarChange(QObject* Sender, int Position);
  void ColorMouseDown(QObject* Sender);
  void ServiceServersButtonClick(QObject* Sender);
  void ThemeClick(QObject* Sender);
  void EditComboBoxClick(int Index);
  void SpectraFrameChange(TSpectraFrame* Frame);

  // The theme part of the edited settings from and to a theme file (what Load and Save do after their dialogs).
  bool LoadTheme(const QString& FileName);
  bool SaveTheme(const QString& FileName);
  // The preview editor of the GCode View page.
  TGCodeEditor* GCodeEditor() const { return FGCodeEditor; }

  // The dialogs behind the swatches, the theme buttons and the background image (tests answer them): a colour
  // (false: cancelled), a file name (empty: cancelled).
  std::function<bool(QWidget* Parent, QColor& Color)> OnChooseColor;
  std::function<QString(QWidget* Parent, const QString& Title, const QString& Folder, const QString& Filter, bool Save)>
      OnChooseFile;

 private:
  void BuildTablePage(QWidget* Panel, const std::vector<TProgramSettingsTab>& Tabs);
  // One control of a row (with its label and unit) in a group's grid; check boxes and swatches flow across
  // FlowColumns columns of a grid of their own.
  QWidget* AddRow(const TProgramSettingsRow& Row, QWidget* Box, QGridLayout* Grid, int& Line, int FlowColumns,
                  QGridLayout*& Flow, int& FlowCount);
  void BuildServiceServersPage(QWidget* Panel);
  void UpdateServiceServers();
  bool ServiceServersRight() const;
  void BuildGCodeViewPage(QWidget* Panel);
  void UpdateGCodeView();
  void BuildLanguagePage(QWidget* Panel);
  void BuildConnectionPage(QWidget* Panel);
  void BuildAccessLevelsPage(QWidget* Panel);
  void BuildCustomAlarmsPage(QWidget* Panel);
  void BuildCustomDescriptionsPage(QWidget* Panel);
  void BuildDevelopTeamOptionsPage(QWidget* Panel);
  void Register(QWidget* Control);
  // Grows the frame beyond its own size where a page needs more room.
  void FitToPages();
  QLabel* Caption(const QString& Name, const char* Text, QWidget* Parent);
  void PanelsViewChange();
  void UpdateTableRows();
  void UpdateAccessLevels();
  void UpdateCustomTexts();
  void UpdateDevelopTeamOptions();
  // The check boxes of the log switches, which act on the running program, not on the settings.
  void DevelopTeamOptionClick(const QObject* Sender, bool Checked);
  void UpdateLanguageInfo();
  void UpdateNetworkAdapters();
  void BuildLanguageInfos();
  const TProgramSettingsRow* RowOf(const QObject* Control) const;
  void ChangeIP();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineConnectionLink& FMachineConnection;
  TProgramSettings& FSettings;
  TMessagesManager& FMessagesManager;
  TServiceServersManager* FServers;
  TAccessLevelsState FAccessLevelsState = alst_MasterLocked;
  QString FCurrentLanguage;
  bool FInUpdate = false;
  bool FPanelsViewInUpdate = false;
  int FNodeIndex = 0;
  std::vector<TLanguageInfo> FLanguageInfos;
  TNetworkAdapterArray FNetworkAdapters;
  QString FLanguageInfoText;

  std::vector<TProgramSettingsPageInfo> FPages;
  std::vector<QWidget*> FPanels;
  QTreeWidget* FPanelsView = nullptr;
  QHash<QString, QWidget*> FComponents;
  QHash<const QObject*, const TProgramSettingsRow*> FRows;
  QTableWidget* FAccessLevelsGrid = nullptr;
  QTableWidget* FLanguagesGrid = nullptr;
  QPixmap FStateImages[2];
  TGCodeEditor* FGCodeEditor = nullptr;
  QComboBox* FEditComboBox = nullptr;
  TSpectraFrame* FRVSpectraFrame = nullptr;
  TSpectraFrame* FRZSpectraFrame = nullptr;
};
