#include "vxProgramEntry.h"

#include "vxApplicationStartUp.h"
#include "vxCNCManager.h"
#include "vxExceptionUtils.h"
#include "vxModuleInfo.h"
#include "vxServiceDataModule.h"
#include "vxServiceServersManager.h"
#include "vxTerminationSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#ifdef VX_PROGRAM_WITH_WINDOWS
#include "vxFoundationUi.h"
#include "vxServiceGCodeEditor.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QGuiApplication>
#endif
#ifdef VX_PROGRAM_WITH_MAIN_WINDOW
#include "vxEmbeddedFonts.h"
#include "vxImageRepositories.h"
#include "vxSetPositionsView.h"
#include "vxWindowedProgram.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcProgramEntry, "vx.app.entry")

namespace {

// Exit codes of the process.
enum TProgramExitCode : int {
  pexc_Normal = 0,
  pexc_StartUpFailed = 1,   // the machine manager did not start (what went wrong was shown or logged)
  pexc_NoWindowedMode = 2,  // the windowed program was asked for, and this build has no main window
};

bool HelpAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--help") || a == QLatin1String("/?")) return true;
  }
  return false;
}

constexpr const char* kHighDpiScalingVariable = "QT_ENABLE_HIGHDPI_SCALING";

// Where no display exists the program still runs: the application draws into memory, and its message boxes go
// unanswered to the diagnostic output.
void ChooseDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The windowed program's main window scales with the screen's pixels per inch only with /scaled; without it one
// pixel of the window is one pixel of the screen. Qt scales a whole application or nothing, so the choice holds for
// every window of the windowed program (the headless program keeps Qt's scaling). An environment that chooses the
// scaling itself is left alone. True when the variable was set here.
bool ChooseScaling() {
  if (CmdLine().RunAsApiServer.Given || CmdLine().Scaled || qEnvironmentVariableIsSet(kHighDpiScalingVariable))
    return false;
  qputenv(kHighDpiScalingVariable, "0");
  return true;
}

std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
#ifdef VX_PROGRAM_WITH_WINDOWS
  ChooseDisplay();
  const bool scalingChosen = ChooseScaling();
  auto application = std::make_unique<QApplication>(argc, argv);
  // Read by the application's creation only: programs started from here get the caller's environment.
  if (scalingChosen) qunsetenv(kHighDpiScalingVariable);
  return application;
#else
  return std::make_unique<QCoreApplication>(argc, argv);
#endif
}

// A desktop where windows can be shown and answered.
bool DesktopExists() {
#ifdef VX_PROGRAM_WITH_WINDOWS
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
#else
  return false;
#endif
}

// The headless module's hidden editor: the editor control where the program has windows (on any platform, the
// offscreen one included); without them the module keeps its plain-text editor.
std::unique_ptr<IGCodeEditor> HiddenGCodeEditor() {
#ifdef VX_PROGRAM_WITH_WINDOWS
  return CreateServiceGCodeEditor();
#else
  return nullptr;
#endif
}

TServiceDataModule* GServiceModule = nullptr;

TCNCManagerServices ProgramServices() {
  TCNCManagerServices services = DefaultCNCManagerServices();
  services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TServiceServersManager>(Manager);
  };
  services.ServiceUIIsBusy = []() { return GServiceModule != nullptr && GServiceModule->ShowUIIsBusy(); };
  services.ServiceUIAvailable = []() { return GServiceModule != nullptr && GServiceModule->HasUi(); };
  services.ServiceConnect = [](bool UseFastMode) {
    return GServiceModule != nullptr ? GServiceModule->ServiceConnect(UseFastMode) : jbstError;
  };
#ifdef VX_PROGRAM_WITH_MAIN_WINDOW
  // Setting positions asks the operator for them in the program's own window.
  services.SetPositionsDialog = [](TSetPositionsDialogData& Data) { return ShowSetPositionsDialog(Data); };
#endif
  return services;
}

int RunHeadless(QCoreApplication& Application) {
  TCNCManager& manager = *ApplicationCNCManager();
  std::unique_ptr<IServiceModuleUi> ui;
#ifdef VX_PROGRAM_WITH_WINDOWS
  if (DesktopExists()) ui = std::make_unique<TServiceModuleUi>(manager);
  // The dialogs the module opens are the server's only windows: closing the last of them must not end the server.
  QGuiApplication::setQuitOnLastWindowClosed(false);
#endif
#ifdef VX_PROGRAM_WITH_MAIN_WINDOW
  // The pictures exist in the headless mode too: the dialogs it opens take theirs from the repositories.
  TImageRepositoriesScope repositories;
#endif
  // Taken before the module starts its servers: a client may ask the program to end as soon as it can connect, and
  // the request then waits in the signal pipe until the event loop runs.
  TTerminationSignals endSignals([]() {
    if (GServiceModule) GServiceModule->EndApplication();
  });
  auto* servers = dynamic_cast<TServiceServersManager*>(manager.ServiceServersManager());
  auto module = std::make_unique<TServiceDataModule>(manager, servers, ui.get(), HiddenGCodeEditor());
  GServiceModule = module.get();
  const int code = Application.exec();
  GServiceModule = nullptr;
  module.reset();
  ui.reset();
  return code;
}

int RunWindowed(QCoreApplication& Application) {
#ifdef VX_PROGRAM_WITH_MAIN_WINDOW
  TTerminationSignals endSignals([]() { EndWindowedSession(); });
  return RunWindowedProgram(static_cast<QApplication&>(Application), *ApplicationCNCManager());
#else
  (void)Application;
  std::fputs(
      "velmoracnc: this build has no main window; start it headless with /run_as_api_server= "
      "(or /raapis=)\n",
      stderr);
  return pexc_NoWindowedMode;
#endif
}

}  // namespace

int RunVelmoraCNC(int argc, char** argv) {
  if (HelpAsked(argc, argv)) {
    std::fputs(qUtf8Printable(QStringLiteral("Usage: velmoracnc [switches]\n") + CommandLineHelp()), stdout);
    return pexc_Normal;
  }
  // The switches first (they choose how the application scales), then the application object: the machine manager's
  // timers and the boxes of its start-up need it.
  ParseCommandLine();
  std::unique_ptr<QCoreApplication> application = CreateApplication(argc, argv);
#ifdef VX_PROGRAM_WITH_WINDOWS
  // Boxes are shown only where someone can answer them.
  if (DesktopExists()) InstallFoundationUi();
#endif
  for (const QString& mistake : CmdLine().Mistakes) std::fprintf(stderr, "velmoracnc: %s\n", qUtf8Printable(mistake));
#ifdef VX_PROGRAM_WITH_MAIN_WINDOW
  // The windowed program's editors and 3D view: the embedded fonts and the two cursors.
  if (!CmdLine().RunAsApiServer.Given)
    SetApplicationStartUpHooks({[]() { RegisterEmbeddedFonts(); }, LoadCustomCursors, UnregisterEmbeddedFonts});
#endif
  if (ApplicationStartUp(ProgramServices()) != asur_Run) {
    ApplicationShutDown();
    return pexc_StartUpFailed;
  }
  int code = pexc_Normal;
  try {
    code = CmdLine().RunAsApiServer.Given ? RunHeadless(*application) : RunWindowed(*application);
  } catch (...) {
    LogCaughtException(lcProgramEntry, Q_FUNC_INFO);
    code = pexc_StartUpFailed;
  }
  ApplicationShutDown();
#ifdef VX_PROGRAM_WITH_WINDOWS
  if (DesktopExists()) UninstallFoundationUi();
#endif
  return code;
}
