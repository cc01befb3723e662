#include "vxSetupActions.h"

#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxActionStates.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxCNCToolBarActions.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopSceneView.h"
#include "vxDesktopView.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneFrameView.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxOpenGLInfoView.h"
#include "vxProgramSettings.h"
#include "vxProgramUtils.h"
#include "vxServiceDialogFollowUp.h"
#include "vxServiceServersManager.h"
#include "vxSysUtils.h"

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

// The main window's menus offer a registry's window when its access level is allowed and the machine meets the
// condition of its menu place.
bool WindowOffered(const TDesktopSnapshot& S, const TWindowRow& Row) {
  const TProgramSettings& s = *S.Settings;
  const int32_t feature = Row.Terms.AccessLevelFeature;
  if (feature != 0 && !FeatureAllowed(s, static_cast<TAccessLevelFeature>(feature))) return false;
  switch (Row.Place.Condition) {
    case wmcd_Always: return true;
    case wmcd_Connected: return S.Connected;
    case wmcd_FieldBus: return S.Connected && S.Monitor && S.Monitor->HasFieldBus();
    case wmcd_ToolChanger:
      return S.Board && S.Board->GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
             S.Board->GetValueByName(QStringLiteral("EnableSlotID")) != 0;
    case wmcd_ChangeBoardIPAllowed: return FeatureAllowed(s, alft_ChangeBoardIP);
  }
  return false;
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

TSetupActions::TSetupActions(TDesktopView& Window)
    : TActionModule(Window, "setup"), FWindows(Window.Components().Windows) {
  // Without the components' firmware manager the row shows the "not available" box.
  TWindowFactory firmware;
  if (const auto show = Window.Components().ShowFirmwareManager)
    firmware = [show](const TWindowContext& Context) {
      show(Context.Manager);
      return sdrs_OK;
    };
  FWindows.SetFactory(sdlg_BoardFirmwareManager, std::move(firmware));
}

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
  const auto window = [this](TServiceDialog Id) { return [this, Id]() { OpenWindow(Id); }; };
  setup(ProgramSettingsAction, _("Program Settings..."), window(sdlg_ProgramSettings));
  separator(Setup, std::nullopt);
  setup(WorkCoordinatesAction, _("Work Coordinates..."), window(sdlg_WorkCoordinates));
  setup(ParametersLibraryAction, _("Parameters Library..."), window(sdlg_ParametersLibrary));
  setup(ToolsLibraryAction, _("Tools Library..."), window(sdlg_ToolsLibrary));
  separator(Setup, std::nullopt);
  setup(BoardMonitorAction, _("Board Monitor..."), window(sdlg_BoardMonitor));
  setup(BoardSettingsAction, _("Board Settings..."), window(sdlg_BoardSettings));
  separator(Setup, std::nullopt);
  setup(BoardEtherCATMonitorAction, _("Board EtherCAT Monitor..."), window(sdlg_BoardEtherCATMonitor));
  separator(Setup, std::nullopt);
  // The row asks before it closes an open connection (and refuses while the board works).
  const auto changeBoardIP = [&]() { setup(ChangeBoardIPAction, _("Change Board IP..."), window(sdlg_ChangeBoardIP)); };
  const auto firmwareManager = [&]() {
    setup(BoardFirmwareManagerAction, _("Board Firmware Manager..."), window(sdlg_BoardFirmwareManager));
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
  // window's shortcuts act only while it is the active window. The macros manager is never dimmed.
  Functions.addAction(Add(ATCManagementAction, _("ATC Management"), window(sdlg_ATCManagement)));
  Functions.addAction(Add(MacrosManagementAction, _("Macros Management"), window(sdlg_MacrosManagement)));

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
  help(AboutAction, _("About"), window(sdlg_About));
}

void TSetupActions::Update(const TDesktopSnapshot& S) {
  const std::pair<const char*, void (TSetupActions::*)(const TDesktopSnapshot&)> menus[] = {
      {"setup", &TSetupActions::UpdateSetup},
      {"help", &TSetupActions::UpdateHelp},
      {"windows", &TSetupActions::UpdateWindows},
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

void TSetupActions::OpenWindow(TServiceDialog Id) {
  const TWindowRow* row = FWindows.Find(Id);
  if (!row) return;
  TCNCManager& m = Manager();
  TDesktopView& w = Window();
  // The firmware download must not meet the board refresh of the window's update timer.
  std::optional<TUpdateTimerPause> pause;
  if (row->Terms.PausesBoardRefresh && row->Open) pause.emplace(w.UpdateTimer(), true);
  // The program settings' Service Servers page drives the program's own servers.
  const TWindowContext context{m, dynamic_cast<TServiceServersManager*>(m.ServiceServersManager()), &w};
  const TServiceDialogResult result = FWindows.OpenWithFollowUp(Id, context);
  if (!DialogFollowUpDue(row->Terms.FollowUp, result)) return;
  if (Id == sdlg_WorkCoordinates) w.ApplySceneSettings();
  if (Id == sdlg_BoardSettings) w.ApplySettings();
}

void TSetupActions::UpdateWindows(const TDesktopSnapshot& S) {
  for (const TWindowRow& row : FWindows.Rows())
    SetActionEnabled(Actions().Action(QString::fromLatin1(row.Place.MenuAction)), WindowOffered(S, row));
}

void TSetupActions::UpdateSetup(const TDesktopSnapshot& S) {
  using enum TActionId;
  const TProgramSettings& s = *S.Settings;
  // Without a master password there is no level to change.
  const TAccessLevelManager* levels = s.AccessLevelManager.get();
  const bool master = levels && levels->HasMasterPassword();
  QAction* access = Action(ChangeAccessLevelAction);
  SetActionPicture(access, master ? kAccessLevelPictures[std::clamp(int(levels->Level()), 0, 3)]
                                  : kAccessLevelNoMasterPasswordPicture);
  SetActionEnabled(access, master);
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
}
