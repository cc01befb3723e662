#include "vxAPITCPEngineServer.h"

#include "vxAPIEngineHost.h"
#include "vxAPITCPServerContext.h"
#include "vxAPITLSSetup.h"
#include "vxCNCLogManager.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"

#include <QTcpServer>
#include <QThread>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

namespace {

// How long the listener waits for a connection before it looks at its stop request again.
constexpr int ListenerPollMs = 20;
// How long Stop sleeps between two rounds of serving main-thread calls while connections finish their request.
constexpr auto StopWaitSlice = std::chrono::milliseconds(1);

// Hands every accepted descriptor to the loop of the listener thread, which gives it its own connection thread.
class TAPIListener final : public QTcpServer {
 public:
  std::vector<qintptr> TakeAccepted() { return std::exchange(FAccepted, {}); }

 protected:
  void incomingConnection(qintptr descriptor) override { FAccepted.push_back(descriptor); }

 private:
  std::vector<qintptr> FAccepted;
};

struct TConnection {
  std::unique_ptr<TAPITCPServerContext> Context;
  std::unique_ptr<QThread> Thread;
};

struct TListenResult {
  bool Ok = false;
  uint16_t Port = 0;
  QString Error;
};

}  // namespace

struct TAPITCPEngineServer::TImpl {
  IAPIEngineHost* Host = nullptr;
  // Settings.
  QString CertificatesPath;
  uint16_t ListenPort = DefaultListenPort;
  QString OpenSSLDLLPath;
  QHostAddress ListenAddress{QHostAddress::Any};
  int64_t MaxLineLength = DefaultMaxLineLength;
  std::shared_ptr<const TAPIRequestTables> Tables;
  TConnectionSecurityPolicy SecurityPolicy = cnsp_None;
  // State.
  TAPIServerShared Shared;
  bool Active = false;
  uint16_t ServerPort = 0;
  QString LastError;
  std::unique_ptr<QThread> ListenerThread;
  std::atomic<bool> ListenerStop{false};
  std::mutex ConnectionsLock;  // guards Connections (listener thread and Stop)
  std::vector<TConnection> Connections;

  bool DoStart(QString& error);
  void ListenerMain(const std::shared_ptr<std::promise<TListenResult>>& ready);
  void Spawn(qintptr descriptor);
  void ReapFinished();
  bool AllStopped();
  void Report(const QString& error);
};

bool TAPITCPEngineServer::TImpl::DoStart(QString& error) {
  Shared.Host = Host;
  Shared.Tables = Tables;
  Shared.Policy = SecurityPolicy;
  Shared.MaxLineLength = MaxLineLength;
  Shared.StopNewConnections = false;
  Shared.TLSConfiguration.reset();
  if (SecurityPolicy != cnsp_None) {
    QSslConfiguration configuration;
    if (!BuildAPIServerTLSConfiguration(SecurityPolicy, CertificatesPath, configuration, error)) return false;
    Shared.TLSConfiguration = configuration;
  }

  ListenerStop = false;
  auto ready = std::make_shared<std::promise<TListenResult>>();
  std::future<TListenResult> result = ready->get_future();
  ListenerThread.reset(QThread::create([this, ready] { ListenerMain(ready); }));
  ListenerThread->start();
  const TListenResult listen = result.get();
  if (!listen.Ok) {
    ListenerThread->wait();
    ListenerThread.reset();
    error = listen.Error;
    return false;
  }
  ServerPort = listen.Port;
  return true;
}

void TAPITCPEngineServer::TImpl::ListenerMain(const std::shared_ptr<std::promise<TListenResult>>& ready) {
  TAPIListener listener;
  if (!listener.listen(ListenAddress, ListenPort)) {
    ready->set_value({false, 0,
                      QStringLiteral("cannot listen on %1 port %2: %3")
                          .arg(ListenAddress.toString())
                          .arg(ListenPort)
                          .arg(listener.errorString())});
    return;
  }
  ready->set_value({true, listener.serverPort(), {}});
  while (!ListenerStop) {
    listener.waitForNewConnection(ListenerPollMs);
    for (qintptr descriptor : listener.TakeAccepted()) Spawn(descriptor);
    ReapFinished();
  }
  listener.close();
}

void TAPITCPEngineServer::TImpl::Spawn(qintptr descriptor) {
  auto context = std::make_unique<TAPITCPServerContext>(Shared, descriptor);
  TAPITCPServerContext* c = context.get();
  std::unique_ptr<QThread> thread(QThread::create([c] { c->Run(); }));
  thread->start();
  std::lock_guard<std::mutex> lock(ConnectionsLock);
  Connections.push_back({std::move(context), std::move(thread)});
}

void TAPITCPEngineServer::TImpl::ReapFinished() {
  std::vector<TConnection> finished;
  {
    std::lock_guard<std::mutex> lock(ConnectionsLock);
    for (auto it = Connections.begin(); it != Connections.end();) {
      if (it->Thread->isFinished()) {
        finished.push_back(std::move(*it));
        it = Connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TConnection& c : finished) c.Thread->wait();
}

bool TAPITCPEngineServer::TImpl::AllStopped() {
  std::lock_guard<std::mutex> lock(ConnectionsLock);
  for (const TConnection& c : Connections)
    if (!c.Context->Stopped()) return false;
  return true;
}

void TAPITCPEngineServer::TImpl::Report(const QString& error) {
  LastError = error;
  qCWarning(lcAPIServer) << "API server not started:" << error;
  if (TCNCLogManager* log = Host ? Host->APICNCLogManager() : nullptr)
    log->AddError(QStringLiteral("API server not started: %1").arg(error));
}

// ---------------------------------------------------------------------------------------------------------------------

TAPITCPEngineServer::TAPITCPEngineServer(IAPIEngineHost* Host) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Host = Host;
}

TAPITCPEngineServer::~TAPITCPEngineServer() { Stop(); }

bool TAPITCPEngineServer::Start() {
  if (FImpl->Active) return true;
  QString error;
  bool ok = false;
  try {
    ok = FImpl->DoStart(error);
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  if (!ok) {
    FImpl->Report(error);
    return false;
  }
  FImpl->LastError.clear();
  FImpl->Active = true;
  return true;
}

bool TAPITCPEngineServer::Stop() {
  TImpl& d = *FImpl;
  if (!d.Active) return true;
  d.Shared.StopNewConnections = true;
  {
    std::lock_guard<std::mutex> lock(d.ConnectionsLock);
    for (TConnection& c : d.Connections) c.Context->RequestStop();
  }
  // A connection may be waiting for its handler to run on the main thread, which is this one: serve those calls
  // while the connections finish the request they are serving.
  while (!d.AllStopped()) {
    ProcessMainThreadCalls();
    std::unique_lock<std::mutex> lock(d.Shared.Lock);
    d.Shared.Changed.wait_for(lock, StopWaitSlice);
  }
  d.ListenerStop = true;
  d.ListenerThread->wait();
  d.ListenerThread.reset();
  // Every connection has stopped serving; they close their sockets and end.
  std::vector<TConnection> connections;
  {
    std::lock_guard<std::mutex> lock(d.ConnectionsLock);
    connections.swap(d.Connections);
  }
  for (TConnection& c : connections) {
    c.Context->RequestStop();
    while (!c.Thread->wait(static_cast<unsigned long>(StopWaitSlice.count()))) ProcessMainThreadCalls();
  }
  d.Active = false;
  d.ServerPort = 0;
  return true;
}

bool TAPITCPEngineServer::Active() const { return FImpl->Active; }
uint16_t TAPITCPEngineServer::ServerPort() const { return FImpl->ServerPort; }
QString TAPITCPEngineServer::LastError() const { return FImpl->LastError; }

QString TAPITCPEngineServer::CertificatesPath() const { return FImpl->CertificatesPath; }
void TAPITCPEngineServer::SetCertificatesPath(const QString& Value) {
  if (!FImpl->Active) FImpl->CertificatesPath = Value;
}
uint16_t TAPITCPEngineServer::ListenPort() const { return FImpl->ListenPort; }
void TAPITCPEngineServer::SetListenPort(uint16_t Value) {
  if (!FImpl->Active) FImpl->ListenPort = Value;
}
QString TAPITCPEngineServer::OpenSSLDLLPath() const { return FImpl->OpenSSLDLLPath; }
void TAPITCPEngineServer::SetOpenSSLDLLPath(const QString& Value) {
  if (!FImpl->Active) FImpl->OpenSSLDLLPath = Value;
}
QHostAddress TAPITCPEngineServer::ListenAddress() const { return FImpl->ListenAddress; }
void TAPITCPEngineServer::SetListenAddress(const QHostAddress& Value) {
  if (!FImpl->Active) FImpl->ListenAddress = Value;
}
int64_t TAPITCPEngineServer::MaxLineLength() const { return FImpl->MaxLineLength; }
void TAPITCPEngineServer::SetMaxLineLength(int64_t Value) {
  if (!FImpl->Active && Value > 0) FImpl->MaxLineLength = Value;
}
void TAPITCPEngineServer::SetRequestTables(std::shared_ptr<const TAPIRequestTables> Value) {
  if (!FImpl->Active) FImpl->Tables = std::move(Value);
}

TConnectionSecurityPolicy TAPITCPEngineServer::SecurityPolicy() const { return FImpl->SecurityPolicy; }
void TAPITCPEngineServer::SetSecurityPolicy(TConnectionSecurityPolicy Value) { FImpl->SecurityPolicy = Value; }
bool TAPITCPEngineServer::CmdCommandsBlockEnabled() const { return FImpl->Shared.CmdCommandsBlockEnabled; }
void TAPITCPEngineServer::SetCmdCommandsBlockEnabled(bool Value) { FImpl->Shared.CmdCommandsBlockEnabled = Value; }
bool TAPITCPEngineServer::SetCommandsBlockEnabled() const { return FImpl->Shared.SetCommandsBlockEnabled; }
void TAPITCPEngineServer::SetSetCommandsBlockEnabled(bool Value) { FImpl->Shared.SetCommandsBlockEnabled = Value; }
bool TAPITCPEngineServer::LogActivity() const { return FImpl->Shared.LogActivity; }
void TAPITCPEngineServer::SetLogActivity(bool Value) { FImpl->Shared.LogActivity = Value; }
