// The two pages of the ATC window over one library: the tool changer setup and the tools library editor, under a
// tab strip. Both edit the same library object, so each page shows the other's edits.
#pragma once

#include <QWidget>

class QStackedWidget;
class QTabBar;
class IMachineAlarmsLink;
class IMachineJobLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCTools;
class TToolsLibraryFrame;
class TToolsSetupFrame;

class TATCManagementFrame final : public QWidget {
  Q_OBJECT
 public:
  enum TPage : uint8_t { pgToolsSetup, pgToolsLibrary };

  TATCManagementFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                      IMachineJobLink& MachineJob, IMachineAlarmsLink& MachineAlarms, TNGCTools& Tools,
                      QWidget* Parent = nullptr);
  ~TATCManagementFrame() override;

  void UpdateObjects();
  TToolsSetupFrame& SetupPage() const { return *FToolsSetupFrame; }
  TToolsLibraryFrame& LibraryPage() const { return *FToolsLibraryFrame; }
  QTabBar* Tabs() const { return FTabs; }
  // The page shown (the library sheet also shows after a requested tool was added, whatever the active tab).
  TPage VisiblePage() const;
  void SetActivePage(TPage Page);
  // Adds the tool the setup page asks for (id and slot both unused) and shows it on the library page.
  bool AddRequestedTool(int32_t ToolID, int32_t SlotID);
  // The strip the window puts its buttons on, to the left and right of the tabs.
  QWidget* BottomStrip() const { return FBottom; }

 private:
  void ShowPage(TPage Page);

  TNGCTools& FTools;
  QStackedWidget* FSheets = nullptr;
  TToolsSetupFrame* FToolsSetupFrame = nullptr;
  TToolsLibraryFrame* FToolsLibraryFrame = nullptr;
  QTabBar* FTabs = nullptr;
  QWidget* FBottom = nullptr;
};
