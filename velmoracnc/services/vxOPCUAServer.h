// The OPC UA host: runs the OPC UA server script (user data folder, python/opcua_server/opcua_server.py) in an embedded
// Python 3.11 interpreter on a worker thread, hands it the server settings as sys.argv, and answers the remote-API
// requests that the script sends through the in-process module cnc_direct_access with its own request engine, whose
// "cmd" and "set" groups are always on. It does not speak OPC UA itself.
//
// The interpreter lives in the loadable module libvx_opcua_python.so, loaded by the first Start; it is initialised on
// the first run of the worker thread and never finalised, so a later Start runs the script again in it. A module that
// cannot be loaded makes Start false with the reason in the CNC log; the program goes on without the host.
//
// Start, Stop and the setters run on the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class IAPIEngineHost;
class QLibrary;
class TAPIRequestsManager;
class TThreadWrapper;

class TOPCUAServer {
 public:
  // The script's folder below the user data folder, and its file name.
  static constexpr const char* ScriptSubfolder = "python/opcua_server";
  static constexpr const char* ScriptFileName = "opcua_server.py";
  // The interpreter module's file name, looked for in the program's folder unless PythonModulePath says otherwise.
  static constexpr const char* PythonModuleFileName = "libvx_opcua_python.so";

  // Host answers the engine's needs (CNC log, machine) and hears when the script ends; it outlives the host.
  explicit TOPCUAServer(IAPIEngineHost* Host);
  // Stops the script (waiting for it); the interpreter stays.
  ~TOPCUAServer();
  TOPCUAServer(const TOPCUAServer&) = delete;
  TOPCUAServer& operator=(const TOPCUAServer&) = delete;

  // Settings handed to the script at the next Start.
  const QString& OPCUAServerApplicationName() const { return FOPCUAServerApplicationName; }
  void SetOPCUAServerApplicationName(const QString& Value) { FOPCUAServerApplicationName = Value; }
  const QString& OPCUAServerApplicationURI() const { return FOPCUAServerApplicationURI; }
  void SetOPCUAServerApplicationURI(const QString& Value) { FOPCUAServerApplicationURI = Value; }
  const QString& OPCUAServerProductURI() const { return FOPCUAServerProductURI; }
  void SetOPCUAServerProductURI(const QString& Value) { FOPCUAServerProductURI = Value; }
  const QString& OPCUAServerDiscoveryURL() const { return FOPCUAServerDiscoveryURL; }
  void SetOPCUAServerDiscoveryURL(const QString& Value) { FOPCUAServerDiscoveryURL = Value; }
  const QString& OPCUAServerCertificatesFolder() const { return FOPCUAServerCertificatesFolder; }
  void SetOPCUAServerCertificatesFolder(const QString& Value) { FOPCUAServerCertificatesFolder = Value; }
  uint32_t OPCUAServerSecurityPoliciesMask() const { return FOPCUAServerSecurityPoliciesMask; }
  void SetOPCUAServerSecurityPoliciesMask(uint32_t Value) { FOPCUAServerSecurityPoliciesMask = Value; }

  // The script's requests and their answers go to the CNC log ("/log_api_server_activity"), named as the in-process
  // host's.
  bool LogActivity() const;
  void SetLogActivity(bool Value);

  // The user data folder (with or without a trailing "/"); the script lies below it.
  void SetUserDataPath(const QString& Value) { FUserDataPath = Value; }
  QString ScriptFolder() const;
  QString ScriptFile() const;
  // Where the interpreter module is loaded from (default: the program's folder); read by the first Start only.
  void SetPythonModulePath(const QString& Value) { FPythonModulePath = Value; }

  // Stops a previous run, loads the interpreter module and starts the thread that runs the script. False with the
  // reason in the CNC log when the module cannot be loaded or the thread cannot start.
  bool Start();
  // False when never started. Otherwise asks the script to quit, waits for it without a time limit (serving the
  // main thread's pending synchronised calls, which the script's requests may wait for), frees the thread and answers
  // true.
  bool Stop();
  // Started, and the script still runs: a script that ended or failed leaves the host inactive.
  bool Active() const;
  // Why the last Start failed (empty after a start that succeeded).
  QString LastError() const { return FLastError; }

 private:
  struct TRun;
  void OPCUAServerThreadExecute();
  bool LoadPythonModule(QString& Reason);
  QStringList ScriptArguments() const;
  void LogError(const QString& Text) const;
  void LogInfo(const QString& Text) const;

  static int EvaluateCall(void* Context, const char* Request, size_t RequestSize,
                          void (*Answer)(void* Sink, const char* Text, size_t Size), void* Sink);
  static int RequestToQuitCall(void* Context);
  static void LogLineCall(void* Context, const char* Text, size_t Size);

  IAPIEngineHost* const FHost;
  bool FActive = false;
  QString FLastError;
  std::unique_ptr<TAPIRequestsManager> FAPIRequestsManager;
  // The engine serves one request at a time; the script's threads may call at once.
  std::mutex FEvaluateLock;
  QString FOPCUAServerApplicationName;
  QString FOPCUAServerApplicationURI;
  QString FOPCUAServerCertificatesFolder;
  QString FOPCUAServerDiscoveryURL;
  QString FOPCUAServerProductURI;
  uint32_t FOPCUAServerSecurityPoliciesMask = 0;
  QString FUserDataPath;
  QString FPythonModulePath;
  // The Python environment (a virtual environment folder) the interpreter is initialised in: the one recorded when the
  // program was built.
  QString FPythonEnvironment;
  std::unique_ptr<QLibrary> FPythonModule;
  QFunctionPointer FRunScript = nullptr;  // the module's run function
  // The script folder is on sys.path after this host's first run in the interpreter.
  std::atomic<bool> FScriptFolderOnPath{false};
  std::unique_ptr<TRun> FRun;  // what the thread hands the interpreter, prepared by Start
  std::unique_ptr<TThreadWrapper> FPythonThread;
  std::atomic<bool> FPythonThreadRequestToQuit{false};
  std::atomic<bool> FLogActivity{false};
};
