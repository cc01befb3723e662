// The main window's Setup, Functions and Help menus: the update rules over the connection (the board emulator), the
// access levels, the field bus and the tool changer's settings; Check for Updates with its scripted question; the
// documentation and mail addresses; the cursor and the window's timer coming back after a window that raises; the
// work coordinates' and the libraries' follow-ups after OK through the CNC toolbar's buttons; the box of a window that
// is not built.
#include "DesktopTestSupport.h"
#include "ProjectManagerFakes.h"
#include "vxAccessLevelManager.h"
#include "vxConfiguratorView.h"
#include "vxParametersLibraryView.h"
#include "vxSetupActions.h"
#include "vxToolsLibraryView.h"
#include "vxWorkCoordinatesView.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

using namespace apptest;

namespace {

// Records the addresses the window hands to the desktop instead of opening them.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  UrlRecorder() {
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~UrlRecorder() override {
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> Urls;
 public slots:
  void Open(const QUrl& Url) { Urls << Url; }
};

// Runs Act on the next modal dialog of type T once it is shown (polling the event loop the dialog runs).
template <class T>
void WhenModal(const std::function<void(T&)>& Act) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, Act]() {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    poll->deleteLater();
    Act(*dialog);
  });
  poll->start();
}

class DesktopSetupActions : public DesktopFixture {
 protected:
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  QString MenuImage(const char* Name) { return A(Name)->property("picture").toString(); }
  TAccessLevelManager& Levels() { return *M().ProgramSettings()->AccessLevelManager; }
  void SetFeatureLevel(int32_t Feature, TAccessLevel Level) { Levels().GetInfoFromID(Feature)->Level = Level; }
};

TEST_F(DesktopSetupActions, SetupFunctionsAndHelpFollowConnectionAccessLevelsFieldBusAndToolChanger) {
  StartMachine({}, true);
  TDesktopView& view = CreateView();
  // Change Access Level: no master password gives picture 15 and a disabled item (and every feature is allowed).
  ASSERT_FALSE(Levels().HasMasterPassword());
  view.UpdateActions(view.SetupActions());
  EXPECT_EQ(MenuImage("ChangeAccessLevelAction"), "access_level_disabled");
  EXPECT_FALSE(A("ChangeAccessLevelAction")->isEnabled());
  // With one, the level's picture; the features follow the level.
  Levels().ChangeMasterPassowrd(QStringLiteral("Master-1"));
  ASSERT_TRUE(Levels().HasMasterPassword());
  view.UpdateActions(view.SetupActions());
  EXPECT_EQ(MenuImage("ChangeAccessLevelAction"), "access_level_user");
  EXPECT_TRUE(A("ChangeAccessLevelAction")->isEnabled());

  // Board state by the connection and the access level of Board Settings (feature 2).
  struct Case {
    const char* Name;
    bool Connected;
    bool BoardSettingsAllowed;
    bool FieldBus;
  };
  const Case cases[] = {
      {"connected, allowed, field bus", true, true, true}, {"connected, allowed, no field bus", true, true, false},
      {"connected, not allowed", true, false, false},      {"disconnected, allowed", false, true, true},
      {"disconnected, not allowed", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Connected && M().ConnectionState() != cncs_Connected) {
      ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
      UpdateMonitorBlocks();
    }
    if (!c.Connected) M().ConnectionManager()->Disconnect();
    if (c.Connected) {
      ASSERT_TRUE(MonitorBits(36, 1u << 29, c.FieldBus ? 1u << 29 : 0));
      Sync();
      ASSERT_EQ(Monitor().HasFieldBus(), c.FieldBus);
    }
    SetFeatureLevel(2, c.BoardSettingsAllowed ? alvl_EndUser : alvl_Installer);
    view.UpdateActions(view.SetupActions());
    EXPECT_EQ(A("BoardMonitorAction")->isEnabled(), c.Connected);
    EXPECT_EQ(A("BoardSettingsAction")->isEnabled(), c.BoardSettingsAllowed);
    EXPECT_EQ(A("BoardEtherCATMonitorAction")->isEnabled(), c.Connected && c.FieldBus);
    for (const char* name :
         {"ProgramSettingsAction", "WorkCoordinatesAction", "ParametersLibraryAction", "ToolsLibraryAction"})
      EXPECT_TRUE(A(name)->isEnabled()) << name;
  }
  // Change Board IP (4), the firmware manager (3) and Check for Updates (1) follow their features.
  for (const int32_t feature : {1, 3, 4}) SetFeatureLevel(feature, alvl_Technical);
  view.UpdateActions(view.SetupActions());
  EXPECT_FALSE(A("ChangeBoardIPAction")->isEnabled());
  EXPECT_FALSE(A("BoardFirmwareManagerAction")->isEnabled());
  EXPECT_FALSE(A("CheckForUpdatesAction")->isEnabled());
  for (const int32_t feature : {1, 3, 4}) SetFeatureLevel(feature, alvl_EndUser);
  view.UpdateActions(view.SetupActions());
  EXPECT_TRUE(A("ChangeBoardIPAction")->isEnabled());
  EXPECT_TRUE(A("BoardFirmwareManagerAction")->isEnabled());
  EXPECT_TRUE(A("CheckForUpdatesAction")->isEnabled());
  // Without an update source there is nothing to check.
  Update->IsEnabled = false;
  view.UpdateActions(view.SetupActions());
  EXPECT_FALSE(A("CheckForUpdatesAction")->isEnabled());

  Levels().ChangeAccessLevel(QStringLiteral("7148"));  // the installer's factory password
  ASSERT_EQ(Levels().Level(), alvl_Installer);
  view.UpdateActions(view.SetupActions());
  EXPECT_EQ(MenuImage("ChangeAccessLevelAction"), "access_level_installer");

  // ATC Management needs both a tool changer type and slot ids.
  struct Changer {
    int32_t ToolChangeType, EnableSlotID;
    bool Enabled;
  };
  for (const Changer& c : {Changer{0, 0, false}, Changer{1, 0, false}, Changer{0, 1, false}, Changer{2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.ToolChangeType << ", slots " << c.EnableSlotID);
    SetBoardSetting("ToolChangeType", c.ToolChangeType);
    SetBoardSetting("EnableSlotID", c.EnableSlotID);
    view.UpdateActions(view.SetupActions());
    EXPECT_EQ(A("ATCManagementAction")->isEnabled(), c.Enabled);
    EXPECT_TRUE(A("MacrosManagementAction")->isEnabled());
  }

  // Help: the support group without TeamViewer, the mail caption with its address, the separators, About's picture.
  view.UpdateActions(view.SetupActions());
  EXPECT_FALSE(A("QuickSupportTeamViewerAction")->isVisible());
  EXPECT_FALSE(A("QuickSupportTeamViewerAction")->isEnabled());
  EXPECT_TRUE(A("QuickSupportAnyDeskAction")->isVisible() && A("QuickSupportRustDeskAction")->isEnabled());
  EXPECT_EQ(A("GetSupportEmailAction")->text(), "Request for Support by E-mail ( support@velmoracnc.com )...");
  EXPECT_TRUE(A("SupportSeparator")->isVisible());
  EXPECT_TRUE(A("DocumentationSeparator")->isVisible());
  EXPECT_EQ(MenuImage("AboutAction"), "about");
  // The menus hold their families in the menu order.
  QStringList setup;
  for (QAction* a : view.Menu("SetupItem")->actions())
    setup << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  EXPECT_EQ(setup.join(' '),
            "ProgramSettingsAction - WorkCoordinatesAction ParametersLibraryAction ToolsLibraryAction - "
            "BoardMonitorAction BoardSettingsAction - BoardEtherCATMonitorAction - ChangeBoardIPAction "
            "BoardFirmwareManagerAction - ChangeAccessLevelAction");
}

TEST_F(DesktopSetupActions, TheMainMenuDroppedDownFromTheToolBarListsTheFirmwareManagerFirst) {
  StartMachine({"/use_main_menu_popup"});
  TDesktopView& view = CreateView();
  // No menu bar: the menus drop down from the toolbar's button, and the hidden bar still owns them.
  ASSERT_TRUE(view.findChild<QMenuBar*>("MainMenu")->isHidden());
  EXPECT_TRUE(A("CNCTMainMenuPopupAction")->isVisible());
  QMenu* setup = view.Menu("SetupItem");
  ASSERT_TRUE(view.Menu("MainMenuPopup")->actions().contains(setup->menuAction()));
  const QList<QAction*> items = setup->actions();
  EXPECT_EQ(items.indexOf(A("BoardFirmwareManagerAction")) + 1, items.indexOf(A("ChangeBoardIPAction")));
}

TEST_F(DesktopSetupActions, CheckForUpdatesAsksBeforeItClosesTheConnectionAndPausesTheTimer) {
  StartMachine({}, true);
  TDesktopView& view = CreateView();
  view.UpdateTimer().start();
  struct Seen {
    TConnectionState State;
    bool TimerActive;
  };
  std::vector<Seen> seen;
  Update->OnCheck = [&]() { seen.push_back({M().ConnectionState(), view.UpdateTimer().isActive()}); };
  // Abort, or the question closed without a choice: the link stays and nothing is checked.
  for (const int answer : {1, -1}) {
    Boxes->Answer = answer;
    A("CheckForUpdatesAction")->trigger();
    EXPECT_EQ(M().ConnectionState(), cncs_Connected);
    EXPECT_EQ(Update->Checks, 0);
  }
  ASSERT_EQ(Boxes->Titles(), QStringList({"Connection with CNC Board active", "Connection with CNC Board active"}));
  EXPECT_EQ(Boxes->Custom[0].Buttons, QStringList({"Continue", "Abort"}));
  // Continue: the board is disconnected before the check, which runs with the window's timer stopped.
  Boxes->Answer = 0;
  A("CheckForUpdatesAction")->trigger();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].State, cncs_Disconnected);
  EXPECT_FALSE(seen[0].TimerActive);
  EXPECT_TRUE(view.UpdateTimer().isActive());
  EXPECT_EQ(A("CNCTConnectionAction")->toolTip(), "Open Connection");
  // Disconnected: no question; a check that raises still gives the timer back, and a stopped timer stays stopped.
  Boxes->Custom.clear();
  Update->OnCheck = []() { throw std::runtime_error("check failed"); };
  EXPECT_THROW(view.Actions().Execute(A("CheckForUpdatesAction")), std::runtime_error);
  EXPECT_TRUE(view.UpdateTimer().isActive());
  view.UpdateTimer().stop();
  Update->OnCheck = {};
  A("CheckForUpdatesAction")->trigger();
  EXPECT_FALSE(view.UpdateTimer().isActive());
  EXPECT_EQ(Update->Checks, 3);
  EXPECT_TRUE(Boxes->Custom.empty());
}

TEST_F(DesktopSetupActions, ChangeBoardIPAsksBeforeItClosesTheConnection) {
  StartMachine({}, true);
  CreateView();
  Boxes->Answer = 1;  // Abort
  A("ChangeBoardIPAction")->trigger();
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);
  ASSERT_EQ(Boxes->Titles(), QStringList({"Connection already active"}));
  // Continue: the connection is closed before the board configurator opens.
  Boxes->Answer = 0;
  TConnectionState during = cncs_Connected;
  WhenModal<TConfiguratorView>([&](TConfiguratorView& Dialog) {
    during = M().ConnectionState();
    Dialog.reject();
  });
  A("ChangeBoardIPAction")->trigger();
  EXPECT_EQ(during, cncs_Disconnected);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DesktopSetupActions, DocumentationForumAndMailAddresses) {
  EXPECT_EQ(TSetupActions::OnlineDocumentationAddress("it_IT"), "https://docs.velmoracnc.com/doku.php/manuali_d_uso");
  for (const char* language : {"en_US", "de_DE", "it", ""})
    EXPECT_EQ(TSetupActions::OnlineDocumentationAddress(language),
              "https://docs.velmoracnc.com/doku.php/en/manuali_d_uso")
        << language;
  StartMachine();
  CreateView();
  const UrlRecorder urls;
  for (const char* name : {"OnlineDocumentationAction", "CommunityForumAction", "GetSupportEmailAction"})
    A(name)->trigger();
  ASSERT_EQ(urls.Urls.size(), 3);
  EXPECT_EQ(urls.Urls[0].toString(), "https://docs.velmoracnc.com/doku.php/en/manuali_d_uso");
  EXPECT_EQ(urls.Urls[1].toString(), "https://forum.velmoracnc.com/");
  // Subject and body travel encoded, so that the mail client sees them as written.
  const QUrl mail = urls.Urls[2];
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(mail.path(), "support@velmoracnc.com");
  EXPECT_EQ(mail.toEncoded(),
            "mailto:support@velmoracnc.com?subject=Support%20Request&body=%3Cplace%20your%20question%20here%3E");
  // The support programs are not beside the test: their launch fails by its result only, no box shows.
  A("QuickSupportAnyDeskAction")->trigger();
  A("QuickSupportRustDeskAction")->trigger();
  EXPECT_TRUE(Boxes->Custom.empty());
  EXPECT_TRUE(Boxes->Errors.isEmpty());
}

TEST_F(DesktopSetupActions, AWindowThatRaisesGivesBackTheCursorAndTheTimer) {
  StartMachine();
  bool timerDuring = true;
  Qt::CursorShape cursorDuring = Qt::ArrowCursor;
  CreateView(true, {}, [&](TDesktopComponents& c) {
    c.ShowFirmwareManager = [&](IMachineConnectionLink&) {
      timerDuring = View->UpdateTimer().isActive();
      cursorDuring = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      throw std::runtime_error("firmware window failed");
    };
  });
  View->UpdateTimer().stop();  // the firmware manager's timer restarts after it whatever it was
  EXPECT_THROW(View->Actions().Execute(A("BoardFirmwareManagerAction")), std::runtime_error);
  EXPECT_FALSE(timerDuring);
  EXPECT_EQ(cursorDuring, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(View->UpdateTimer().isActive());
}

TEST_F(DesktopSetupActions, WorkCoordinatesAndLibrariesFromTheToolBarWriteTheirFilesAfterOK) {
  StartMachine();
  TDesktopView& view =
      CreateView(true, [](TProgramSettings& s) { s.ATCManagementVisible = s.MacrosManagementVisible = true; });
  view.UpdateActions();
  // The toolbar's buttons forward to the Setup and Functions commands and are enabled.
  for (const char* name : {"CNCTWorkCoordinatesAction", "CNCTParametersLibraryAction", "CNCTToolsLibraryAction",
                           "CNCTATCManagementAction", "CNCTMacrosManagementAction"})
    EXPECT_TRUE(A(name)->isEnabled()) << name;
  const QString parameters = M().MachinePath() + "velmoracnc1.cpf";
  QFile::remove(parameters);
  const int clears = ProjectManager->DataClears;
  // Cancel: nothing follows.
  WhenModal<TWorkCoordinatesView>([](TWorkCoordinatesView& Dialog) { Dialog.reject(); });
  A("CNCTWorkCoordinatesAction")->trigger();
  EXPECT_FALSE(QFileInfo::exists(parameters));
  EXPECT_EQ(ProjectManager->DataClears, clears);
  // Save (disconnected: the table is only assigned): the project's parameters file is written, the data cleared.
  WhenModal<TWorkCoordinatesView>([](TWorkCoordinatesView& Dialog) {
    ASSERT_TRUE(Dialog.SetCellText(1, 2, "12.5"));
    Dialog.SaveButton()->click();
  });
  A("CNCTWorkCoordinatesAction")->trigger();
  EXPECT_TRUE(QFileInfo::exists(parameters));
  EXPECT_EQ(ProjectManager->DataClears, clears + 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The libraries' OK writes their files and makes the compiled program stale.
  QFile::remove(parameters);
  const int invalidations = ProjectManager->Invalidations;
  WhenModal<TParametersLibraryView>([](TParametersLibraryView& Dialog) { Dialog.accept(); });
  A("CNCTParametersLibraryAction")->trigger();
  EXPECT_TRUE(QFileInfo::exists(parameters));
  EXPECT_GT(ProjectManager->Invalidations, invalidations);
  const QString tools = M().MachinePath() + "velmoracnc1.ctf";
  QFile::remove(tools);
  WhenModal<TToolsLibraryView>([](TToolsLibraryView& Dialog) { Dialog.accept(); });
  A("CNCTToolsLibraryAction")->trigger();
  EXPECT_TRUE(QFileInfo::exists(tools));
  EXPECT_EQ(ProjectManager->DataClears, clears + 1);
}

TEST_F(DesktopSetupActions, AWindowThisBuildHasNotShowsTheNotAvailableBox) {
  StartMachine();
  CreateView(true, {}, [](TDesktopComponents& c) { c.ShowFirmwareManager = nullptr; });
  View->UpdateTimer().start();
  A("BoardFirmwareManagerAction")->trigger();
  ASSERT_EQ(Boxes->Titles(), QStringList({"Not available"}));
  EXPECT_EQ(Boxes->Custom[0].Instruction, "Board Firmware Manager");
  EXPECT_TRUE(View->UpdateTimer().isActive());
}

}  // namespace

#include "test_desktop_setup_actions.moc"
