#include "vxOPCUAServer.h"

#include "vxAPIEngineHost.h"
#include "vxAPIRequestsManager.h"
#include "vxCNCLogManager.h"
#include "vxModuleInfo.h"
#include "vxExceptionUtils.h"
#include "vxOPCUAPythonInterface.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"
#include "vxTThreadWrapper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLibrary>

#include <exception>
#include <string>
#include <vector>

#ifndef VX_PYTHON_ENVIRONMENT
#define VX_PYTHON_ENVIRONMENT ""
#endif

namespace {

// How long Stop sleeps between two looks at the script's thread.
constexpr int kStopPollMs = 1;
constexpr const char* kLogPrefix = "OPC UA server: ";

}  // namespace

// The texts of one run as the interpreter takes them (UTF-8), kept alive while the thread runs.
struct TOPCUAServer::TRun {
  QByteArray Environment;
  QByteArray ScriptFolder;
  QByteArray ScriptFile;
  std::vector<QByteArray> Arguments;
};

TOPCUAServer::TOPCUAServer(IAPIEngineHost* Host)
    : FHost(Host),
      FAPIRequestsManager(std::make_unique<TAPIRequestsManager>(Host)),
      FPythonEnvironment(QStringLiteral(VX_PYTHON_ENVIRONMENT)) {
  FAPIRequestsManager->SetCmdCommandsBlockEnabled(true);
  FAPIRequestsManager->SetSetCommandsBlockEnabled(true);
}

TOPCUAServer::~TOPCUAServer() {
  Stop();
  // The module stays loaded: the interpreter in it is never finalised.
}

bool TOPCUAServer::LogActivity() const { return FLogActivity.load(); }

// The engine belongs to the script's calls: they hand the switch on to it with each request.
void TOPCUAServer::SetLogActivity(bool Value) { FLogActivity.store(Value); }

QString TOPCUAServer::ScriptFolder() const {
  QString folder = FUserDataPath;
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QLatin1String(ScriptSubfolder);
}

QString TOPCUAServer::ScriptFile() const { return ScriptFolder() + QLatin1Char('/') + QLatin1String(ScriptFileName); }

// sys.argv: the script, then each setting that is set, in this order; the double quotes are part of the texts.
QStringList TOPCUAServer::ScriptArguments() const {
  struct TArgument {
    const char* Format;
    const QString& Value;
  };
  const TArgument texts[] = {
      {"/application_name=\"%1\"", FOPCUAServerApplicationName},
      {"/application_uri=\"%1\"", FOPCUAServerApplicationURI},
      {"/product_uri=\"%1\"", FOPCUAServerProductURI},
      {"/discovery_url=%1", FOPCUAServerDiscoveryURL},
  };
  QStringList arguments{ScriptFile()};
  for (const TArgument& a : texts)
    if (!a.Value.isEmpty()) arguments << QString::fromLatin1(a.Format).arg(a.Value);
  if (FOPCUAServerSecurityPoliciesMask != 0)
    arguments << QStringLiteral("/security_policies_mask=%1").arg(FOPCUAServerSecurityPoliciesMask);
  if (!FOPCUAServerCertificatesFolder.isEmpty())
    arguments << QStringLiteral("/certificates_folder=\"%1\"").arg(FOPCUAServerCertificatesFolder);
  if (CmdLine().OpcuaShowServerInfoNode) arguments << QStringLiteral("/show_server_info_node");
  return arguments;
}

bool TOPCUAServer::LoadPythonModule(QString& Reason) {
  if (FRunScript) return true;
  const QString path = !FPythonModulePath.isEmpty()
                           ? FPythonModulePath
                           : QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(PythonModuleFileName));
  auto module = std::make_unique<QLibrary>(path);
  // Global symbols: the interpreter's C extension modules take libpython's symbols from the process.
  module->setLoadHints(QLibrary::ExportExternalSymbolsHint);
  if (!module->load()) {
    Reason = QStringLiteral("the Python module %1 cannot be loaded: %2").arg(path, module->errorString());
    return false;
  }
  const auto version =
      reinterpret_cast<TOPCUAPythonInterfaceVersionFn>(module->resolve(VX_OPCUA_PYTHON_INTERFACE_VERSION_SYMBOL));
  QFunctionPointer run = module->resolve(VX_OPCUA_PYTHON_RUN_SYMBOL);
  if (!version || !run) {
    Reason = QStringLiteral("%1 is not the OPC UA host's Python module: %2").arg(path, module->errorString());
    return false;
  }
  if (version() != VX_OPCUA_PYTHON_INTERFACE_VERSION) {
    Reason = QStringLiteral("the Python module %1 has interface version %2, the program needs %3")
                 .arg(path)
                 .arg(version())
                 .arg(VX_OPCUA_PYTHON_INTERFACE_VERSION);
    return false;
  }
  FRunScript = run;
  FPythonModule = std::move(module);
  return true;
}

bool TOPCUAServer::Start() {
  if (FPythonThread) Stop();
  FLastError.clear();
  try {
    QString reason;
    if (!LoadPythonModule(reason)) {
      FLastError = reason;
      LogError(QStringLiteral("not started: %1").arg(reason));
      return false;
    }
    auto run = std::make_unique<TRun>();
    run->Environment = FPythonEnvironment.toUtf8();
    run->ScriptFolder = ScriptFolder().toUtf8();
    run->ScriptFile = ScriptFile().toUtf8();
    for (const QString& argument : ScriptArguments()) run->Arguments.push_back(argument.toUtf8());
    FRun = std::move(run);
    // Cleared before the thread exists, so that a Stop right after this Start is never lost.
    FPythonThreadRequestToQuit.store(false);
    auto thread = std::make_unique<TThreadWrapper>(true);
    thread->MainEntryPoint = [this](TThreadWrapper*) { OPCUAServerThreadExecute(); };
    thread->Start();
    FPythonThread = std::move(thread);
    FActive = true;
    return true;
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    FLastError = QStringLiteral("its thread could not start");
    LogError(QStringLiteral("not started: %1").arg(FLastError));
    return false;
  }
}

bool TOPCUAServer::Stop() {
  if (!FPythonThread) return false;
  try {
    if (!FPythonThread->Finished()) {
      FPythonThreadRequestToQuit.store(true);
      // The script's requests wait for the main thread: serve them, so that it can see the flag and return.
      while (!FPythonThread->wait(QDeadlineTimer(kStopPollMs))) ProcessMainThreadCalls();
    }
    FPythonThread.reset();
    FActive = false;
    return true;
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    return false;
  }
}

bool TOPCUAServer::Active() const { return FActive && FPythonThread && !FPythonThread->Finished(); }

void TOPCUAServer::OPCUAServerThreadExecute() {
  const TRun& run = *FRun;
  std::vector<const char*> argv;
  for (const QByteArray& argument : run.Arguments) argv.push_back(argument.constData());
  const TOPCUAPythonHostCalls calls{this, &EvaluateCall, &RequestToQuitCall, &LogLineCall};
  const TOPCUAPythonRun parameters{run.Environment.constData(),   run.ScriptFolder.constData(),
                                   run.ScriptFile.constData(),    argv.data(),
                                   static_cast<int>(argv.size()), FScriptFolderOnPath.load() ? 0 : 1};
  const int result = reinterpret_cast<TOPCUAPythonRunFn>(FRunScript)(&calls, &parameters);
  switch (static_cast<TOPCUAPythonRunResult>(result)) {
    case oprEnded:
      FScriptFolderOnPath.store(true);
      LogInfo(QStringLiteral("the script %1 ended").arg(QString::fromUtf8(run.ScriptFile)));
      break;
    case oprRaised:
      FScriptFolderOnPath.store(true);
      LogError(QStringLiteral("the script %1 ended with an error").arg(QString::fromUtf8(run.ScriptFile)));
      break;
    case oprNoInterpreter: LogError(QStringLiteral("the Python interpreter is not available")); break;
  }
  // Nothing the script started may go on without it: a jog it began stops.
  if (FHost) FHost->APIEngineEnded(*FAPIRequestsManager);
}

int TOPCUAServer::EvaluateCall(void* Context, const char* Request, size_t RequestSize,
                               void (*Answer)(void* Sink, const char* Text, size_t Size), void* Sink) {
  auto* self = static_cast<TOPCUAServer*>(Context);
  // Nothing may cross back into the interpreter as a C++ exception: a failure becomes the call's error text.
  try {
    QString request = QString::fromUtf8(Request, static_cast<qsizetype>(RequestSize));
    TrimTrailingCRLF(request);
    std::lock_guard<std::mutex> lock(self->FEvaluateLock);
    self->FAPIRequestsManager->SetLogActivity(self->FLogActivity.load());
    const QByteArray answer = self->FAPIRequestsManager->EvaluateRequest(request, QString(), 0).toUtf8();
    // This path sends no raw bytes after an answer: none may wait for a later request.
    self->FAPIRequestsManager->ExtractResultRawData();
    Answer(Sink, answer.constData(), static_cast<size_t>(answer.size()));
    return opeAnswered;
  } catch (const std::exception& e) {
    Answer(Sink, e.what(), std::char_traits<char>::length(e.what()));
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    static constexpr char kUnknown[] = "unknown error while evaluating the request";
    Answer(Sink, kUnknown, sizeof(kUnknown) - 1);
  }
  return opeFailed;
}

int TOPCUAServer::RequestToQuitCall(void* Context) {
  return static_cast<TOPCUAServer*>(Context)->FPythonThreadRequestToQuit.load() ? 1 : 0;
}

void TOPCUAServer::LogLineCall(void* Context, const char* Text, size_t Size) {
  static_cast<TOPCUAServer*>(Context)->LogError(QString::fromUtf8(Text, static_cast<qsizetype>(Size)));
}

void TOPCUAServer::LogError(const QString& Text) const {
  if (TCNCLogManager* log = FHost ? FHost->APICNCLogManager() : nullptr)
    log->AddError(QLatin1String(kLogPrefix) + EscapeLogText(Text));
}

void TOPCUAServer::LogInfo(const QString& Text) const {
  if (TCNCLogManager* log = FHost ? FHost->APICNCLogManager() : nullptr)
    log->Add(QLatin1String(kLogPrefix) + EscapeLogText(Text));
}
