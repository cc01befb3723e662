// Start-up and shutdown of the CNC manager: the user-data and machine folders, the managers in their fixed order
// with the "Files Check" question, the board access object, and the orderly stop of every activity.
#include "vxCNCManager.h"

#include "vxAlarmsWarningsManager.h"
#include "vxCNCManagerPrivate.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsLink.h"
#include "vxDialogUtils.h"
#include "vxFileUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxJogManager.h"
#include "vxKyronDataMonitor.h"
#include "vxLogManager.h"
#include "vxMRUManager.h"
#include "vxMessagesManager.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxNGCPositions.h"
#include "vxNGCTools.h"
#include "vxNGCValueLimits.h"
#include "vxProgramSettings.h"
#include "vxSysPath.h"
#include "vxTargetKyronAccess.h"
#include "vxUnitsUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// The sub-folders of a machine folder and the content of the box shown when one cannot be made.
struct TMachineSubFolder {
  QString TCNCManager::*Field;
  const char* Name;
  const char* Failure;
};

// Refusals of a plain machine name: it names one folder below "machines".
QString PlainMachineNameProblem(const QString& Name) {
  if (Name.isEmpty()) return QStringLiteral("The machine name is empty.");
  if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')))
    return QStringLiteral("The machine name \"%1\" contains a path separator.").arg(Name);
  if (Name.contains(QStringLiteral(".."))) return QStringLiteral("The machine name \"%1\" contains \"..\".").arg(Name);
  return QString();
}

// The error box of a start-up failure that ends the program.
void ShowStartUpError(const char* Title, const char* Content, const QString& Details = QString()) {
  ShowErrorMessage(_(Title), _("Press OK button to quit application"), _(Content), Details);
}

bool MakeFolder(const QString& Path) { return QDir().mkpath(Path) && QFileInfo(Path).isDir(); }

// A library file written before values the machine cannot hold were refused may hold some: it loads as it stands and
// stays as it is on disk, and each such value is reported in the log and the CNC log, so that the operator sets it
// again (a compile that hands it to the board fails until then).
void ReportUnholdableValues(TCNCLogManager& Log, const QString& FileName, const QStringList& Values) {
  for (const QString& value : Values) {
    const QString report = QStringLiteral(
                               "%1 holds a value the machine cannot hold (+-%2 mm): %3; a compile that "
                               "hands it to the board fails until it is set again")
                               .arg(FileName)
                               .arg(NGCMaxStreamLength, 0, 'f', 4)
                               .arg(value);
    qCWarning(lcCNCManager).noquote() << report;
    Log.AddError(EscapeLogText(report));
  }
}

// The example programs ship in the folder "samples" beside the program. A samples folder without any file gets them,
// so that "Open Sample..." has something to open; one that holds files (the user's, or the examples of an earlier
// run) is left as it is.
void FillSamplesFolder(const QString& Samples) {
  if (QCoreApplication::instance() == nullptr) return;
  const QDir target(Samples);
  if (!target.entryList(QDir::Files | QDir::Hidden).isEmpty()) return;
  const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/samples"));
  for (const QFileInfo& sample : shipped.entryInfoList(QDir::Files))
    if (!QFile::copy(sample.filePath(), target.filePath(sample.fileName())))
      qCWarning(lcCNCManager) << "example program not copied into the samples folder:" << sample.fileName();
}

// Names of the files of the "Files Check", in the order the question lists them.
constexpr const char* kBoardSettingsFile = "Board Settings";
constexpr const char* kToolsLibraryFile = "Tools Library";
constexpr const char* kParametersLibraryFile = "Parameters Library";
constexpr const char* kCustomMessagesFile = "Custom Messages";

}  // namespace

TCNCStartUpResult TCNCManager::InitAndCheckPaths() {
  try {
    const TCommandLineOptions& options = CmdLine();
    FOpenSSLDLLPath = options.ProgramFolder + QStringLiteral("openssl.64/");

    const QString base = options.UserDataPath.Given ? options.UserDataPath.Value : GetHomeDirectory();
    if (base.trimmed().isEmpty() || !QFileInfo(base).isDir()) {
      ShowStartUpError("Directory finding error", "Could not find user documents folder location");
      return csur_EndProgram;
    }
    FUserDataPath = PathWithDelimiter(base) + QLatin1String(kUserDataFolderName) + QLatin1Char('/');

    const QString machines = FUserDataPath + QStringLiteral("machines/");
    if (options.Machine.Given) {
      const QString value = options.Machine.Value;
      const QString expanded = ExpandPath(value, {QStringLiteral("CUSTOM"), FUserDataPath + "extra/custom-machines",
                                                  QStringLiteral("DEMO"), FUserDataPath + "extra/demo-machines"});
      if (expanded != value.trimmed()) {
        // A placeholder or an environment variable: the text is the machine folder itself.
        FMachinePath = PathWithDelimiter(expanded);
        FMachine = QFileInfo(PathWithoutDelimiter(FMachinePath)).fileName();
      } else {
        const QString problem = PlainMachineNameProblem(expanded);
        if (!problem.isEmpty()) {
          ShowStartUpError("Directory creation error", "Impossible to create machine directory", problem);
          return csur_EndProgram;
        }
        FMachine = expanded;
        FMachinePath = machines + FMachine + QLatin1Char('/');
      }
    } else {
      FMachine = QLatin1String(kDefaultMachineName);
      FMachinePath = machines + FMachine + QLatin1Char('/');
    }
    FNewMachineNote.clear();
    if (!QFileInfo(FMachinePath).isDir()) {
      FNewMachineNote = _("The machine folder %1 did not exist: it is made for a new machine \"%2\".")
                            .arg(PathWithoutDelimiter(FMachinePath), FMachine);
      std::fprintf(stderr, "velmoracnc: %s\n", qUtf8Printable(FNewMachineNote));
    }
    if (!MakeFolder(FMachinePath)) {
      ShowStartUpError("Directory creation error", "Impossible to create machine directory", FMachinePath);
      return csur_EndProgram;
    }

    static const TMachineSubFolder kSubFolders[] = {
        {&TCNCManager::FMachineBackupPath, "backup/", "Impossible to create machine backup directory"},
        {&TCNCManager::FMachineCustomizePath, "customize/", "Impossible to create machine customize directory"},
        {&TCNCManager::FMachineMacrosPath, "macros/", "Impossible to create machine macros directory"},
        {&TCNCManager::FMachineMediaPath, "media/", "Impossible to create machine media directory"},
        {&TCNCManager::FMachineRunPath, "run/", "Impossible to create machine run directory"},
        {&TCNCManager::FMachineVmPath, "vm/", "Impossible to create machine vm directory"},
        {&TCNCManager::FMachineWorkOrdersPath, "work-orders/", "Impossible to create machine work orders directory"},
    };
    for (const TMachineSubFolder& sub : kSubFolders) {
      this->*sub.Field = FMachinePath + QLatin1String(sub.Name);
      if (!MakeFolder(this->*sub.Field)) {
        ShowStartUpError("Directory creation error", sub.Failure, this->*sub.Field);
        return csur_EndProgram;
      }
    }

    // A save cut by a kill leaves its temporary file beside the target: the program's own names only are removed.
    int leftovers = RemoveLeftTemporaryFiles(FMachinePath);
    for (const TMachineSubFolder& sub : kSubFolders) leftovers += RemoveLeftTemporaryFiles(this->*sub.Field);
    if (leftovers > 0) qCInfo(lcCNCManager) << leftovers << "temporary files of cut saves removed";

    FSamplesPath = FUserDataPath + QStringLiteral("samples");
    if (!MakeFolder(FSamplesPath)) {
      ShowStartUpError("Directory creation error", "Impossible to create samples directory", FSamplesPath);
      return csur_EndProgram;
    }
    FillSamplesFolder(FSamplesPath);

    if (!FServices.OpenGLAvailable()) {
      ShowErrorMessage(_("Missing OpenGL Drivers"), _("Press OK button to quit application"),
                       _("OpenGL drivers are missing or not correctly installed !"),
                       _("The Control Software requires the drivers for OpenGL to be installed correctly on the PC. "
                         "If you see this message it means that the drivers are missing or incorrectly installed. "
                         "\r\n\r\nLook for updated drivers on the GPU builder download page."));
      return csur_EndProgram;
    }
    return csur_Ok;
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return csur_Failed;
  }
}

TCNCStartUpResult TCNCManager::InitAndCheckModules() {
  try {
    const TCommandLineOptions& options = CmdLine();
    if (options.Ibs.Given) FInterpBufferSize = static_cast<uint32_t>(options.Ibs.Value);
    if (options.Ist.Given) FInterpSampleTime = static_cast<uint32_t>(options.Ist.Value);

    // The board link reads the machine through the host from the monitor's creation on.
    SetKyronMachineHost(this);
    FHostInstalled = true;

    QStringList failed;
    CreateAndLoadManagers(failed);
    if (!failed.isEmpty()) {
      if (!AskFilesCheck(failed)) return csur_EndProgram;
      SaveDefaultsOf(failed);
    }

    FKyronDataMonitor = std::make_unique<TKyronDataMonitor>();
    FServiceServersManager = FServices.CreateServiceServersManager(*this);
    FPendixDataCriticalSection = std::make_unique<TSmartCriticalSection>();
    if (!options.DisableHidManagement) {
      try {
        FPendixManager = FServices.CreatePendixManager();
        if (FPendixManager) {
          std::shared_ptr<TSubscriptionToken> token = FPendixHandlerToken;
          FPendixManager->SetOnDeviceInputData([this, token](int32_t, const TPendixInputData& Data) {
            token->RunIfValid([&]() {
              TCriticalSectionLocker lock(*FPendixDataCriticalSection);
              FPendixData = Data;
            });
          });
        }
      } catch (...) {
        LogCaughtException(lcCNCManager, Q_FUNC_INFO);
        FPendixManager.reset();
        ShowErrorMessage(_("HID Accessory initialization error"), _("Press OK button to continue application"),
                         _("Could not init HID Accessory management system"), QString());
      }
    }

    CreateBoardAccess();

    FChangeToolIsRequestState = flgsUndefined;
    FJobContinueIsRequestState = flgsUndefined;
    FJobStartIsRequestState = flgsUndefined;
    FResumeIsRequestState = flgsUndefined;
    FMacroInputIsRequestState = -1;

    FProjectManager->CoreCompileRuntimeResume();
    FUpdateTimer->start();
    return csur_Ok;
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return csur_Failed;
  }
}

void TCNCManager::CreateAndLoadManagers(QStringList& FailedFiles) {
  FAlarmsWarningsManager = std::make_unique<TAlarmsWarningsManager>(
      *this, [this]() -> const TMessagesManager* { return FMessagesManager.get(); });
  TCNCLogOptions logOptions = TCNCLogOptions::FromApplication();
  logOptions.CleanAtStart = CmdLine().LogCleanAtStart;
  logOptions.MillisecondsInTimestamps = CmdLine().LogMillisecondsInTimestamps;
  FCNCLogManager = std::make_unique<TCNCLogManager>(FMachinePath + QLatin1String(kCNCLogFileName), logOptions);
  // The command line's mistakes went to the standard error when it was parsed; the log keeps them with the session.
  for (const QString& mistake : CmdLine().Mistakes)
    FCNCLogManager->AddError(QStringLiteral("Command line: ") + EscapeLogText(mistake));
  if (!FNewMachineNote.isEmpty()) FCNCLogManager->Add(FNewMachineNote);
  FConnectionManager = std::make_unique<TConnectionManager>(BoardConnectionHost());
  FJogManager = std::make_unique<TJogManager>(*this, *this);
  FProgramSettings = std::make_unique<TProgramSettings>();
  FProgramStopReasonCriticalSection = std::make_unique<TSmartCriticalSection>();
  FProjectManager = FServices.CreateProjectManager(*this);
  HookProjectManager();
  FWorkOrderManager = FServices.CreateWorkOrderManager();
  FWorkOrderManager->Open(FMachineWorkOrdersPath);
  FLogManager = std::make_unique<TLogManager>();

  bool messagesFailed = false, parametersFailed = false, toolsFailed = false, settingsFailed = false;
  FMessagesManager = std::make_unique<TMessagesManager>();
  FMessagesManager->SetBackupPath(FMachineBackupPath);
  messagesFailed = !FMessagesManager->LoadFromFile(FMachinePath + QLatin1String(kMessagesFileName));
  FMRUManager = std::make_unique<TMRUManager>();
  FMRUManager->SetMaxItems(kMRUMaxItems);
  FNGCParameters = std::make_unique<TNGCParameters>();
  FNGCParameters->SetBackupPath(FMachineBackupPath);
  parametersFailed = !FNGCParameters->LoadFromFile(FProjectManager->GCodeParametersFileName());
  FNGCPositions = std::make_unique<TNGCPositions>(*this, FProjectManager.get(), FServices.SetPositionsDialog);
  SetAxisDataSource(FNGCPositions.get());
  FNGCTools = std::make_unique<TNGCTools>();
  FNGCTools->SetBackupPath(FMachineBackupPath);
  toolsFailed = !FNGCTools->LoadFromFile(FProjectManager->GCodeToolsFileName());
  ReportUnholdableValues(*FCNCLogManager, FProjectManager->GCodeParametersFileName(),
                         FNGCParameters->UnholdableValues());
  ReportUnholdableValues(*FCNCLogManager, FProjectManager->GCodeToolsFileName(), FNGCTools->UnholdableValues());
  FControllerSettings = std::make_unique<TControllerSettings>();
  FControllerSettings->SetBackupPath(FMachineBackupPath);
  settingsFailed = !FControllerSettings->LoadFromFile(FMachinePath + QLatin1String(kControllerSettingsFileName));
  FControllerSettingsLink = std::make_unique<TControllerSettingsLink>(*FControllerSettings);

  if (settingsFailed) FailedFiles << QLatin1String(kBoardSettingsFile);
  if (toolsFailed) FailedFiles << QLatin1String(kToolsLibraryFile);
  if (parametersFailed) FailedFiles << QLatin1String(kParametersLibraryFile);
  if (messagesFailed) FailedFiles << QLatin1String(kCustomMessagesFile);
}

bool TCNCManager::AskFilesCheck(const QStringList& FailedFiles) {
  // "\n" is the two-character sequence that the dialog shows as a line break.
  QString content = _("The Control Software was not able to find or load following files:") + QStringLiteral(" \\n\\n");
  for (const QString& file : FailedFiles) content += QStringLiteral(" - ") + _(file) + QStringLiteral("\\n");
  content += QStringLiteral("\r\n") + _("Continue: Default files will be created BUT LOSING the corrupted files.") +
             QStringLiteral("\r\n\r\n") + _("Abort: Abort program TO KEEP the old files for technical checkings.");
  const int32_t answer = ShowCustomMessage(_("Files Check"), _("Select desired option:"), content, FNewMachineNote,
                                           {_("Continue"), _("Abort")}, tiInformation);
  return answer == CustomButtonBase;
}

void TCNCManager::SaveDefaultsOf(const QStringList& FailedFiles) {
  if (FailedFiles.contains(QLatin1String(kBoardSettingsFile)))
    FControllerSettings->SaveToFile(FMachinePath + QLatin1String(kControllerSettingsFileName));
  if (FailedFiles.contains(QLatin1String(kToolsLibraryFile)))
    FNGCTools->SaveToFile(FProjectManager->GCodeToolsFileName());
  if (FailedFiles.contains(QLatin1String(kParametersLibraryFile)))
    FNGCParameters->SaveToFile(FProjectManager->GCodeParametersFileName());
  if (FailedFiles.contains(QLatin1String(kCustomMessagesFile)))
    FMessagesManager->SaveToFile(FMachinePath + QLatin1String(kMessagesFileName));
}

void TCNCManager::CreateBoardAccess() {
  FTargetKyronAccess = std::make_unique<TTargetKyronAccess>();
  {
    TTargetKyronLock lock(*FTargetKyronAccess);
    lock.Target().SetCachePath(FMachineRunPath);
    std::shared_ptr<TSubscriptionToken> token = FConnectionHandlerToken;
    lock.Target().SetOnConnectionStateChange([this, token](void* Sender, TConnectionState State) {
      token->RunIfValid([&]() { ConnectionStateChangeEvent(Sender, State); });
    });
  }
  FTargetKyronAccess->SetKeepAliveEnabled(false);
  FTargetKyronAccess->SetThreadSlotTime(0);
  FTargetKyronAccess->SetKyronModeUpdateTime(kKyronModeUpdateTimeMs);
  std::shared_ptr<TSubscriptionToken> token = FBoardHandlersToken;
  FTargetKyronAccess->SetOnRefreshDataDone([this, token](void* Sender, TConnectionState State, bool Completed) {
    // The call's arguments go by one pointer, so that the closure fits in the function object without a heap block:
    // this runs after every refresh cycle.
    struct TRefreshArgs {
      TCNCManager* Self;
      void* Sender;
      TConnectionState State;
      bool Completed;
    } args{this, Sender, State, Completed};
    token->RunIfValid([&args]() { args.Self->RefreshDataDoneEvent(args.Sender, args.State, args.Completed); });
  });
}

// Stopping the servers releases a jog that one of their clients held, in the process image only. It is written to
// the board at once (the refresh that would write it is turned off below), and the board is given the time to bring
// the axis to rest: letting go of it earlier makes the board stop the axis on its own as a lost link.
void TCNCManager::ReleaseClientJogBeforeDetach() {
  if (!FKyronDataMonitor || !FTargetKyronAccess || FTargetKyronAccess->ConnectionState() != cncs_Connected) return;
  FKyronDataMonitor->EvaluateProcessMemory(FTargetKyronAccess.get());
  const int64_t deadline = GetTickCount64() + kDetachJogRestLimitMs;
  while (BoardState() == smJog && GetTickCount64() < deadline) {
    if (!IsValidValueState(FKyronDataMonitor->UpdateBlockA(1))) break;
  }
}

bool TCNCManager::DetachActivities(bool SaveFiles) {
  try {
    if (FServiceServersManager) FServiceServersManager->Stop();
    ReleaseClientJogBeforeDetach();
    FConnectionStateChangeEvents->RemoveHandlers();
    FUpdateTimerEvents->RemoveHandlers();
    FUpdateTimer->stop();
    if (FProjectManager) {
      FProjectManager->CoreCompileRuntimeStop();
      FProjectManager->ClearToolPaths();
    }
    if (FControllerSettings) FControllerSettings->SaveToFile(FMachinePath + QLatin1String(kControllerSettingsFileName));
    if (SaveFiles) {
      if (FMessagesManager) FMessagesManager->SaveToFile(FMachinePath + QLatin1String(kMessagesFileName));
      if (FNGCTools && FProjectManager) FNGCTools->SaveToFile(FProjectManager->GCodeToolsFileName());
      if (FNGCParameters && FProjectManager) FNGCParameters->SaveToFile(FProjectManager->GCodeParametersFileName());
    }
    if (FTargetKyronAccess) {
      FTargetKyronAccess->SetRefreshDataEnabled(false);
      FTargetKyronAccess->SetOnRefreshDataDone({});
      FBoardHandlersToken->Revoke();  // a refresh step still running finishes before the board goes
      UnhookAndDisconnectBoard();
    }
    return true;
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}
