// The software update manager: configures the update engine from the built-in source or from update.xml in the
// program folder, polls for a newer version on a check thread so that the main window can show its update banner, and
// runs the update wizard when the operator asks for it.
//
// update.xml (plain or scrambled memento): a root element whose child "update" has "mode" (1 the source configured
// in code, 2 an FTP source with "host", "port", "user_id", "password", "ftp_dir", 3 an HTTP source with "url"). The
// control file's name never comes from it. Any error leaves the manager unconfigured; the password is never logged.
#pragma once

#include "vxDesktopComponents.h"
#include "vxUpdateManagerTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TThreadWrapper;
class TWebUpdateEngine;
class TWebUpdateWizard;

class TUpdateManager final : public IUpdateManagerLink {
 public:
  TUpdateManager();
  ~TUpdateManager() override;
  TUpdateManager(const TUpdateManager&) = delete;
  TUpdateManager& operator=(const TUpdateManager&) = delete;

  uint32_t CheckInterval() const { return FCheckInterval; }
  bool Enabled() override { return FEnabled; }
  bool HasUpdate() override { return FHasUpdate.load(); }

  // The source; a write is ignored while a source is configured.
  QString FileINF() const { return FFileINF; }
  void SetFileINF(const QString& Value);
  QString Host() const { return FHost; }
  void SetHost(const QString& Value);
  int Port() const { return FPort; }
  void SetPort(int Value);
  QString UserID() const { return FUserID; }
  void SetUserID(const QString& Value);
  QString Password() const { return FPassword; }
  void SetPassword(const QString& Value);
  QString Path() const { return FPath; }
  void SetPath(const QString& Value);
  TWebUpdateType Type() const { return FType; }
  void SetType(TWebUpdateType Value);
  QString URL() const { return FURL; }
  void SetURL(const QString& Value);

  void StartForHTTP(const QString& URL, const QString& FileINF);
  void StartForFTP(const QString& Host, int Port, const QString& UserID, const QString& Password, const QString& Path,
                   const QString& FileINF);
  // Reads update.xml; false (the manager stopped) on any error, and while a source is configured.
  bool StartFromFile(const QString& FileName);
  void Stop();

  // Polls every Interval milliseconds on the check thread (0: no polling).
  void CheckForUpdateTimed(uint32_t Interval);
  void StartTimedCheck(int32_t PeriodMs) override { CheckForUpdateTimed(PeriodMs > 0 ? uint32_t(PeriodMs) : 0); }
  // Runs the wizard (UseWizardDialog), or the engine's own update on a thread of its own.
  void CheckForUpdate(bool UseWizardDialog) override;

  TWebUpdateEngine& Engine() { return *FWebUpdate; }
  TWebUpdateWizard& Wizard() { return *FWebUpdateWizard; }
  // The check thread's waits: Sleep(milliseconds) sleeps once, answering false when the thread was told to end
  // meanwhile. Tests replace it to count the waits without waiting.
  using TSleep = std::function<bool(TThreadWrapper& Thread, int Milliseconds)>;
  void SetSleep(TSleep Sleep) { FSleep = std::move(Sleep); }
  // The program folder, where update.xml lies and the wizard runs.
  static constexpr const char* UpdateFileName = "update.xml";
  static constexpr const char* ControlFileName = "velmora.inf";
  static constexpr uint32_t CheckSliceMs = 200;
  static constexpr int InitialWaitSlices = 25;

 private:
  void StopThread();
  void CheckThreadExecute(TThreadWrapper* Thread);
  void SilentUpdateExecute(TThreadWrapper* Thread);

  uint32_t FCheckInterval = 0;
  bool FEnabled = false;
  QString FFileINF;
  std::atomic<bool> FHasUpdate{false};
  QString FHost;
  QString FPassword;
  QString FPath;
  int FPort = 0;
  TWebUpdateType FType = wutyNone;
  std::unique_ptr<TThreadWrapper> FUpdateThread;
  std::unique_ptr<TThreadWrapper> FSilentUpdateThread;
  QString FURL;
  QString FUserID;
  std::unique_ptr<TWebUpdateEngine> FWebUpdate;
  std::unique_ptr<TWebUpdateWizard> FWebUpdateWizard;
  TSleep FSleep;
};

// The window's update manager: the built-in HTTP source with the control file "velmora.inf", redirected by update.xml
// in ProgramFolder when that file reads; the engine replaces the files of ProgramFolder.
std::unique_ptr<TUpdateManager> CreateUpdateManager(const QString& ProgramFolder);
