/*
 * Chooses the source of software updates, polls it and starts an update. A source is set either in
 * code or from the update file, and the Start methods hand it to the engine and set FEnabled,
 * without which no check runs. Polling has a thread that raises FHasUpdate and ends at the first
 * newer version; the silent update has a second thread, and the wizard is run by the caller. All
 * three work through the one engine owned here.
 */
#include "vxUpdateManager.h"

#include "vxAppUiLog.h"
#include "vxTThreadWrapper.h"
#include "vxWebUpdateEngine.h"
#include "vxWebUpdateWizard.h"
#include "vxXMLMemento.h"

#include <QDir>
#include <QThread>

#include <exception>

namespace {

// The numbers are the values of "mode" in the update file, so they must not change.
enum TUpdateFileMode : int32_t { ufm_Configured = 1, ufm_FTP = 2, ufm_HTTP = 3 };

QString WithoutTrailingDelimiter(QString Text) {
  // Removes a single delimiter. StartForHTTP puts its own slash between the URL and the control
  // file's name, so a URL ending in one slash does not get two.
  if (Text.endsWith(QLatin1Char('\\')) || Text.endsWith(QLatin1Char('/'))) Text.chop(1);
  return Text;
}

// No leading backslash, exactly one at the end.
QString FTPDirectory(QString Text) {
  while (Text.startsWith(QLatin1Char('\\'))) Text.remove(0, 1);
  while (Text.endsWith(QLatin1Char('\\'))) Text.chop(1);
  return Text + QLatin1Char('\\');
}

// Looks at the thread's end request before and after the sleep, so a request is noticed after one
// slice at the latest.
bool DefaultSleep(TThreadWrapper& Thread, int Milliseconds) {
  if (Thread.Terminated()) return false;
  QThread::msleep(static_cast<unsigned long>(Milliseconds));
  return !Thread.Terminated();
}

}  // namespace

TUpdateManager::TUpdateManager()
    : FWebUpdate(std::make_unique<TWebUpdateEngine>()),
      FWebUpdateWizard(std::make_unique<TWebUpdateWizard>()),
      FSleep(&DefaultSleep) {
  FWebUpdateWizard->SetWebUpdate(FWebUpdate.get());
}

TUpdateManager::~TUpdateManager() {
  // Both threads run methods of this object that use the engine, so they must have ended before it
  // goes. The wizard goes before the engine because it was given a pointer to it.
  StopThread();
  if (FSilentUpdateThread) FSilentUpdateThread->TerminateAndWait();
  FWebUpdateWizard.reset();
  FWebUpdate.reset();
}

void TUpdateManager::SetFileINF(const QString& Value) {
  if (!FEnabled) FFileINF = Value;
}
void TUpdateManager::SetHost(const QString& Value) {
  if (!FEnabled) FHost = Value;
}
void TUpdateManager::SetPort(int Value) {
  if (!FEnabled) FPort = Value;
}
void TUpdateManager::SetUserID(const QString& Value) {
  if (!FEnabled) FUserID = Value;
}
void TUpdateManager::SetPassword(const QString& Value) {
  if (!FEnabled) FPassword = Value;
}
void TUpdateManager::SetPath(const QString& Value) {
  if (!FEnabled) FPath = Value;
}
void TUpdateManager::SetType(TWebUpdateType Value) {
  if (!FEnabled) FType = Value;
}
void TUpdateManager::SetURL(const QString& Value) {
  if (!FEnabled) FURL = Value;
}

// Writes the fields directly, since the setters ignore writes once a source is configured. The
// arguments may be references to FURL and FFileINF, as in StartFromFile, so just the fields of the
// FTP source are cleared.
void TUpdateManager::StartForHTTP(const QString& URL, const QString& FileINF) {
  FType = wutyHTTP;
  FHost.clear();
  FPort = 0;
  FUserID.clear();
  FPassword.clear();
  FPath.clear();
  FURL = URL;
  FFileINF = FileINF;
  FWebUpdate->SetSource(wutyHTTP, URL + QLatin1Char('/') + FileINF);
  FEnabled = true;
}

void TUpdateManager::StartForFTP(const QString& Host, int Port, const QString& UserID, const QString& Password,
                                 const QString& Path, const QString& FileINF) {
  FType = wutyFTP;
  FHost = Host;
  FPort = Port;
  FUserID = UserID;
  FPassword = Password;
  FPath = Path;
  FFileINF = FileINF;
  FURL.clear();
  FWebUpdate->SetSource(wutyFTP, FileINF, Host, Port, UserID, Password, Path);
  FEnabled = true;
}

bool TUpdateManager::StartFromFile(const QString& FileName) {
  if (FEnabled) return false;
  auto fail = [this]() {
    Stop();
    return false;
  };
  const IMementoPtr root = LoadXMLMemento(FileName);
  if (!root) return fail();
  const IMementoPtr update = root->GetChild(QStringLiteral("update"));
  int32_t mode = 0;
  if (!update || !update->GetInteger(QStringLiteral("mode"), mode)) return fail();
  switch (mode) {
    case ufm_Configured:
      // Restarts with the manager's own fields. Neither call changes FType to the other kind, so
      // at most one of the two runs.
      if (FType == wutyFTP) StartForFTP(FHost, FPort, FUserID, FPassword, FPath, FFileINF);
      if (FType == wutyHTTP) StartForHTTP(FURL, FFileINF);
      return true;
    case ufm_FTP: {
      QString host, user, password, dir;
      int32_t port = 0;
      // All five values are read into locals first, so an incomplete entry leaves the configured
      // fields untouched.
      if (!update->GetString(QStringLiteral("host"), host) || !update->GetInteger(QStringLiteral("port"), port) ||
          !update->GetString(QStringLiteral("user_id"), user) ||
          !update->GetString(QStringLiteral("password"), password) ||
          !update->GetString(QStringLiteral("ftp_dir"), dir))
        return fail();
      StartForFTP(WithoutTrailingDelimiter(host), port, user, password, FTPDirectory(dir), FFileINF);
      return true;
    }
    case ufm_HTTP: {
      QString url;
      if (!update->GetString(QStringLiteral("url"), url)) return fail();
      StartForHTTP(WithoutTrailingDelimiter(url), FFileINF);
      return true;
    }
    default: return fail();
  }
}

void TUpdateManager::Stop() {
  if (!FEnabled) return;
  FEnabled = false;
  FHasUpdate = false;
  FCheckInterval = 0;
  StopThread();
}

void TUpdateManager::StopThread() {
  if (!FUpdateThread) return;
  FUpdateThread->TerminateAndWait();
  FUpdateThread.reset();
}

void TUpdateManager::CheckForUpdateTimed(uint32_t Interval) {
  // Asking again for the current interval changes nothing, so a running poll keeps its rhythm and
  // a found update stays reported.
  if (!FEnabled || Interval == FCheckInterval) return;
  // The old thread must have ended before the flag is cleared, or it could still raise it
  // afterwards.
  StopThread();
  FHasUpdate = false;
  FCheckInterval = Interval;
  if (Interval == 0) return;
  FUpdateThread = std::make_unique<TThreadWrapper>(true);
  FUpdateThread->MainEntryPoint = [this](TThreadWrapper* Thread) { CheckThreadExecute(Thread); };
  FUpdateThread->Start();
}

void TUpdateManager::CheckThreadExecute(TThreadWrapper* Thread) {
  // 25 slices of 200 ms put the first check about five seconds after the start.
  for (int i = 0; i < InitialWaitSlices; ++i)
    if (!FSleep(*Thread, int(CheckSliceMs))) return;
  // Whole slices only: 60000 ms gives 300 waits, and 1500 ms gives 7, that is 1400 ms. Waiting in
  // slices lets StopThread end the thread without sitting out the interval.
  const uint32_t slices = FCheckInterval / CheckSliceMs;
  while (!Thread->Terminated()) {
    try {
      if (FWebUpdate->NewVersionAvailable()) {
        FHasUpdate = true;
        // Polling ends here; the flag stays set until a new interval is requested or the manager
        // is stopped.
        return;
      }
    } catch (const std::exception& e) {
      // No newer version as far as the banner goes; asked again after the interval.
      qCDebug(lcAppUi) << "update check:" << e.what();
    }
    for (uint32_t i = 0; i < slices; ++i)
      if (!FSleep(*Thread, int(CheckSliceMs))) return;
  }
}

void TUpdateManager::CheckForUpdate(bool UseWizardDialog) {
  if (!FEnabled) return;
  if (UseWizardDialog) {
    FWebUpdateWizard->Execute(true);
    return;
  }
  // One silent update at a time: a request during a running one is dropped, while a finished
  // thread is replaced by a new one.
  if (FSilentUpdateThread && !FSilentUpdateThread->Finished()) return;
  FSilentUpdateThread = std::make_unique<TThreadWrapper>(true);
  FSilentUpdateThread->MainEntryPoint = [this](TThreadWrapper* Thread) { SilentUpdateExecute(Thread); };
  FSilentUpdateThread->Start();
}

// The engine's own update: every file of a newer, verified update is fetched, checked and put in place; the new
// version runs from the next start.
void TUpdateManager::SilentUpdateExecute(TThreadWrapper*) {
  TWebUpdateEngine& engine = *FWebUpdate;
  QString error;
  if (!engine.Connect()) return;
  const TControlFileResult read = engine.GetControlFile(error);
  // The version is compared only after the control file was read. Both kinds of newer, by date and
  // by version text, go on to the download.
  if (read != cfr_Read || engine.CheckVersion() == uvc_NotNewer) {
    if (read == cfr_Refused) qCWarning(lcAppUi).noquote() << "software update refused:" << error;
    if (read == cfr_NotReached) qCWarning(lcAppUi).noquote() << "software update: the source cannot be read:" << error;
    engine.Disconnect();
    return;
  }
  // Nobody picks files in this mode, so every entry is taken, including optional and hidden ones.
  for (TUpdateFileEntry& entry : engine.Files()) entry.Selected = true;
  // Replace runs only when DownloadAndVerify succeeded for the update, so a failed download leaves
  // the replacing step undone.
  if (!engine.DownloadAndVerify(error) || !engine.Replace(error)) qCWarning(lcAppUi) << "software update:" << error;
  engine.Disconnect();
}

std::unique_ptr<TUpdateManager> CreateUpdateManager(const QString& ProgramFolder) {
  auto manager = std::make_unique<TUpdateManager>();
  manager->Engine().SetProgramFolder(ProgramFolder);
  const QString builtIn = UpdateBuiltInBaseAddress();
  // Type, URL and control file name must be set before StartFromFile: mode 1 starts from them, the
  // other modes take the control file name, and the setters have no effect once a source is
  // configured.
  manager->SetType(wutyHTTP);
  manager->SetURL(builtIn);
  manager->SetFileINF(QLatin1String(TUpdateManager::ControlFileName));
  if (!manager->StartFromFile(QDir(ProgramFolder).filePath(QLatin1String(TUpdateManager::UpdateFileName))))
    manager->StartForHTTP(builtIn, QLatin1String(TUpdateManager::ControlFileName));
  return manager;
}
