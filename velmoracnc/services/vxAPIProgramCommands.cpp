#include "vxAPIProgramCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"
#include "vxFileUtils.h"
#include "vxIGCodeEditor.h"
#include "vxProgramFileNames.h"
#include "vxServicesLog.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, TToolPathMode>, 5> kToolPathModes = {{
    {"mt", tpmd_ModelTool},
    {"rt", tpmd_RealTool},
    {"rf", tpmd_RealFeed},
    {"rv", tpmd_RealVelocity},
    {"rz", tpmd_RealFeedZLevel},
}};

std::optional<TToolPathMode> ToolPathModeByCode(const QString& Code) {
  const QByteArray code = Code.trimmed().toLower().toUtf8();
  for (const auto& [name, mode] : kToolPathModes)
    if (name == std::string_view(code.constData(), static_cast<size_t>(code.size()))) return mode;
  return std::nullopt;
}

// The name of the request, for the log line of its refusal.
QString RequestName(const TAPICall& Call) {
  QString name;
  Call.Request.GetText({"cmd"}, name);
  return name;
}

// True when the program may be changed now: never while a job runs, whose blocks come from it (the machine would
// stand mid-path waiting for them). The board state is read now, not taken from the last refresh.
bool ProgramChangeAllowed(TCNCManager& Manager, const QString& Request) {
  if (!Manager.InRun()) return true;
  APILogRefusal(Manager, Request,
                QStringLiteral("a job runs, and the program is not edited or loaded until it has ended"));
  return false;
}

// The active editor when it exists and takes input and the program may be changed; the silent abort otherwise.
IGCodeEditor& EnabledEditor(TCNCManager& Manager, const TAPICall& Call) {
  if (!ProgramChangeAllowed(Manager, RequestName(Call))) RaiseAbort();
  IGCodeEditor* editor = Manager.ActiveGCodeEditor();
  if (!editor || !editor->GetEnabled())
    RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no program editor that takes input"));
  return *editor;
}

// Everything up to the last path separator; empty for a bare file name.
QString FolderPart(const QString& FileName) {
  const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : FileName.left(slash + 1);
}

bool FolderExists(const QString& FileName) {
  const QString folder = FolderPart(FileName);
  return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// The API gives full control of the machine, yet a name from a client reaches only G-code files: false (and a log
// line with the reason) for any other.
bool ProgramFileAllowed(const QString& Problem) {
  if (Problem.isEmpty()) return true;
  qCWarning(lcAPIEngine).noquote() << "program file refused:" << Problem;
  return false;
}

// Hands the operation to the host's queue of program operations; the answer is true once it was accepted.
void Defer(TAPIRequestsManager& Engine, const TAPICall& Call, std::function<void()> Operation) {
  APIAnswer(Engine, Engine.Host() && Engine.Host()->APIDefer(RequestName(Call), std::move(Operation)));
}

// The save of a queued request, with the target checked again when it runs.
void SaveChecked(TCNCManager& Manager, const QString& Name) {
  if (ProgramFileAllowed(ProgramSaveTargetProblem(Name))) Manager.ProjectFileSave(Name);
}

}  // namespace

void DoCmdProgramAnalysis(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  // The mode stays in force for every later compile, also when this request is refused below.
  if (const std::optional<TToolPathMode> mode = ToolPathModeByCode(Call.Text)) manager.SetToolPathMode(*mode);
  if (!manager.AvailableFeatures().Contains(cncf_ProgramAnalysis) || !manager.ActiveGCodeEditor()) return;
  Defer(Engine, Call, [&manager]() {
    TAPICommandRunningScope running;
    manager.ExecuteProgramAnalysis();
  });
}

void DoCmdProgramGCodeAddText(TAPIRequestsManager& Engine, const TAPICall& Call) {
  IGCodeEditor& editor = EnabledEditor(APIManager(Engine), Call);
  // One more line at the end, the text as received; the program is not put together again for it.
  editor.AppendLine(Call.Text);
  editor.SetModified(true);
  APIAnswer(Engine, true);
}

void DoCmdProgramGCodeClear(TAPIRequestsManager& Engine, const TAPICall& Call) {
  IGCodeEditor& editor = EnabledEditor(APIManager(Engine), Call);
  editor.SetText(QString());
  APIAnswer(Engine, true);
}

void DoCmdProgramGCodeSetText(TAPIRequestsManager& Engine, const TAPICall& Call) {
  IGCodeEditor& editor = EnabledEditor(APIManager(Engine), Call);
  // The trimmed text, handed to the editor a piece at a time from the request's own: a text of hundreds of megabytes
  // is not copied whole once more.
  const QStringView text = QStringView(Call.Text).trimmed();
  if (text.isEmpty()) return;
  editor.SetTextInPieces(TTextPieces::Slices(text));
  APIAnswer(Engine, true);
}

void DoCmdProgramAnalysisAbort(TAPIRequestsManager& Engine, const TAPICall&) {
  // The compilation waits on the main thread while serving its calls, so this reaches it while it runs.
  if (IJobControlLink* project = APIManager(Engine).ProjectManager()) project->AbortCompile();
  APIAnswer(Engine, true);
}

void DoCmdProgramNew(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  EnabledEditor(manager, Call).SetText(QString());
  if (IProgramFileLink* project = manager.ProjectManager()) project->Clear();
  APIAnswer(Engine, true);
}

void DoCmdProgramLoad(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  const QString name = Call.Text.trimmed();
  const QString request = RequestName(Call);
  if (name.isEmpty() || !QFileInfo(name).isFile() || !FolderExists(name) || !ProgramChangeAllowed(manager, request))
    return;
  if (!ProgramFileAllowed(ProgramLoadSourceProblem(name))) return;
  // Checked again when the operation runs: the file may have been replaced, or a job started, while it waited; a job
  // whose program were replaced would stand mid-path waiting for blocks.
  Defer(Engine, Call, [&manager, name, request]() {
    if (ProgramChangeAllowed(manager, request) && ProgramFileAllowed(ProgramLoadSourceProblem(name)))
      manager.ProjectFileLoad(name);
  });
}

void DoCmdProgramSave(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  IProgramFileLink* project = manager.ProjectManager();
  // The name is fixed now: a program loaded after this request is not written under it.
  const QString name = project ? project->FileName() : QString();
  if (!FolderExists(name) || !ProgramFileAllowed(ProgramSaveTargetProblem(name))) return;
  Defer(Engine, Call, [&manager, name]() { SaveChecked(manager, name); });
}

void DoCmdProgramSaveAs(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  QString name;
  if (!Call.Request.GetText({"file.name"}, name)) return;
  name = name.trimmed();
  if (!vxFileUtils::IsValidFileName(name, false) || !FolderExists(name)) return;
  if (!ProgramFileAllowed(ProgramSaveTargetProblem(name))) return;
  Defer(Engine, Call, [&manager, name]() { SaveChecked(manager, name); });
}
