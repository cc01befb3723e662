// The headless service module: with "/run_as_api_server" it stands where the main window would. It serves
// IDesktopManager, holds the hidden G-code editor of the current program, refreshes the board data on its own 1 ms
// timer, loads and saves the desktop file, starts the service servers, runs the board connection for the connection
// manager, opens the dialogs of the tray menu and of the remote API's "show.ui.dialog", and keeps the simulator's
// "disabled by option" in step with the settings (at creation, after a connection and after every settings change).
//
// The hidden editor comes from the program entry: the editor control where the application has windows, the plain-text
// editor where it has none (and in tests).
//
// The tray icon and the dialogs are windows: they come through IServiceModuleUi, which the program entry installs
// only where a desktop exists. Without it the module runs the same way with no tray, connects without the connect
// dialog and answers a dialog request with "not available".
//
// Everything runs on the main thread, except ShowUIIsBusy, which any thread may read.
#pragma once

#include "vxConnectionManagerTypes.h"
#include "vxIDesktopManager.h"
#include "vxIGCodeEditor.h"
#include "vxServiceDataModuleTypes.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <mutex>

class TCNCManager;
class TServiceDataModule;
class TServiceServersManager;

// The windows of the module, installed by the program entry where a desktop exists.
class IServiceModuleUi {
 public:
  virtual ~IServiceModuleUi() = default;
  // Shows the tray icon with the actions of ServiceTrayActions(); Module answers their state and runs them.
  virtual void ShowTray(TServiceDataModule& Module) = 0;
  // The enabled state of the actions may have changed.
  virtual void UpdateActions() = 0;
  // The terms on which the dialog's window opens; nullptr for a dialog the windows do not know.
  virtual const TServiceWindowTerms* WindowTerms(TServiceDialog Dialog) const = 0;
  // This build has the dialog's window.
  virtual bool HasDialog(TServiceDialog Dialog) const = 0;
  // Shows the dialog's window modally, or its "not available" box where the build has none.
  virtual TServiceDialogResult ShowDialog(TServiceDialog Dialog) = 0;
  // Shows the connect dialog modally (fast: no minimum display times); its outcome, and whether the sequence replaced
  // the panel's board settings.
  virtual TJobState ShowConnectDialog(bool FastMode, bool& SettingsChanged) = 0;
  // The captions in the current language (after the desktop file's language is applied, and after every change).
  virtual void Retranslate() {}
};

class TServiceDataModule final : public QObject, public IDesktopManager {
  Q_OBJECT
 public:
  // The creation steps in their order: the global desktop manager, the hidden editor and the hooks, the desktop file
  // (an information box when it cannot be read), the servers started, the timer, the auto-connection, the
  // registration with the retranslate manager (the tray follows every language change). Ui may be
  // nullptr (no desktop). GCodeEditor is the hidden editor, owned by the module from here on (never shown); nullptr
  // makes it a plain-text editor.
  TServiceDataModule(TCNCManager& Manager, TServiceServersManager* Servers, IServiceModuleUi* Ui,
                     std::unique_ptr<IGCodeEditor> GCodeEditor = nullptr, QObject* Parent = nullptr);
  // Stops the timer, leaves the retranslate manager, detaches the CNC manager's activities (the servers stop) and
  // writes the desktop file.
  ~TServiceDataModule() override;
  TServiceDataModule(const TServiceDataModule&) = delete;
  TServiceDataModule& operator=(const TServiceDataModule&) = delete;

  // The board connection with its dialog (without one where no desktop exists).
  void Connect();
  // What the connection manager runs for a connection with the user interface: Connect, answering its outcome.
  TJobState ServiceConnect(bool FastMode);
  // Monitor blocks A, B and C refreshed while connected (off otherwise), then the board data refreshed once.
  void UpdateSymbols();
  // A dialog of the module is showing (any thread).
  bool ShowUIIsBusy() const;
  // Opens a dialog as its tray action does, on the terms of its window (nothing while another is showing, or when its
  // access level is not allowed), and runs its follow-up; sdrs_NotAvailable without a desktop or where this build has
  // no such window.
  TServiceDialogResult ShowUI(TServiceDialog Dialog);
  // The dialog can be shown here: a desktop exists and this build has its window.
  bool ShowUIAvailable(TServiceDialog Dialog) const { return FUi && FUi->HasDialog(Dialog); }
  // A desktop exists on which the module shows its dialogs.
  bool HasUi() const { return FUi != nullptr; }

  // Tray actions: state and execution.
  bool ActionEnabled(TServiceTrayAction Action);
  void ExecuteAction(TServiceTrayAction Action);
  // Ends the application: the message loop stops and the program shuts down normally (Exit, end of session, signals).
  void EndApplication();

  IGCodeEditor& GCodeEditor() { return *FGCodeEditor; }
  // The program's service servers (nullptr where the program has none); the program settings window drives them.
  TServiceServersManager* ServiceServers() const { return FServers; }
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // One tick of the 1 ms timer.
  void UpdateTimerTimer();
  // The desktop file written now (what the module owns of it).
  bool SaveDesktop();

  // ---- IDesktopManager ----
  void ChangeLanguage(const QString& LocaleName) override;
  void MessagesManagerChanged(TMessagesManager* Source) override;
  void NGCParametersChanged(TNGCParameters* Source) override;
  void NGCToolsChanged(TNGCTools* Source) override;
  void RefreshView() override {}
  bool ControllerSettingsChanged(TControllerSettings* Source) override;
  void ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) override;
  void ReservedNotify() override {}
  int32_t GetCompileErrorLine() override { return 0; }
  QString GetCompileMessage() override { return QString(); }
  TCoordinatesMode GetCoordinatesMode() override { return comdProgram; }
  bool GetUpdateAvailable() override { return false; }
  uintptr_t GetWindowHandle() override { return 0; }
  bool GetMachineAreaVisible() override { return false; }
  bool ProjectFileLoad(const QString& FileName, bool Repaint) override { return false; }
  bool ReservedQuery() override { return false; }
  void ReservedAction() override {}
  void SetMachineAreaVisible(bool Visible) override {}

 private:
  void HookManager();
  void LoadDesktop();
  void StartServers();
  void RefreshBoardData();
  void SetShowUIIsBusy(bool Value);
  TServiceDialogResult RunDialog(TServiceDialog Dialog, const TServiceWindowTerms& Terms);
  // The dialog's terms allow its opening now (its access level); false without a desktop.
  bool DialogAllowed(TServiceDialog Dialog) const;
  // Connects without a dialog: the connect sequence on a worker, served from here.
  TJobState ConnectWithoutDialog(bool& SettingsChanged);
  bool AccessAllowed(int32_t Feature) const;
  bool BoardAtWork() const;

  TCNCManager& FManager;
  TServiceServersManager* FServers;
  IServiceModuleUi* FUi;
  std::unique_ptr<IGCodeEditor> FGCodeEditor;
  QTimer FUpdateTimer;
  // The program settings could not be read from the desktop file: the file keeps its element.
  bool FProgramSettingsUnread = false;
  mutable std::mutex FShowUIIsBusyLock;
  bool FShowUIIsBusy = false;
  int64_t FUpdateActionsTime = 0;  // monotonic ms of the next refresh of the action states
};

// The one module of a headless run (nullptr otherwise), set and cleared by the module itself.
TServiceDataModule* ServiceDataModule();
