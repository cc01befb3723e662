#include "vxFTPServer.h"

#include "vxAPITLSSetup.h"
#include "vxCNCLogManager.h"
#include "vxFTPSession.h"
#include "vxServicesLog.h"
#include "vxTCPListenerThread.h"

#include <QFileInfo>

#include <utility>

struct TFTPServer::TImpl {
  TCNCLogManager* Log = nullptr;
  // Settings besides the base's.
  QString Password;
  QString RootPath;
  TConnectionSecurityPolicy SecurityPolicy = cnsp_None;
  QString Username;
  // State.
  std::unique_ptr<TFTPServerShared> Shared;  // new for every start: sessions of a former start never see it change
  bool PortInUse = false;                    // the last start failed on a port that another socket holds
  TTCPListenerThread<TFTPSession> Listener{
      [this](qintptr descriptor) { return std::make_unique<TFTPSession>(*Shared, static_cast<int>(descriptor)); }};

  bool DoStart(const TServiceServerBase& Server, QString& error);
  void Report(const QString& error);
};

bool TFTPServer::TImpl::DoStart(const TServiceServerBase& Server, QString& error) {
  PortInUse = false;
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
    shared->TLSContext = MakeServerTLSContext(SecurityPolicy, Server.CertificatesPath(), error);
    if (!shared->TLSContext) return false;
  }
  Shared = std::move(shared);

  if (!Listener.Listen(Server.ListenAddress(), Server.ListenPort(), error, &PortInUse)) return false;
  if (Password.isEmpty()) {
    const QString warning = QStringLiteral("FTP server: the password of user \"%1\" is empty").arg(Username);
    qCWarning(lcFTPServer).noquote() << warning;
    if (Log) Log->Add(warning, etWarning);
  }
  return true;
}

void TFTPServer::TImpl::Report(const QString& error) {
  qCWarning(lcFTPServer).noquote() << "FTP server not started:" << error;
  if (Log) Log->AddError(QStringLiteral("FTP server not started: %1").arg(error));
}

// ---------------------------------------------------------------------------------------------------------------------

TFTPServer::TFTPServer(TCNCLogManager* Log) : TServiceServerBase(0), FImpl(std::make_unique<TImpl>()) {
  FImpl->Log = Log;
}

TFTPServer::~TFTPServer() { Stop(); }

bool TFTPServer::Start() {
  TImpl& d = *FImpl;
  return StartOnce([this, &d](QString& error) { return d.DoStart(*this, error); },
                   [&d](const QString& error) { d.Report(error); }, [&d]() { return d.PortInUse; });
}

bool TFTPServer::Stop() {
  TImpl& d = *FImpl;
  if (!FActive) return false;
  d.Listener.StopListening();
  // No new session can start now; the running ones see the request within one poll slice.
  d.Shared->Stopping = true;
  for (auto& s : d.Listener.TakeConnections()) s.Thread->wait();
  d.Shared.reset();
  FActive = false;
  return FActive;
}

uint16_t TFTPServer::ServerPort() const { return FImpl->Listener.Port(); }

// Each setter stores its value only while the server is not active: sessions read the settings without a lock.
QString TFTPServer::Password() const { return FImpl->Password; }
void TFTPServer::SetPassword(const QString& Value) { SetWhileIdle(FImpl->Password, Value); }
QString TFTPServer::RootPath() const { return FImpl->RootPath; }
void TFTPServer::SetRootPath(const QString& Value) { SetWhileIdle(FImpl->RootPath, Value); }
TConnectionSecurityPolicy TFTPServer::SecurityPolicy() const { return FImpl->SecurityPolicy; }
void TFTPServer::SetSecurityPolicy(TConnectionSecurityPolicy Value) { SetWhileIdle(FImpl->SecurityPolicy, Value); }
QString TFTPServer::Username() const { return FImpl->Username; }
void TFTPServer::SetUsername(const QString& Value) { SetWhileIdle(FImpl->Username, Value); }
