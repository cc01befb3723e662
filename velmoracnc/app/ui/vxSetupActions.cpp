#include "vxSetupActions.h"

#include "vxAboutView.h"
#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxActionStates.h"
#include "vxAppUiLog.h"
#include "vxATCManagementView.h"
#include "vxCNCManager.h"
#include "vxCNCToolBarActions.h"
#include "vxConfiguratorView.h"
#include "vxConnectionManager.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsView.h"
#include "vxDesktopSceneView.h"
#include "vxDesktopView.h"
#include "vxDialogUtils.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneFrameView.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxMacrosManagementOpener.h"
#include "vxModuleInfo.h"
#include "vxOpenGLInfoView.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsView.h"
#include "vxProgramUtils.h"
#include "vxServiceDialogFollowUp.h"
#include "vxServiceServersManager.h"
#include "vxSysUtils.h"
#include "vxToolsLibraryView.h"
#include "vxWorkCoordinatesView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

namespace {

// The addresses of the support mail, the community forum and the online documentation (the manuals' base ends in
// the wiki's "/doku.php/").
constexpr const char* kSupportEmailAddress = "support@velmoracnc.com";
constexpr const char* kCommunityForumAddress = "https://forum.velmoracnc.com/";
constexpr const char* kOnlineDocumentationAddress = "https://docs.velmoracnc.com/doku.php/";
// The remote-support programs beside ours.
constexpr const char* kSupportAnyDeskProgram = "VelmoraCNC_support_anydesk";
constexpr const char* kSupportRustDeskProgram = "VelmoraCNC_support_rustdesk";
constexpr int kShowNormal = 1;
// Pictures of the main menu's list.
constexpr TActionPicture kAccessLevelNoMasterPasswordPicture = {apl_MainMenu, "access_level_disabled"};
constexpr TActionPicture kAccessLevelPictures[4] = {{apl_MainMenu, "access_level_user"},
                                                    {apl_MainMenu, "access_level_technical"},
                                                    {apl_MainMenu, "access_level_installer"},
                                                    {apl_MainMenu, "access_level_vek_staff"}};

bool FeatureAllowed(const TProgramSettings& Settings, TAccessLevelFeature Feature) {
  return Settings.AccessLevelManager && Settings.AccessLevelManager->IsFeatureEnabled(Feature);
}

// The hourglass for one Setup command; the saved cursor comes back also when the command raises or stops early.
class TSetupCommandCursor {
 public:
  TSetupCommandCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TSetupCommandCursor() { QApplication::restoreOverrideCursor(); }
  TSetupCommandCursor(const TSetupCommandCursor&) = delete;
  TSetupCommandCursor& operator=(const TSetupCommandCursor&) = delete;
};

// Restarts the window's update timer at the end of a scope when it ran at its start (or always, with Always).
class TUpdateTimerPause {
 public:
  TUpdateTimerPause(QTimer& Timer, bool Always) : FTimer(Timer), FRestart(Always || Timer.isActive()) { FTimer.stop(); }
  ~TUpdateTimerPause() {
    if (FRestart) FTimer.start();
  }
  TUpdateTimerPause(const TUpdateTimerPause&) = delete;
  TUpdateTimerPause& operator=(const TUpdateTimerPause&) = delete;

 private:
  QTimer& FTimer;
  bool FRestart;
};

void LaunchSupportProgram(const char* Name) {
  // A missing program shows nothing: the launcher logs it and answers 0.
  ExecuteProgram(PathWithDelimiter(QCoreApplication::applicationDirPath()) + QLatin1String(Name), QString(), QString(),
                 QString(), kShowNormal, false);
}

}  // namespace

TSetupActions::TSetupActions(TDesktopView& Window) : TActionModule(Window, "setup") {}

QString TSetupActions::OnlineDocumentationAddress(const QString& Language) {
  QString address = QLatin1String(kOnlineDocumentationAddress);
  if (Language != QLatin1String("it_IT")) address += QStringLiteral("en/");
  return address + QStringLiteral("manuali_d_uso");
}

QUrl TSetupActions::SupportMailAddress() {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(QLatin1String(kSupportEmailAddress));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Support Request"));
  query.addQueryItem(QStringLiteral("body"), QStringLiteral("<place your question here>"));
  url.setQuery(query);
  return url;
}

void TSetupActions::Build(QMenu& Setup, QMenu& Functions, QMenu& Help) {
  using enum TActionId;
  TCNCManager& m = Manager();
  TDesktopView& w = Window();
  const auto separator = [this](QMenu& Menu, std::optional<TActionId> Id) {
    QAction* s = Menu.addSeparator();
    if (Id) Adopt(*Id, s);
  };
  // A Setup command runs under the hourglass and refreshes the window after it (not after one that raises).
  const auto setup = [&](TActionId Id, const QString& Caption, std::function<void()> Command) {
    Setup.addAction(Add(Id, Caption, [&w, Command = std::move(Command)]() {
      const TSetupCommandCursor cursor;
      Command();
      w.UpdateView();
    }));
  };
  // The window's Service Servers page drives the program's own servers.
  setup(ProgramSettingsAction, _("Program Settings..."), [&m, &w]() {
    ShowProgramSettingsDialog(m, dynamic_cast<TServiceServersManager*>(m.ServiceServersManager()), &w);
  });
  separator(Setup, std::nullopt);
  setup(WorkCoordinatesAction, _("Work Coordinates..."), [this]() { ShowWorkCoordinates(); });
  // The opener makes the compilation stale; the table is written to the project's file here.
  setup(ParametersLibraryAction, _("Parameters Library..."), [&m, &w]() {
    if (ShowParametersLibrary(m, &w)) RunDialogFollowUp(m, sdfu_SaveParametersAndInvalidate);
  });
  // The opener writes the tools file and makes the compilation stale after OK.
  setup(ToolsLibraryAction, _("Tools Library..."), [&m, &w]() { ShowToolsLibrary(m, &w); });
  separator(Setup, std::nullopt);
  setup(BoardMonitorAction, _("Board Monitor..."), [&m, &w]() { ShowBoardMonitorDialog(m, &w); });
  setup(BoardSettingsAction, _("Board Settings..."), [&m, &w]() {
    if (ShowBoardSettingsDialog(m, &w)) w.ApplySettings();
  });
  separator(Setup, std::nullopt);
  setup(BoardEtherCATMonitorAction, _("Board EtherCAT Monitor..."), [&m, &w]() {
    TEtherCATDiagnosticView view(m, &w);
    view.exec();
  });
  separator(Setup, std::nullopt);
  // The opener asks before it closes an open connection (and refuses while the board works).
  const auto changeBoardIP = [&]() {
    setup(ChangeBoardIPAction, _("Change Board IP..."), [&m, &w]() { OpenChangeBoardIP(m, &w); });
  };
  const auto firmwareManager = [&]() {
    setup(BoardFirmwareManagerAction, _("Board Firmware Manager..."), [this]() { ShowFirmwareManager(); });
  };
  // The main menu dropped down from the toolbar (the switch that removes the menu bar) lists the firmware manager
  // first.
  if (CmdLine().UseMainMenuPopup) {
    firmwareManager();
    changeBoardIP();
  } else {
    changeBoardIP();
    firmwareManager();
  }
  separator(Setup, std::nullopt);
  setup(ChangeAccessLevelAction, _("Change Access Level..."), [this]() { Actions().Run(CNCTAccessLevelAction); });

  // The window takes no keys while the tool changer's window is open: Qt gives a modal window every key, and the
  // window's shortcuts act only while it is the active window. The opener writes the tools file after OK.
  Functions.addAction(Add(ATCManagementAction, _("ATC Management"), [&m, &w]() { ShowATCManagement(m, &w); }));
  // The opener keeps the dimmer off while the manager is open and puts the previous mode back.
  Functions.addAction(Add(MacrosManagementAction, _("Macros Management"), [&m, &w]() { OpenMacrosManagement(m, &w); }));

  const auto help = [&](TActionId Id, const QString& Caption, std::function<void()> Command) {
    QAction* a = Add(Id, Caption, std::move(Command));
    Help.addAction(a);
    return a;
  };
  help(CheckForUpdatesAction, _("Check for Updates"), [this]() { CheckForUpdates(); });
  separator(Help, SupportSeparator);
  help(QuickSupportAnyDeskAction, _("Quick Support with AnyDesk..."),
       []() { LaunchSupportProgram(kSupportAnyDeskProgram); });
  help(QuickSupportRustDeskAction, _("Quick Support with RustDesk..."),
       []() { LaunchSupportProgram(kSupportRustDeskProgram); });
  QAction* teamViewer = help(QuickSupportTeamViewerAction, _("Quick Support with TeamViewer..."), []() {});
  teamViewer->setVisible(false);
  teamViewer->setEnabled(false);
  // The mail client, the forum and the manuals: a failure is the desktop's answer only.
  help(GetSupportEmailAction, QString(), []() { QDesktopServices::openUrl(SupportMailAddress()); });
  separator(Help, DocumentationSeparator);
  help(CommunityForumAction, _("Community Forum..."),
       []() { QDesktopServices::openUrl(QUrl(QLatin1String(kCommunityForumAddress))); });
  help(OnlineDocumentationAction, _("Online Documentation..."), []() {
    QDesktopServices::openUrl(QUrl(OnlineDocumentationAddress(GNURetranslateManager().CurrentLocaleName())));
  });
  separator(Help, std::nullopt);
  help(AboutOpenGLAction, _("About OpenGL"), [&m, &w]() {
    auto* scene = dynamic_cast<TDesktopSceneView*>(w.Frames().GLSceneFrame);
    ShowOpenGLInfoView(&w, scene && scene->View() ? &scene->View()->Viewer() : nullptr, m.CNCLogManager());
  });
  help(AboutAction, _("About"), [&m, &w]() {
    TAboutView view(m, &w);
    view.exec();
  });
}

void TSetupActions::Update(const TDesktopSnapshot& S) {
  const std::pair<const char*, void (TSetupActions::*)(const TDesktopSnapshot&)> menus[] = {
      {"setup", &TSetupActions::UpdateSetup},
      {"functions", &TSetupActions::UpdateFunctions},
      {"help", &TSetupActions::UpdateHelp},
  };
  for (const auto& [name, update] : menus) {
    try {
      (this->*update)(S);
    } catch (...) {
      LogCaughtException(lcAppUi, Q_FUNC_INFO, name);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Setup.

void TSetupActions::ShowWorkCoordinates() {
  TWorkCoordinatesView view(Manager(), &Window());
  if (view.exec() != QDialog::Accepted) return;
  RunDialogFollowUp(Manager(), sdfu_SaveParametersAndClearData);
  Window().ApplySceneSettings();
}

void TSetupActions::ShowFirmwareManager() {
  const TDesktopComponents& components = Window().Components();
  if (!components.ShowFirmwareManager) {
    ShowNotAvailableMessage(QStringLiteral("Board Firmware Manager"));
    return;
  }
  const TUpdateTimerPause pause(Window().UpdateTimer(), true);
  components.ShowFirmwareManager(Manager());
}

void TSetupActions::UpdateSetup(const TDesktopSnapshot& S) {
  using enum TActionId;
  const TProgramSettings& s = *S.Settings;
  for (TActionId id : {ProgramSettingsAction, WorkCoordinatesAction, ParametersLibraryAction, ToolsLibraryAction})
    SetActionEnabled(Action(id), true);
  SetActionEnabled(Action(BoardMonitorAction), S.Connected);
  SetActionEnabled(Action(BoardSettingsAction), FeatureAllowed(s, alft_BoardSettings));
  SetActionEnabled(Action(BoardEtherCATMonitorAction), S.Connected && S.Monitor && S.Monitor->HasFieldBus());
  SetActionEnabled(Action(ChangeBoardIPAction), FeatureAllowed(s, alft_ChangeBoardIP));
  SetActionEnabled(Action(BoardFirmwareManagerAction), FeatureAllowed(s, alft_FirmwareManager));
  // Without a master password there is no level to change.
  const TAccessLevelManager* levels = s.AccessLevelManager.get();
  const bool master = levels && levels->HasMasterPassword();
  QAction* access = Action(ChangeAccessLevelAction);
  SetActionPicture(access, master ? kAccessLevelPictures[std::clamp(int(levels->Level()), 0, 3)]
                                  : kAccessLevelNoMasterPasswordPicture);
  SetActionEnabled(access, master);
}

// ---------------------------------------------------------------------------------------------------------------------
// Functions.

void TSetupActions::UpdateFunctions(const TDesktopSnapshot& S) {
  const bool changer = S.Board && S.Board->GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                       S.Board->GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  SetActionEnabled(Action(TActionId::ATCManagementAction), changer);
  SetActionEnabled(Action(TActionId::MacrosManagementAction), true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Help.

void TSetupActions::CheckForUpdates() {
  IUpdateManagerLink* updates = Window().UpdateManager();
  if (!updates) return;
  TCNCManager& m = Manager();
  if (m.ConnectionState() != cncs_Disconnected) {
    const int32_t answer = ShowCustomMessage(
        _("Connection with CNC Board active"), _("Select desired option:"),
        _("Found an active connection with a CNC Board which need to be closed to perform a check for updates."),
        _("To check for updates the connection with the CNC Board must be closed!\\n\\nContinue: Closes active "
          "connection and check for updates.\\nAbort: Stop check for updates procedure."),
        {_("Continue"), _("Abort")}, tiQuestion);
    // A box closed without a choice keeps the connection as Abort does.
    if (answer != CustomButtonBase) return;
    if (TConnectionManager* connection = m.ConnectionManager()) connection->Disconnect();
    TCNCToolBarActions& toolBar = Window().CNCToolBar();
    Window().UpdateActions(toolBar);
    if (QWidget* button = toolBar.Bar()->widgetForAction(Action(TActionId::CNCTConnectionAction))) button->repaint();
  }
  const TUpdateTimerPause pause(Window().UpdateTimer(), false);
  updates->CheckForUpdate(true);
}

void TSetupActions::UpdateHelp(const TDesktopSnapshot& S) {
  using enum TActionId;
  IUpdateManagerLink* updates = Window().UpdateManager();
  SetActionEnabled(Action(CheckForUpdatesAction),
                   updates && updates->Enabled() && FeatureAllowed(*S.Settings, alft_CheckForUpdates));
  for (TActionId id : {QuickSupportAnyDeskAction, QuickSupportRustDeskAction, GetSupportEmailAction,
                       CommunityForumAction, OnlineDocumentationAction}) {
    SetActionVisible(Action(id), true);
    SetActionEnabled(Action(id), true);
  }
  SetActionVisible(Action(QuickSupportTeamViewerAction), false);
  SetActionEnabled(Action(QuickSupportTeamViewerAction), false);
  const QString mail =
      _("Request for Support by E-mail") + QStringLiteral(" ( %1 )...").arg(QLatin1String(kSupportEmailAddress));
  if (Action(GetSupportEmailAction)->text() != mail) Action(GetSupportEmailAction)->setText(mail);
  bool support = false;
  for (TActionId id :
       {QuickSupportAnyDeskAction, QuickSupportRustDeskAction, QuickSupportTeamViewerAction, GetSupportEmailAction})
    support = support || Action(id)->isVisible();
  SetActionVisible(Action(SupportSeparator), support);
  SetActionVisible(Action(DocumentationSeparator),
                   Action(CommunityForumAction)->isVisible() || Action(OnlineDocumentationAction)->isVisible());
  SetActionEnabled(Action(AboutOpenGLAction), true);
  SetActionEnabled(Action(AboutAction), true);
}
