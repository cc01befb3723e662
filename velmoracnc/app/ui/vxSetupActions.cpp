// The Setup, Functions and Help menus of the main window: the program's and the board's configuration and diagnostic
// windows, the tool changer and the macros manager, the update check, the remote-support programs, mail, the forum,
// the online documentation and the information windows. Every window is modal and freed when it closes, also when it
// raises; the busy cursor of a Setup command, the dimmer mode and the window's update timer come back the same way.
// After OK the libraries and the work coordinates follow up as the headless module's dialogs do.
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxAboutView.h"
#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxApplicationDimmer.h"
#include "vxATCManagementView.h"
#include "vxCNCManager.h"
#include "vxCNCToolBarActions.h"
#include "vxConfiguratorView.h"
#include "vxConnectionManager.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsView.h"
#include "vxDialogUtils.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxMacrosManagementOpener.h"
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
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>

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

QString TDesktopView::OnlineDocumentationAddress(const QString& Language) {
  QString address = QLatin1String(kOnlineDocumentationAddress);
  if (Language != QLatin1String("it_IT")) address += QStringLiteral("en/");
  return address + QStringLiteral("manuali_d_uso");
}

QUrl TDesktopView::SupportMailAddress() {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(QLatin1String(kSupportEmailAddress));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Support Request"));
  query.addQueryItem(QStringLiteral("body"), QStringLiteral("<place your question here>"));
  url.setQuery(query);
  return url;
}

void TDesktopView::BuildSetupMenus(QMenu* Setup, QMenu* Functions, QMenu* Help) {
  // Each item runs its family's handler with itself (also when another family forwards its command by id) and shows
  // the picture of its row.
  const auto add = [this](QMenu* Menu, TActionId Id, const QString& Caption, void (TDesktopView::*Execute)(QAction*)) {
    auto* a = new QAction(Caption, this);
    a->setToolTip(Caption);
    SetActionPicture(a, ActionRow(Id).Picture);
    FActions.Add(Id, a, [this, a, Execute]() { (this->*Execute)(a); });
    Menu->addAction(a);
    return a;
  };
  const auto separator = [this](QMenu* Menu, std::optional<TActionId> Id) {
    QAction* s = Menu->addSeparator();
    if (Id) FActions.Add(*Id, s);
  };
  const auto setup = [&](TActionId Id, const QString& Caption) {
    return add(Setup, Id, Caption, &TDesktopView::SetupActionExecute);
  };
  using enum TActionId;
  setup(ProgramSettingsAction, _("Program Settings..."));
  separator(Setup, std::nullopt);
  setup(WorkCoordinatesAction, _("Work Coordinates..."));
  setup(ParametersLibraryAction, _("Parameters Library..."));
  setup(ToolsLibraryAction, _("Tools Library..."));
  separator(Setup, std::nullopt);
  setup(BoardMonitorAction, _("Board Monitor..."));
  setup(BoardSettingsAction, _("Board Settings..."));
  separator(Setup, std::nullopt);
  setup(BoardEtherCATMonitorAction, _("Board EtherCAT Monitor..."));
  separator(Setup, std::nullopt);
  // The main menu dropped down from the toolbar (the switch that removes the menu bar) lists the firmware manager
  // first.
  if (CmdLine().UseMainMenuPopup) {
    setup(BoardFirmwareManagerAction, _("Board Firmware Manager..."));
    setup(ChangeBoardIPAction, _("Change Board IP..."));
  } else {
    setup(ChangeBoardIPAction, _("Change Board IP..."));
    setup(BoardFirmwareManagerAction, _("Board Firmware Manager..."));
  }
  separator(Setup, std::nullopt);
  setup(ChangeAccessLevelAction, _("Change Access Level..."));

  add(Functions, ATCManagementAction, _("ATC Management"), &TDesktopView::FunctionsActionExecute);
  add(Functions, MacrosManagementAction, _("Macros Management"), &TDesktopView::FunctionsActionExecute);

  const auto help = [&](TActionId Id, const QString& Caption) {
    return add(Help, Id, Caption, &TDesktopView::HelpActionExecute);
  };
  help(CheckForUpdatesAction, _("Check for Updates"));
  separator(Help, SupportSeparator);
  help(QuickSupportAnyDeskAction, _("Quick Support with AnyDesk..."));
  help(QuickSupportRustDeskAction, _("Quick Support with RustDesk..."));
  QAction* teamViewer = help(QuickSupportTeamViewerAction, _("Quick Support with TeamViewer..."));
  teamViewer->setVisible(false);
  teamViewer->setEnabled(false);
  help(GetSupportEmailAction, QString());
  separator(Help, DocumentationSeparator);
  help(CommunityForumAction, _("Community Forum..."));
  help(OnlineDocumentationAction, _("Online Documentation..."));
  separator(Help, std::nullopt);
  help(AboutOpenGLAction, _("About OpenGL"));
  help(AboutAction, _("About"));
}

// ---------------------------------------------------------------------------------------------------------------------
// Setup.

void TDesktopView::SetupActionExecute(QAction* Sender) {
  const TSetupCommandCursor cursor;
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  // The window's Service Servers page drives the program's own servers.
  if (is("ProgramSettingsAction"))
    ShowProgramSettingsDialog(FManager, dynamic_cast<TServiceServersManager*>(FManager.ServiceServersManager()), this);
  if (is("WorkCoordinatesAction")) {
    TWorkCoordinatesView view(FManager, this);
    if (view.exec() == QDialog::Accepted) {
      RunDialogFollowUp(FManager, sdfu_SaveParametersAndClearData);
      ApplySceneSettings();
    }
  }
  // The opener makes the compilation stale; the table is written to the project's file here.
  if (is("ParametersLibraryAction") && ShowParametersLibrary(FManager, this))
    RunDialogFollowUp(FManager, sdfu_SaveParametersAndInvalidate);
  // The opener writes the tools file and makes the compilation stale after OK.
  if (is("ToolsLibraryAction")) ShowToolsLibrary(FManager, this);
  if (is("BoardMonitorAction")) ShowBoardMonitorDialog(FManager, this);
  if (is("BoardSettingsAction") && ShowBoardSettingsDialog(FManager, this)) ApplySettings();
  if (is("BoardEtherCATMonitorAction")) {
    TEtherCATDiagnosticView view(FManager, this);
    view.exec();
  }
  // The opener asks before it closes an open connection (and refuses while the board works).
  if (is("ChangeBoardIPAction")) OpenChangeBoardIP(FManager, this);
  if (is("BoardFirmwareManagerAction")) {
    if (FComponents.ShowFirmwareManager) {
      const TUpdateTimerPause pause(FUpdateTimer, true);
      FComponents.ShowFirmwareManager(FManager);
    } else {
      ShowNotAvailableMessage(QStringLiteral("Board Firmware Manager"));
    }
  }
  if (is("ChangeAccessLevelAction")) FActions.Run(TActionId::CNCTAccessLevelAction);
  UpdateView();
}

void TDesktopView::SetupActionUpdate() {
  const TProgramSettings& s = *FManager.ProgramSettings();
  const bool connected = FManager.ConnectionState() == cncs_Connected;
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  for (const char* name :
       {"ProgramSettingsAction", "WorkCoordinatesAction", "ParametersLibraryAction", "ToolsLibraryAction"})
    SetActionEnabled(a(name), true);
  SetActionEnabled(a("BoardMonitorAction"), connected);
  SetActionEnabled(a("BoardSettingsAction"), FeatureAllowed(s, alft_BoardSettings));
  SetActionEnabled(a("BoardEtherCATMonitorAction"), connected && monitor && monitor->HasFieldBus());
  SetActionEnabled(a("ChangeBoardIPAction"), FeatureAllowed(s, alft_ChangeBoardIP));
  SetActionEnabled(a("BoardFirmwareManagerAction"), FeatureAllowed(s, alft_FirmwareManager));
  // Without a master password there is no level to change.
  const TAccessLevelManager* levels = s.AccessLevelManager.get();
  const bool master = levels && levels->HasMasterPassword();
  QAction* access = a("ChangeAccessLevelAction");
  SetActionPicture(access, master ? kAccessLevelPictures[std::clamp(int(levels->Level()), 0, 3)]
                                  : kAccessLevelNoMasterPasswordPicture);
  SetActionEnabled(access, master);
}

// ---------------------------------------------------------------------------------------------------------------------
// Functions.

void TDesktopView::FunctionsActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  // The window takes no keys while the tool changer's window is open: Qt gives a modal window every key, and the
  // window's shortcuts act only while it is the active window. The opener writes the tools file after OK.
  if (is("ATCManagementAction")) ShowATCManagement(FManager, this);
  // The opener keeps the dimmer off while the manager is open and puts the previous mode back.
  if (is("MacrosManagementAction")) OpenMacrosManagement(FManager, this);
}

void TDesktopView::FunctionsActionUpdate() {
  const TControllerSettings* board = FManager.ControllerSettings();
  const bool changer = board && board->GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                       board->GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  SetActionEnabled(Action(QStringLiteral("ATCManagementAction")), changer);
  SetActionEnabled(Action(QStringLiteral("MacrosManagementAction")), true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Help.

void TDesktopView::CheckForUpdates() {
  if (!FUpdateManager) return;
  if (FManager.ConnectionState() != cncs_Disconnected) {
    const int32_t answer = ShowCustomMessage(
        _("Connection with CNC Board active"), _("Select desired option:"),
        _("Found an active connection with a CNC Board which need to be closed to perform a check for updates."),
        _("To check for updates the connection with the CNC Board must be closed!\\n\\nContinue: Closes active "
          "connection and check for updates.\\nAbort: Stop check for updates procedure."),
        {_("Continue"), _("Abort")}, tiQuestion);
    // A box closed without a choice keeps the connection as Abort does.
    if (answer != CustomButtonBase) return;
    if (TConnectionManager* connection = FManager.ConnectionManager()) connection->Disconnect();
    UpdateActions(*FCNCToolBarActions);
    if (QWidget* button = FCNCToolBar->widgetForAction(FActions.Action(TActionId::CNCTConnectionAction)))
      button->repaint();
  }
  const TUpdateTimerPause pause(FUpdateTimer, false);
  FUpdateManager->CheckForUpdate(true);
}

void TDesktopView::HelpActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  if (is("CheckForUpdatesAction")) CheckForUpdates();
  if (is("QuickSupportAnyDeskAction")) LaunchSupportProgram(kSupportAnyDeskProgram);
  if (is("QuickSupportRustDeskAction")) LaunchSupportProgram(kSupportRustDeskProgram);
  // The mail client, the forum and the manuals: a failure is the desktop's answer only.
  if (is("GetSupportEmailAction")) QDesktopServices::openUrl(SupportMailAddress());
  if (is("CommunityForumAction")) QDesktopServices::openUrl(QUrl(QLatin1String(kCommunityForumAddress)));
  if (is("OnlineDocumentationAction"))
    QDesktopServices::openUrl(QUrl(OnlineDocumentationAddress(GNURetranslateManager().CurrentLocaleName())));
  if (is("AboutOpenGLAction")) ShowOpenGLInfo();
  if (is("AboutAction")) {
    TAboutView view(FManager, this);
    view.exec();
  }
}

void TDesktopView::HelpActionUpdate() {
  const TProgramSettings& s = *FManager.ProgramSettings();
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  SetActionEnabled(a("CheckForUpdatesAction"),
                   FUpdateManager && FUpdateManager->Enabled() && FeatureAllowed(s, alft_CheckForUpdates));
  for (const char* name : {"QuickSupportAnyDeskAction", "QuickSupportRustDeskAction", "GetSupportEmailAction",
                           "CommunityForumAction", "OnlineDocumentationAction"}) {
    SetActionVisible(a(name), true);
    SetActionEnabled(a(name), true);
  }
  SetActionVisible(a("QuickSupportTeamViewerAction"), false);
  SetActionEnabled(a("QuickSupportTeamViewerAction"), false);
  const QString mail =
      _("Request for Support by E-mail") + QStringLiteral(" ( %1 )...").arg(QLatin1String(kSupportEmailAddress));
  if (a("GetSupportEmailAction")->text() != mail) a("GetSupportEmailAction")->setText(mail);
  bool support = false;
  for (const char* name : {"QuickSupportAnyDeskAction", "QuickSupportRustDeskAction", "QuickSupportTeamViewerAction",
                           "GetSupportEmailAction"})
    support = support || a(name)->isVisible();
  SetActionVisible(a("SupportSeparator"), support);
  SetActionVisible(a("DocumentationSeparator"),
                   a("CommunityForumAction")->isVisible() || a("OnlineDocumentationAction")->isVisible());
  SetActionEnabled(a("AboutOpenGLAction"), true);
  SetActionEnabled(a("AboutAction"), true);
}
