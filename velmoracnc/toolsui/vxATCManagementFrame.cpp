/*
 * Holds the tool changer setup page and the library editor in one stack, with a tab strip below
 * that picks the sheet. A tab change goes through ShowPage, which refreshes the chosen page from
 * the shared library before raising it. A request for a new tool from the setup page comes back
 * through a callback to AddRequestedTool, which raises the library sheet without touching the
 * tabs.
 */
#include "vxATCManagementFrame.h"

#include "vxCNCManagerRoles.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCTools.h"
#include "vxToolsLibraryFrame.h"
#include "vxToolsSetupFrame.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

TATCManagementFrame::TATCManagementFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                         IMachineJobLink& MachineJob, IMachineAlarmsLink& MachineAlarms,
                                         TNGCTools& Tools, QWidget* Parent)
    : QWidget(Parent), FTools(Tools) {
  setObjectName(QStringLiteral("ATCManagementFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  FSheets = new QStackedWidget(this);
  FToolsSetupFrame = new TToolsSetupFrame(MachineState, MachineSettings, MachineJob, MachineAlarms, Tools, FSheets);
  FToolsLibraryFrame = new TToolsLibraryFrame(Tools, MachineSettings.ControllerSettings(), FSheets);
  FSheets->addWidget(FToolsSetupFrame);
  FSheets->addWidget(FToolsLibraryFrame);
  layout->addWidget(FSheets, 1);

  // Tabs drawn at the bottom, centred between the window's buttons.
  FBottom = new QWidget(this);
  FBottom->setObjectName(QStringLiteral("ATCBottomStrip"));
  auto* bottom = new QHBoxLayout(FBottom);
  bottom->setContentsMargins(1, 0, 1, 1);
  FTabs = new QTabBar(FBottom);
  FTabs->setObjectName(QStringLiteral("ToolsTabs"));
  FTabs->setShape(QTabBar::RoundedSouth);
  FTabs->setDrawBase(false);
  FTabs->setExpanding(false);
  FTabs->addTab(_("Tools Setup"));
  FTabs->addTab(_("Tools Library"));
  bottom->addStretch();
  bottom->addWidget(FTabs);
  bottom->addStretch();
  layout->addWidget(FBottom);

  // Connected only after both tabs exist: the first addTab already emits currentChanged, which
  // would run ShowPage in the middle of construction.
  connect(FTabs, &QTabBar::currentChanged, this,
          [this](int Index) { ShowPage(Index == 0 ? pgToolsSetup : pgToolsLibrary); });
  FToolsSetupFrame->SetOnRequestAddNewTool(
      [this](int32_t ToolID, int32_t SlotID) { return AddRequestedTool(ToolID, SlotID); });
}

// The callback captures this, and the setup page, a child widget, is destroyed only later by the
// QWidget base, so the callback is cleared first.
TATCManagementFrame::~TATCManagementFrame() { FToolsSetupFrame->SetOnRequestAddNewTool(nullptr); }

void TATCManagementFrame::UpdateObjects() {
  FToolsSetupFrame->UpdateObjects();
  FToolsLibraryFrame->UpdateObjects();
}

TATCManagementFrame::TPage TATCManagementFrame::VisiblePage() const {
  return FSheets->currentWidget() == FToolsSetupFrame ? pgToolsSetup : pgToolsLibrary;
}

// TPage values double as tab indexes, so their order must match the addTab calls; the sheet
// follows through currentChanged.
void TATCManagementFrame::SetActivePage(TPage Page) { FTabs->setCurrentIndex(Page); }

void TATCManagementFrame::ShowPage(TPage Page) {
  // The page shown takes what the other page changed in the shared library.
  if (Page == pgToolsSetup) {
    FToolsSetupFrame->UpdateObjects();
    FSheets->setCurrentWidget(FToolsSetupFrame);
  } else {
    FToolsLibraryFrame->ReloadLibrary();
    FSheets->setCurrentWidget(FToolsLibraryFrame);
  }
}

bool TATCManagementFrame::AddRequestedTool(int32_t ToolID, int32_t SlotID) {
  // Slot and tool ID must both be new; a negative index means not found. The test runs before Add,
  // so a refused request leaves the library as it was.
  if (FTools.GetSlotIndex(SlotID) >= 0 || FTools.GetToolIndex(ToolID) >= 0) return false;
  const int32_t index = FTools.Add();
  if (index < 0) return false;
  FTools.SetToolID(index, ToolID);
  FTools.SetSlotID(index, SlotID);
  // The operator goes on with the new tool's type and geometry; the tab strip keeps its tab.
  FSheets->setCurrentWidget(FToolsLibraryFrame);
  return FToolsLibraryFrame->ShowToolInField(ToolID, 1);
}
