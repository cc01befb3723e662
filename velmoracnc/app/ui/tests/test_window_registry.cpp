// The window registry: every row opens its own window and frees it when it closes (offscreen, against the board
// emulator), and the main window's menu item and CNC toolbar button, the tray's action and the remote API's
// "show.ui.dialog" with the row's number all reach the same row.
#include "DesktopTestSupport.h"
#include "vxAPIRequestsManager.h"
#include "vxATCManagementView.h"
#include "vxAboutView.h"
#include "vxConfiguratorView.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettingsView.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxFirmwareManagerView.h"
#include "vxMacrosManagerView.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettingsView.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"
#include "vxServiceServersManager.h"
#include "vxToolsLibraryView.h"
#include "vxWindowRegistry.h"
#include "vxWorkCoordinatesView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <map>
#include <typeindex>
#include <vector>

using namespace apptest;

namespace {

// The window each row must open.
const std::map<TServiceDialog, std::type_index> kWindowOfRow = {
    {sdlg_About, typeid(TAboutView)},
    {sdlg_ATCManagement, typeid(TATCManagementView)},
    {sdlg_BoardEtherCATMonitor, typeid(TEtherCATDiagnosticView)},
    {sdlg_BoardFirmwareManager, typeid(TFirmwareManagerView)},
    {sdlg_BoardMonitor, typeid(TControllerMonitorView)},
    {sdlg_BoardSettings, typeid(TControllerSettingsView)},
    {sdlg_MacrosManagement, typeid(TMacrosManagerView)},
    {sdlg_ChangeBoardIP, typeid(TConfiguratorView)},
    {sdlg_ParametersLibrary, typeid(TParametersLibraryView)},
    {sdlg_ProgramSettings, typeid(TProgramSettingsView)},
    {sdlg_ToolsLibrary, typeid(TToolsLibraryView)},
    {sdlg_WorkCoordinates, typeid(TWorkCoordinatesView)},
};

// Closes (rejects) every modal window while it shows, recording the type of each; stops when destroyed. A window that
// is still loading keeps itself open: it is asked again.
class ModalCloser {
 public:
  ModalCloser() {
    QObject::connect(&FPoll, &QTimer::timeout, [this]() {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      if (dialog != FLast) Closed.emplace_back(typeid(*dialog));
      FLast = dialog;
      dialog->reject();
    });
    FPoll.start(5);
  }
  std::vector<std::type_index> Closed;

 private:
  QTimer FPoll;
  QDialog* FLast = nullptr;  // compared only, never used: the window may be gone
};

}  // namespace

class WindowRegistry : public DesktopFixture {
 protected:
  // A registry whose factories record the row they belong to instead of showing a window.
  TWindowRegistry RecordingRegistry() {
    TWindowRegistry windows;
    std::vector<TServiceDialog> ids;
    for (const TWindowRow& row : windows.Rows()) ids.push_back(row.Id);
    for (const TServiceDialog id : ids)
      windows.SetFactory(id, [this, id](const TWindowContext&) {
        Reached.push_back(id);
        return sdrs_Cancelled;
      });
    return windows;
  }
  // The rows reached since the last call.
  std::vector<TServiceDialog> TakeReached() { return std::exchange(Reached, {}); }

  std::vector<TServiceDialog> Reached;
};

TEST_F(WindowRegistry, EachRowOpensItsWindowAndFreesItWhenItCloses) {
  StartMachine({}, true);
  const TWindowRegistry windows;
  ASSERT_EQ(windows.Rows().size(), kWindowOfRow.size());
  for (const TWindowRow& row : windows.Rows()) {
    SCOPED_TRACE(row.Terms.Name);
    ASSERT_TRUE(kWindowOfRow.contains(row.Id));
    ModalCloser closer;
    const TServiceDialogResult result = windows.Open(row.Id, {M(), nullptr, nullptr});
    EXPECT_NE(result, sdrs_NotAvailable);
    ASSERT_EQ(closer.Closed.size(), 1u);
    EXPECT_EQ(closer.Closed[0], kWindowOfRow.at(row.Id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<QDialog*>(w) && std::type_index(typeid(*w)) == kWindowOfRow.at(row.Id));
  }
  // A window may ask before it closes; none is missing from the build.
  EXPECT_FALSE(Boxes->Titles().contains(QStringLiteral("Not available")));
}

TEST_F(WindowRegistry, TheMenuTheToolBarTheTrayAndShowUIDialogReachTheSameRow) {
  Env.Services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TServiceServersManager>(Manager);
  };
  StartMachine({QStringLiteral("/raapis=")});
  const ModalCloser strayWindows;  // a path that missed the registry shows a real window, closed again
  const TWindowRegistry rows;
  // The main window: its menu item and its CNC toolbar button (the firmware manager is the components' window).
  CreateView(true, {}, [this](TDesktopComponents& c) {
    c.Windows = RecordingRegistry();
    c.ShowFirmwareManager = [this](IMachineConnectionLink&) { Reached.push_back(sdlg_BoardFirmwareManager); };
  });
  for (const TWindowRow& row : rows.Rows()) {
    SCOPED_TRACE(row.Terms.Name);
    for (const char* name : {row.Place.MenuAction, row.Place.ToolBarAction}) {
      if (!name) continue;
      QAction* action = View->Action(QLatin1String(name));
      ASSERT_NE(action, nullptr) << name;
      action->setEnabled(true);  // the menu's own conditions are its update's
      action->trigger();
      EXPECT_EQ(TakeReached(), std::vector<TServiceDialog>{row.Id}) << name;
    }
  }
  View.reset();

  // The headless program: the tray's action of the row and "show.ui.dialog" with its number.
  TServiceModuleUi ui(M(), RecordingRegistry());
  TServiceDataModule module(M(), nullptr, &ui);
  TAPIRequestsManager engine(dynamic_cast<TServiceServersManager*>(M().ServiceServersManager()));
  engine.SetCmdCommandsBlockEnabled(true);
  for (const TWindowRow& row : rows.Rows()) {
    SCOPED_TRACE(row.Terms.Name);
    int trayActions = 0;
    for (const TServiceTrayActionInfo& info : ServiceTrayActions()) {
      if (info.Dialog != row.Id) continue;
      ++trayActions;
      ui.UpdateActions();
      ASSERT_TRUE(ui.Action(info.Action)->isEnabled());
      ui.Action(info.Action)->trigger();
      EXPECT_EQ(TakeReached(), std::vector<TServiceDialog>{row.Id});
    }
    EXPECT_EQ(trayActions, 1);
    const QString request = QStringLiteral(R"({"cmd":"show.ui.dialog","uid_id":%1})").arg(int(row.Id));
    EXPECT_EQ(engine.EvaluateRequest(request, QStringLiteral("127.0.0.1"), 1), QStringLiteral(R"({"res":true})"));
    ASSERT_TRUE(PumpUntil([this]() { return !Reached.empty(); }));
    EXPECT_EQ(TakeReached(), std::vector<TServiceDialog>{row.Id});
  }
}
