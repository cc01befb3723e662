#include "vxFTPServer.h"

#include "vxAPITLSSetup.h"
#include "vxCNCLogManager.h"
#include "vxFTPSession.h"
#include "vxServicesLog.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// How long the listener waits for a connection before it looks at its stop request again.
constexpr int FTPListenerPollMs = 20;

// Keeps the accepted descriptors for the listener thread, which gives each its own session thread.
class TFTPListener final : public QTcpServer {
 public:
  std::vector<qintptr> TakeAccepted() { return std::exchange(FAccepted, {}); }

 protected:
  void incomingConnection(qintptr descriptor) override { FAccepted.push_back(descriptor); }

 private:
  std::vector<qintptr> FAccepted;
};

struct TFTPSessionThread {
  std::unique_ptr<TFTPSession> Session;
  std::unique_ptr<QThread> Thread;
};

struct TFTPListenResult {
  bool Ok = false;
  uint16_t Port = 0;
  QString Error;
};

}  // namespace

struct TFTPServer::TImpl {
  TCNCLogManager* Log = nullptr;
  // Settings.
  QString CertificatesPath;
  uint16_t ListenPort = 0;
  QString OpenSSLDLLPath;
  QString Password;
  QString RootPath;
  TConnectionSecurityPolicy SecurityPolicy = cnsp_None;
  QString Username;
  QHostAddress ListenAddress{QHostAddress::Any};
  // State.
  std::unique_ptr<TFTPServerShared> Shared;  // new for every start: sessions of a former start never see it change
  bool Active = false;
  uint16_t ServerPort = 0;
  QString LastError;
  std::unique_ptr<QThread> ListenerThread;
  std::atomic<bool> ListenerStop{false};
  std::mutex SessionsLock;  // guards Sessions (listener thread and Stop)
  std::vector<TFTPSessionThread> Sessions;

  bool DoStart(QString& error);
  void ListenerMain(const std::shared_ptr<std::promise<TFTPListenResult>>& ready);
  void Spawn(qintptr descriptor);
  void ReapFinished();
  void Report(const QString& error);
};

bool TFTPServer::TImpl::DoStart(QString& error) {
  auto shared = std::make_unique<TFTPServerShared>();
  // An empty root would otherwise stand for the root of the whole file system.
  if (RootPath.trimmed().isEmpty()) {
    error = QStringLiteral("no root folder is set");
    return false;
  }
  const QFileInfo root(RootPath);
  if (!root.isDir()) {
    error = QStringLiteral("the root folder \"%1\" does not exist").arg(RootPath);
    return false;
  }
  if (!root.isReadable() || !root.isExecutable()) {
    error = QStringLiteral("the root folder \"%1\" cannot be read").arg(RootPath);
    return false;
  }
  shared->Root = root.canonicalFilePath();
  shared->Username = Username;
  shared->Password = Password;
  shared->Policy = SecurityPolicy;
  shared->PassivePortFirst = PassivePortFirst;
  shared->PassivePortLast = PassivePortLast;
  if (SecurityPolicy != cnsp_None) {
    shared->TLSContext = MakeServerTLSContext(SecurityPolicy, CertificatesPath, error);
    if (!shared->TLSContext) return false;
  }
  Shared = std::move(shared);

  ListenerStop = false;
  auto ready = std::make_shared<std::promise<TFTPListenResult>>();
  std::future<TFTPListenResult> result = ready->get_future();
  ListenerThread.reset(QThread::create([this, ready] { ListenerMain(ready); }));
  ListenerThread->start();
  const TFTPListenResult listen = result.get();
  if (!listen.Ok) {
    ListenerThread->wait();
    ListenerThread.reset();
    error = listen.Error;
    return false;
  }
  ServerPort = listen.Port;
  if (Password.isEmpty()) {
    const QString warning = QStringLiteral("FTP server: the password of user \"%1\" is empty").arg(Username);
    qCWarning(lcFTPServer).noquote() << warning;
    if (Log) Log->Add(warning, etWarning);
  }
  return true;
}

void TFTPServer::TImpl::ListenerMain(const std::shared_ptr<std::promise<TFTPListenResult>>& ready) {
  TFTPListener listener;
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
    listener.waitForNewConnection(FTPListenerPollMs);
    for (qintptr descriptor : listener.TakeAccepted()) Spawn(descriptor);
    ReapFinished();
  }
  listener.close();
}

void TFTPServer::TImpl::Spawn(qintptr descriptor) {
  auto session = std::make_unique<TFTPSession>(*Shared, static_cast<int>(descriptor));
  TFTPSession* s = session.get();
  std::unique_ptr<QThread> thread(QThread::create([s] { s->Run(); }));
  thread->start();
  std::lock_guard<std::mutex> lock(SessionsLock);
  Sessions.push_back({std::move(session), std::move(thread)});
}

void TFTPServer::TImpl::ReapFinished() {
  std::vector<TFTPSessionThread> finished;
  {
    std::lock_guard<std::mutex> lock(SessionsLock);
    for (auto it = Sessions.begin(); it != Sessions.end();) {
      if (it->Thread->isFinished()) {
        finished.push_back(std::move(*it));
        it = Sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TFTPSessionThread& s : finished) s.Thread->wait();
}

void TFTPServer::TImpl::Report(const QString& error) {
  LastError = error;
  qCWarning(lcFTPServer).noquote() << "FTP server not started:" << error;
  if (Log) Log->AddError(QStringLiteral("FTP server not started: %1").arg(error));
}

// ---------------------------------------------------------------------------------------------------------------------

TFTPServer::TFTPServer(TCNCLogManager* Log) : FImpl(std::make_unique<TImpl>()) { FImpl->Log = Log; }

TFTPServer::~TFTPServer() { Stop(); }

bool TFTPServer::Start() {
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

bool TFTPServer::Stop() {
  TImpl& d = *FImpl;
  if (!d.Active) return false;
  d.ListenerStop = true;
  d.ListenerThread->wait();
  d.ListenerThread.reset();
  // No new session can start now; the running ones see the request within one poll slice.
  d.Shared->Stopping = true;
  std::vector<TFTPSessionThread> sessions;
  {
    std::lock_guard<std::mutex> lock(d.SessionsLock);
    sessions.swap(d.Sessions);
  }
  for (TFTPSessionThread& s : sessions) s.Thread->wait();
  d.Shared.reset();
  d.Active = false;
  d.ServerPort = 0;
  return d.Active;
}

bool TFTPServer::Active() const { return FImpl->Active; }
uint16_t TFTPServer::ServerPort() const { return FImpl->ServerPort; }
QString TFTPServer::LastError() const { return FImpl->LastError; }

// Each setter stores its value only while the server is not active: sessions read the settings without a lock.
QString TFTPServer::CertificatesPath() const { return FImpl->CertificatesPath; }
void TFTPServer::SetCertificatesPath(const QString& Value) {
  if (!FImpl->Active) FImpl->CertificatesPath = Value;
}
uint16_t TFTPServer::ListenPort() const { return FImpl->ListenPort; }
void TFTPServer::SetListenPort(uint16_t Value) {
  if (!FImpl->Active) FImpl->ListenPort = Value;
}
QString TFTPServer::OpenSSLDLLPath() const { return FImpl->OpenSSLDLLPath; }
void TFTPServer::SetOpenSSLDLLPath(const QString& Value) {
  if (!FImpl->Active) FImpl->OpenSSLDLLPath = Value;
}
QString TFTPServer::Password() const { return FImpl->Password; }
void TFTPServer::SetPassword(const QString& Value) {
  if (!FImpl->Active) FImpl->Password = Value;
}
QString TFTPServer::RootPath() const { return FImpl->RootPath; }
void TFTPServer::SetRootPath(const QString& Value) {
  if (!FImpl->Active) FImpl->RootPath = Value;
}
TConnectionSecurityPolicy TFTPServer::SecurityPolicy() const { return FImpl->SecurityPolicy; }
void TFTPServer::SetSecurityPolicy(TConnectionSecurityPolicy Value) {
  if (!FImpl->Active) FImpl->SecurityPolicy = Value;
}
QString TFTPServer::Username() const { return FImpl->Username; }
void TFTPServer::SetUsername(const QString& Value) {
  if (!FImpl->Active) FImpl->Username = Value;
}
QHostAddress TFTPServer::ListenAddress() const { return FImpl->ListenAddress; }
void TFTPServer::SetListenAddress(const QHostAddress& Value) {
  if (!FImpl->Active) FImpl->ListenAddress = Value;
}
