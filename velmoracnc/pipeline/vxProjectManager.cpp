// The project manager's life, its events, the program file and the properties the rest of the program reads.
#include "vxProjectManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <functional>

#include "vxProjectManagerPrivate.h"
#include "vxCNCInterpolator.h"
#include "vxCNCSimulatorManager.h"
#include "vxFileNotification.h"
#include "vxGNUGetTextUtils.h"
#include "vxICNCManager.h"
#include "vxIGLSceneFrame.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerUtils.h"
#include "vxRegularFile.h"
#include "vxTThreadWrapper.h"
#include "vxToolPathManager.h"
#include "vxTransferManager.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"

Q_LOGGING_CATEGORY(lcProjectManager, "velmoracnc.pipeline.projectmanager")

namespace {

// What a load reads of the program file at a time.
constexpr qint64 LoadPieceBytes = qint64{1} << 20;

// The UTF-8 size of a Windows-1252 file's text, at most (a byte above 127 becomes three bytes at most), read a piece
// at a time; the file is read again from its start afterwards. The editor takes that room at once instead of growing
// by copies while the text goes in. 0 when the file cannot be read (the load then fails on it).
qsizetype Utf8SizeOfWindows1252File(QFile& File) {
  // Each byte counts once and each one above 127 twice more: 10 bytes with two such give 14.
  qsizetype size = 0;
  QByteArray piece(LoadPieceBytes, Qt::Uninitialized);
  for (qint64 n; (n = File.read(piece.data(), piece.size())) > 0;)
    size += n + 2 * std::count_if(piece.cbegin(), piece.cbegin() + n, [](char c) { return (c & 0x80) != 0; });
  // The caller reads the same open file next, so a failed rewind also counts as unknown size.
  return File.seek(0) ? size : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Life

TProjectManager::TProjectManager(ICNCManager& CNCManager) : FCNCManager(CNCManager) {
  const QString runPath = FCNCManager.MachineRunPath();
  const QString machinePath = FCNCManager.MachinePath();

  FCompileInfoFileName = runPath + QLatin1String(CompileInfoFile);
  FCompileInfo = std::make_unique<TCompileInfoManager>();
  FCompileInfo->LoadFromFile(FCompileInfoFileName);  // a missing or unreadable file leaves it empty
  FCompileInfoBackup = std::make_unique<TCompileInfoManager>();
  // The resume checks compare against this backup, so it starts as a copy of what was loaded and
  // lets them work before anything is compiled in this session.
  FCompileInfoBackup->Assign(*FCompileInfo);

  FCompileRuntimeThread = std::make_unique<TThreadWrapper>(true);
  FCompileRuntimeThread->MainEntryPoint = [this](TThreadWrapper* Thread) { CompileRuntimeMain(Thread); };

  FFileNotification = std::make_unique<TFileNotification>();
  // Just raises a flag, under the lock its readers take; what to do about the changed file is left
  // to whoever asks FileChangedExternally.
  FFileNotification->SetOnFileHasChanged([this](TFileNotification*, const QString&) {
    TCriticalSectionLocker lock(FLock);
    FFileChangedExternally = true;
  });

  FInterpolator = std::make_unique<TCNCInterpolator>(&FCNCManager);

  if (CmdLine().CreateGcodeCanFile) FGCodeCanonFileName = runPath + QLatin1String(CanonTraceFile);
  if (CmdLine().CreateGcodeErrFile) FGCodeErrorFileName = runPath + QLatin1String(ErrorFile);
  // Names under runPath are the working files of a run, while the parameter and tool libraries are
  // taken from machinePath.
  FGCodeInputFileName = runPath + QLatin1String(InputFile);
  FGCodeOutputFileName = runPath + QLatin1String(OutputFile);
  FGCodeParametersFileName = machinePath + QLatin1String(ParametersLibraryFile);
  FGCodeParametersGCCFileName = runPath + QLatin1String(ParametersFile);
  FGCodeParametersGCCNewFileName = runPath + QLatin1String(ParametersNewFile);
  FGCodeToolsFileName = machinePath + QLatin1String(ToolsLibraryFile);
  FGCodeToolsGCCFileName = runPath + QLatin1String(ToolsFile);
  FGCodeToolsGCCNewFileName = runPath + QLatin1String(ToolsNewFile);

  FTransferManager = std::make_unique<TTransferManager>();
  // The compiler is asked for its buffer when the transfer manager calls this, so no buffer
  // pointer is fixed here.
  FTransferManager->SetCanonCmdBufferSource([](uint64_t& Count) { return CompilerGetCanonCmdBuffer(Count); });
  FPrivateToolPathManager = std::make_unique<TToolPathManager>();
  // FToolPathManager is a plain pointer to the manager in use: this private one until a scene
  // frame brings its own. The code that uses it need not know which.
  FToolPathManager = FPrivateToolPathManager.get();

  FWindow = std::make_unique<TProjectManagerWindow>();
  FWindow->SetHandler([this](TProjectManagerMessage Message) { HandleWindowMessage(Message); });
}

TProjectManager::~TProjectManager() {
  // The thread runs CompileRuntimeMain on this object, so it is stopped before the members are
  // released. The window follows at once, because its handler calls back into this object too.
  CoreCompileRuntimeStop();
  FWindow.reset();
  FTransferManager.reset();
  FFileNotification.reset();
  FInterpolator.reset();
  FCompileInfoBackup.reset();
  FCompileInfo.reset();
  FPrivateToolPathManager.reset();
}

// ---------------------------------------------------------------------------------------------------------------------
// Events: begin, end, clear and message run on the main thread; the compile-runtime thread waits for them.

void TProjectManager::DoCompileBegin(TCompileMode Mode) {
  // The handler is tested and called inside the synchronized part, and its standard exceptions are
  // caught there, so a failing listener neither breaks the main thread's dispatch nor ends the
  // compilation that waits for it. The other events follow the same pattern.
  SynchronizeOnMainThread([this, Mode]() {
    if (!OnCompileBegin) return;
    try {
      OnCompileBegin(this, Mode);
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    }
  });
}

void TProjectManager::DoCompileEnd(TCompileMode Mode) {
  SynchronizeOnMainThread([this, Mode]() {
    if (!OnCompileEnd) return;
    try {
      OnCompileEnd(this, Mode);
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    }
  });
}

void TProjectManager::DoCompileClear() {
  SynchronizeOnMainThread([this]() {
    if (!OnCompileClear) return;
    try {
      OnCompileClear(this);
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    }
  });
}

void TProjectManager::DoCompileMessage(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName,
                                       const QString& Msg) {
  // Capturing by reference is sound because the call returns after the main thread has run the
  // body, so the arguments are still alive.
  SynchronizeOnMainThread([&]() {
    // The handler has its own try block so that the board is still told the line and code when a
    // listener throws.
    if (OnCompileMessage) {
      try {
        OnCompileMessage(this, Line, Code, FileLine, FileName, Msg);
      } catch (const std::exception&) {
        LogCaughtException(lcProjectManager, Q_FUNC_INFO);
      }
    }
    // The board shows the last message's line and code, progress texts (code 0) included.
    if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
      monitor->SetCompilerErrorLineNumber(Line);
      monitor->SetCompilerErrorCode(Code);
    }
  });
}

// The text is looked up from the code, with 0 as the line.
void TProjectManager::DoCompileMessage(int32_t Code) {
  DoCompileMessage(0, Code, 0, QString(), GetCompilerErrorText(0, Code));
}

// Line and code are passed as 0, so a plain text also resets the two values held by the monitor.
void TProjectManager::DoCompileMessage(const QString& Msg) { DoCompileMessage(0, 0, 0, QString(), Msg); }

void TProjectManager::DoCompileMessage(int32_t Line, int32_t Code, const QString& Msg) {
  DoCompileMessage(Line, Code, 0, QString(), Msg);
}

QString TProjectManager::DoGCodeGetSources() {
  QString code;
  // The editor lives on the main thread; a compilation asks from its own thread.
  SynchronizeOnMainThread([&]() {
    if (!OnGCodeGetSources) return;
    try {
      OnGCodeGetSources(this, code);
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO);
      // A handler that fails half way may have filled in part of the program; that part is not
      // handed on.
      code.clear();
    }
  });
  return code;
}

// Runs the handler on the calling thread, without the switch DoGCodeGetSources makes, so callers
// have to be on the main thread where the editor lives. A standard exception thrown while the
// pieces are fetched ends here and does not reach the caller.
void TProjectManager::DoGCodeSetSources(const TTextPieces& Code) {
  if (!OnGCodeSetSources) return;
  try {
    OnGCodeSetSources(this, Code);
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Program file

void TProjectManager::SetFileName(const QString& Value) { SetLocked(FLock, FFileName, Value); }

QString TProjectManager::FileName() const { return LockedValue(FLock, FFileName); }

QString TProjectManager::FileNameFormal() const {
  const QString name = FileName();
  return name.isEmpty() ? _("Unnamed") : QFileInfo(name).fileName();
}

void TProjectManager::Watch(const QString& Name) { FFileNotification->SetFileName(Name); }

// The notification is turned off before the flag is cleared; the other way round, a late report
// could leave the flag set for a file no longer watched.
void TProjectManager::StopWatching() {
  FFileNotification->SetFileName(QString());
  ClearFileChangedExternally();
}

bool TProjectManager::FileChangedExternally() const { return LockedValue(FLock, FFileChangedExternally); }

void TProjectManager::ClearFileChangedExternally() {
  TCriticalSectionLocker lock(FLock);
  FFileChangedExternally = false;
}

// Empties the manager first, then names the file, fills the editor, looks for a workpiece model
// and starts watching. There is no result: after a failure the exception is logged and the file
// name is empty, which is how a caller can tell.
void TProjectManager::Load(const QString& FileName) {
  QElapsedTimer watch;
  try {
    StopWatching();
    ProgramLoadLog(QStringLiteral("Begin program loading:"));
    watch.start();
    Clear();
    DoCompileMessage(_("Loading g-code file..."));
    DoGCodeSetSources(QString());
    ProgramLoadLogFmt(QStringLiteral(" · clearing data... Done in %d ms"), {static_cast<int64_t>(watch.elapsed())});

    QElapsedTimer step;
    step.start();
    SetFileName(FileName);
    UpdateCompiledFileInfo(FileName);
    // The file goes into the editor a piece at a time: a large program is held once, by the editor, and never as a
    // whole besides it. Only a regular file is read (of any size): a FIFO or a device would hold the load for ever.
    QFile file;
    // OpenRegularFile gives its reason in why; the abort raised with it leaves for the catch block
    // below.
    if (QString why; !OpenRegularFile(FileName, file, &why, kAnyFileSize))
      RaiseAbortMessage(QStringLiteral("%1 not loaded: %2").arg(FileName, why));
    // Carries a read error out of the piece callback, since DoGCodeSetSources would swallow an
    // exception thrown there and the load would go on with a partial text.
    QString readError;
    // Must come before the pieces are read, as it runs through the file once and rewinds it.
    const qsizetype textSize = Utf8SizeOfWindows1252File(file);
    // The callback refers to the local file and error text, so the receiver has to use up the
    // pieces before it returns and must not keep them.
    DoGCodeSetSources(TTextPieces{[&file, &readError](QString& Piece) {
                                    const QByteArray bytes = file.read(LoadPieceBytes);
                                    if (bytes.isEmpty()) {
                                      // An empty read means either the end or a failure; the
                                      // file's error state tells them apart.
                                      if (file.error() != QFileDevice::NoError) readError = file.errorString();
                                      return false;
                                    }
                                    Piece = Windows1252ToString(bytes);
                                    return true;
                                  },
                                  textSize});
    if (!readError.isEmpty()) {
      DoGCodeSetSources(QString());  // no half of a program in the editor
      RaiseAbortMessage(QStringLiteral("%1: %2").arg(FileName, readError));
    }
    ProgramLoadLogFmt(QStringLiteral(" · loading data... Done in %d ms"), {static_cast<int64_t>(step.elapsed())});

    // A workpiece model of the same name beside the program: the OBJ file first, then the STL file.
    if (FGLSceneFrame) {
      const QFileInfo info(FileName);
      // completeBaseName cuts just the last extension, so "part.v2.ngc" looks for "part.v2.obj"
      // and then "part.v2.stl".
      const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
      for (const char* extension : {".obj", ".stl"}) {
        const QString model = base + QLatin1String(extension);
        if (!QFileInfo::exists(model)) continue;
        step.start();
        FGLSceneFrame->LoadModel(model);
        // The loop ends at the first model that really loads; an OBJ file that fails still lets
        // the STL file be tried.
        if (FGLSceneFrame->ModelAvailable()) {
          ProgramLoadLogFmt(QStringLiteral(" · model loading... Done in %d ms"),
                            {static_cast<int64_t>(step.elapsed())});
          break;
        }
      }
    }
    ProgramLoadLogFmt(QStringLiteral("End program load in %d ms"), {static_cast<int64_t>(watch.elapsed())});
    // Watching starts after the reading is done and is skipped when an exception left the block
    // earlier.
    Watch(FileName);
  } catch (const std::exception& e) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    CompileTimingLog(QString::fromUtf8(e.what()));
    // Undoes the naming done above, so the manager does not claim a file whose text is not in the
    // editor.
    SetFileName(QString());
    UpdateCompiledFileInfo(QString());
    StopWatching();
  }
  // Replaces the loading text with an empty one and, through code 0, resets the line and code on
  // the monitor.
  DoCompileMessage(QString());
  // Done last, because filling the editor fires its change event, which may mark the program
  // modified. A failed load ends unmodified as well.
  FModified = false;
  FModifiedAfterCompile = false;
}

// Writes the editor's text to the current file name and answers whether that worked. A failure is
// logged, and the modified flag stays as it was. FModifiedAfterCompile is left alone on success
// too, since saving does not bring an outdated compilation up to date.
bool TProjectManager::Save() {
  const QString name = FileName();
  // Stops first, so that the program's own write is not reported as a change from outside.
  StopWatching();
  try {
    if (name.isEmpty()) RaiseAbortMessage(QStringLiteral("no file name"));
    QString error;
    // Converted and written a piece at a time: a large program is not held once more in its file's form.
    const QString text = DoGCodeGetSources();
    // The slices refer to text without copying it, so text must stay alive until the write
    // returns.
    const bool written = WriteFileAtomic(
        name,
        [pieces = TTextPieces::Slices(text)](QIODevice& Out) {
          for (QString piece; pieces.Next(piece);) {
            const QByteArray bytes = StringToWindows1252(piece);
            // A short write counts as a failure and makes the writer give up with false.
            if (Out.write(bytes) != bytes.size()) return false;
          }
          return true;
        },
        &error);
    if (!written) RaiseAbortMessage(error);
    UpdateCompiledFileInfo(name);
    FModified = false;
    Watch(name);
    return true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    // The old file is still there and is watched again.
    if (!name.isEmpty()) Watch(name);
    return false;
  }
}

// Save takes its target from the manager's file name, so the new name is set first and the old one
// put back if the save fails. A name without extension gets one: "part" becomes "part.ngc", while
// "part.tap" stays.
bool TProjectManager::SaveToFile(const QString& FileName) {
  const QString oldName = this->FileName();
  QString name = FileName;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".ngc");
  StopWatching();
  SetFileName(name);
  if (Save()) return true;
  SetFileName(oldName);
  UpdateCompiledFileInfo(oldName);
  // The failed Save has begun to watch the new name again; that is ended before the old file is
  // watched.
  StopWatching();
  if (!oldName.isEmpty()) Watch(oldName);
  return false;
}

// Leaves an unnamed, empty program without model or results. Load begins with it, so a load that
// fails does not leave the former program behind.
void TProjectManager::Clear() {
  SetFileName(QString());
  FModified = false;
  FModifiedAfterCompile = false;
  StopWatching();
  if (FGLSceneFrame) FGLSceneFrame->ClearModel();
  ClearData();
  DoGCodeSetSources(QString());
  UpdateCompiledFileInfo(QString());
}

void TProjectManager::ClearData() {
  ClearCompileRuntime();
  ClearCompileResults(true);
  // Announced last, so listeners that look at the manager find the results already cleared.
  DoCompileClear();
}

// With Full, everything derived from the last compilation goes: flags, tool path, interpolator and
// simulator data and the published info. Without it, just the transfer data are reset. The start
// and resume points are dropped in both cases, as they belong to the results being replaced.
void TProjectManager::ClearCompileResults(bool Full) {
  if (Full) {
    SetCompiled(false);
    FHasInfo = false;
    FEndLineNumber = 0;
    FTransferManager->Init();
    FToolPathManager->Clear();
    FInterpolator->InfoInit();
    FInterpolator->SimulatorManager().Clear();
    // Held to the end of this branch, so a reader of ToolPathInfo on another thread sees the old
    // info or the cleared one, not a mixture.
    std::lock_guard<std::mutex> lock(FPublishedLock);
    FPublishedInfo.Init();
  } else {
    FTransferManager->Init();
  }
  FStartResumePoints.Clear();
}

// ---------------------------------------------------------------------------------------------------------------------
// Properties

void TProjectManager::SetModified(bool Value) {
  // False is ignored: this setter can just raise the flags, and loading, saving and clearing reset
  // FModified themselves.
  if (!Value) return;
  ClearCompileRuntime();
  FModified = true;
  // Kept apart from FModified because it outlives a save: continuing or resuming a run stays
  // refused after an edit even when the edited text has been stored.
  FModifiedAfterCompile = true;
  SetCompiled(false);
  FHasInfo = false;
  FStartResumePoints.Clear();
}

void TProjectManager::SetGLSceneFrame(IGLSceneFrame* Frame) {
  // Null does not detach; DetachGLSceneFrame does that. Attaching the same frame again changes
  // nothing.
  if (Frame == nullptr || Frame == FGLSceneFrame) return;
  FGLSceneFrame = Frame;
  if (TToolPathManager* frameManager = Frame->ToolPathManager()) {
    // The pointer moves to the frame's manager before the private one is freed, so it does not
    // dangle. Tool paths held by the private manager are not carried over.
    FToolPathManager = frameManager;
    FPrivateToolPathManager.reset();
  }
}

// A frame other than the attached one is ignored, so a late call from a replaced frame cannot cut
// off its successor.
void TProjectManager::DetachGLSceneFrame(IGLSceneFrame* Frame) {
  if (Frame == nullptr || Frame != FGLSceneFrame) return;
  FGLSceneFrame = nullptr;
  // Without a private manager, FToolPathManager still points to the one of the departing frame, so
  // a new empty one takes its place. If the frame brought none, the private one is still in use
  // and stays.
  if (!FPrivateToolPathManager) {
    FPrivateToolPathManager = std::make_unique<TToolPathManager>();
    FToolPathManager = FPrivateToolPathManager.get();
  }
}

QString TProjectManager::HUDUserMessage() const { return LockedValue(FHUDUserMessageLock, FHUDUserMessage); }

void TProjectManager::SetHUDUserMessage(const QString& Value) {
  SetLocked(FHUDUserMessageLock, FHUDUserMessage, Value);
}

bool TProjectManager::CanStart() const { return LockedValue(FCompileRuntimeLock, FCanStart); }

bool TProjectManager::Compiled() const { return LockedValue(FCompileRuntimeLock, FCompiled); }

void TProjectManager::SetCompiled(bool Value) { SetLocked(FCompileRuntimeLock, FCompiled, Value); }

// Takes back just the compiled flag; unlike SetModified it leaves the modified flags and the start
// and resume points as they are.
void TProjectManager::InvalidateCompilation() {
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  if (FCompiled) FCompiled = false;
}

uint32_t TProjectManager::CompiledCRC() const { return FTransferManager->Hashes().CRC; }

TCompileMode TProjectManager::CompileMode() const { return FCompileInfo->Arguments().Mode; }

TCompileRuntimeDataManager& TProjectManager::CompileRuntimeDataManager() { return FCompileInfo->RuntimeDataManager(); }

TCompileRuntimeState TProjectManager::CompileRuntimeState() const {
  return LockedValue(FCompileRuntimeLock, FCompileRuntimeState);
}

TCNCSimulatorManager& TProjectManager::SimulatorManager() { return FInterpolator->SimulatorManager(); }

TCNCToolPathInfo TProjectManager::ToolPathInfo() const { return LockedValue(FPublishedLock, FPublishedInfo); }

TCompiledProgramTexts TProjectManager::CompiledProgramTexts() const {
  return LockedValue(FPublishedLock, FPublishedTexts);
}

QString TProjectManager::GetCompiledUserMessage(int32_t Index) const {
  std::lock_guard<std::mutex> lock(FPublishedLock);
  // Index counts from 1: 1 reads Messages[0], while 0 or a number past the last message gives an
  // empty string.
  return Index >= 1 && Index <= FPublishedTexts.Messages.size() ? FPublishedTexts.Messages[Index - 1] : QString();
}

QString TProjectManager::GetCompiledUserMediaPath(int32_t Index) const {
  std::lock_guard<std::mutex> lock(FPublishedLock);
  return Index >= 1 && Index <= FPublishedTexts.MediaPaths.size() ? FPublishedTexts.MediaPaths[Index - 1] : QString();
}

TKyronDataMonitor* TProjectManager::MachineDataMonitor() const { return FCNCManager.KyronDataMonitor(); }

bool TProjectManager::BoardConnected() const { return FCNCManager.ConnectionState() == cncs_Connected; }

// Decides whether a paused job may go on: nothing edited since the compilation, the board in its
// pause state and holding the very program compiled here, and the monitor agreeing. A standard
// exception on the way counts as no.
bool TProjectManager::CanContinue() {
  try {
    if (FModifiedAfterCompile || !FCompileInfo->HasData) return false;
    const TCompileMode mode = FCompileInfo->Arguments().Mode;
    if (mode == cmmd_None) return false;
    // Modes below cmmd_Program skip this test, so an empty editor does not hold them back.
    if (mode >= cmmd_Program && FCNCManager.ActiveGCodeEditorEmpty()) return false;
    TKyronDataMonitor* monitor = MachineDataMonitor();
    if (!monitor || monitor->StateMachine() != smPause) return false;
    // Both sides are compared as unsigned 32-bit values, so differing signedness cannot make equal
    // checksums look different.
    if (static_cast<uint32_t>(monitor->FileCRC()) != FCompileInfo->Hashes().CRC) return false;
    return monitor->JobCanContinue();
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}

bool TProjectManager::CanResume() { return ResumeRefusal().isEmpty(); }

// Answers with the first condition that fails, or an empty string when the run can be resumed.
// Unlike CanContinue, it judges by the backup of the compile info, which stands for the stopped
// run, and compares the present compilation against it.
QString TProjectManager::ResumeRefusal() {
  // The conditions are stored as functions so that each is evaluated when its turn comes. The last
  // one uses monitor without a null test, relying on the idle check before it.
  struct TResumeCheck {
    const char* Refusal;
    std::function<bool()> Holds;
  };
  try {
    TKyronDataMonitor* monitor = MachineDataMonitor();
    const TProgramSettings* live = FCNCManager.ProgramSettings();
    // Read ahead of the check that the backup holds data; the value is not judged until that check
    // has passed.
    const TCompileMode mode = FCompileInfoBackup->Arguments().Mode;
    // In this order: each check may rely on those before it. The resume data are those of a stopped run only once
    // the compile-runtime thread has taken the end of that run over; until then the backup may hold the start of the
    // run (no resume data) or the data of an earlier stop.
    const TResumeCheck checks[] = {
        {"the program was edited after its compilation", [this] { return !FModifiedAfterCompile; }},
        {"no program run to resume", [this] { return FCompileInfoBackup->HasData; }},
        {"the program is empty", [this] { return !FCNCManager.ActiveGCodeEditorEmpty(); }},
        {"the machine is not idle", [monitor] { return monitor && monitor->StateMachine() == smIdle; }},
        {"the end of the last job is not taken over yet", [this] { return !JobEndPending(); }},
        {"the last run did not stop with resume data", [this] { return FCompileInfoBackup->HasResumeData; }},
        {"the block delete setting differs from the stopped run's",
         [this, live] { return live && live->BlockDelete == FCompileInfoBackup->ProgramSettings().BlockDelete; }},
        {"the last run was not a program run",
         [mode] { return mode >= cmmd_Program && mode <= cmmd_ProgramForResumeFromLine; }},
        {"another program was compiled since the run",
         [this] { return FCompileInfo->Hashes().NGC == FCompileInfoBackup->Hashes().NGC; }},
        {"the board holds another program",
         [this, monitor] { return static_cast<uint32_t>(monitor->FileCRC()) == FCompileInfoBackup->Hashes().CRC; }},
    };
    // Stops at the first failure, so later conditions are not even evaluated; a new check belongs
    // after those it depends on.
    for (const TResumeCheck& check : checks)
      if (!check.Holds()) return QString::fromLatin1(check.Refusal);
    return QString();
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    // The text must not be empty, because CanResume takes an empty one as permission.
    return QStringLiteral("the resume conditions could not be checked");
  }
}
