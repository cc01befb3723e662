/*
 * Connects the server's settings to the listener, whose connections each run a
 * TAPITCPServerContext. Most settings wait in TImpl until DoStart copies them into Shared, the one
 * record handed to every connection, and only then is the port opened. The group switches and the
 * log switch bypass that copy and are written straight into Shared. Stop raises a flag in Shared,
 * asks the connections to stop, serves their main-thread calls until all have stopped, closes the
 * listener and at last waits for the threads.
 */
#include "vxAPITCPEngineServer.h"

#include "vxAPIEngineHost.h"
#include "vxAPITCPServerContext.h"
#include "vxAPITLSSetup.h"
#include "vxCNCLogManager.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"
#include "vxTCPListenerThread.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace {

// How long Stop sleeps between two rounds of serving main-thread calls while connections finish their request.
constexpr auto StopWaitSlice = std::chrono::milliseconds(1);

}  // namespace

struct TAPITCPEngineServer::TImpl {
  IAPIEngineHost* Host = nullptr;
  // Settings besides the base's.
  int64_t MaxLineLength = DefaultMaxLineLength;
  int64_t MaxBufferedBytes = DefaultMaxBufferedBytes;
  int HandshakeTimeoutMs = DefaultHandshakeTimeoutMs;
  std::shared_ptr<const TAPIRequestTables> Tables;
  TConnectionSecurityPolicy SecurityPolicy = cnsp_None;
  // State.
  TAPIServerShared Shared;
  bool PortInUse = false;  // the last start failed on a port that another socket holds
  // Declared after Shared, so it is destroyed before it: the contexts made here are handed a
  // reference to Shared. The captured this also ties the listener to the address of this TImpl,
  // which therefore must not be copied or moved.
  TTCPListenerThread<TAPITCPServerContext> Listener{
      [this](qintptr descriptor) { return std::make_unique<TAPITCPServerContext>(Shared, descriptor); }};

  bool DoStart(const TServiceServerBase& Server, QString& error);
  bool AllStopped();
  void Report(const QString& error);
};

bool TAPITCPEngineServer::TImpl::DoStart(const TServiceServerBase& Server, QString& error) {
  // Cleared first, so that a start that fails on its certificates after an earlier port conflict
  // is not taken for another conflict.
  PortInUse = false;
  Shared.Host = Host;
  Shared.Tables = Tables;
  Shared.Policy = SecurityPolicy;
  Shared.MaxLineLength = MaxLineLength;
  Shared.MaxBufferedBytes = MaxBufferedBytes;
  Shared.HandshakeTimeoutMs = HandshakeTimeoutMs;
  // Undoes the flag that the last Stop raised; without this a restarted server would keep it.
  Shared.StopNewConnections = false;
  // Drops the configuration of an earlier start, which would otherwise remain after a change to
  // cnsp_None.
  Shared.TLSConfiguration.reset();
  if (SecurityPolicy != cnsp_None) {
    QSslConfiguration configuration;
    if (!BuildAPIServerTLSConfiguration(SecurityPolicy, Server.CertificatesPath(), configuration, error)) return false;
    Shared.TLSConfiguration = configuration;
  }

  // Last step, because a client may connect as soon as the port is open and its context then works
  // from Shared.
  return Listener.Listen(Server.ListenAddress(), Server.ListenPort(), error, &PortInUse);
}

// With no connections the answer is true, so Stop skips its waiting loop.
bool TAPITCPEngineServer::TImpl::AllStopped() {
  bool stopped = true;
  Listener.ForEachConnection([&stopped](const TAPITCPServerContext& c) { stopped = stopped && c.Stopped(); });
  return stopped;
}

void TAPITCPEngineServer::TImpl::Report(const QString& error) {
  qCWarning(lcAPIServer) << "API server not started:" << error;
  // The service log gets the error in any case; the CNC log needs both a host and a log manager.
  if (TCNCLogManager* log = Host ? Host->APICNCLogManager() : nullptr)
    log->AddError(QStringLiteral("API server not started: %1").arg(error));
}

// ---------------------------------------------------------------------------------------------------------------------

TAPITCPEngineServer::TAPITCPEngineServer(IAPIEngineHost* Host)
    : TServiceServerBase(DefaultListenPort), FImpl(std::make_unique<TImpl>()) {
  FImpl->Host = Host;
}

// Stops here, while FImpl still exists, since the connection threads work on its Shared.
TAPITCPEngineServer::~TAPITCPEngineServer() { Stop(); }

bool TAPITCPEngineServer::Start() {
  TImpl& d = *FImpl;
  return StartOnce([this, &d](QString& error) { return d.DoStart(*this, error); },
                   [&d](const QString& error) { d.Report(error); }, [&d]() { return d.PortInUse; });
}

bool TAPITCPEngineServer::Stop() {
  TImpl& d = *FImpl;
  if (!FActive) return true;
  d.Shared.StopNewConnections = true;
  d.Listener.ForEachConnection([](TAPITCPServerContext& c) { c.RequestStop(); });
  // A connection may be waiting for its handler to run on the main thread, which is this one: serve those calls
  // while the connections finish the request they are serving.
  while (!d.AllStopped()) {
    ProcessMainThreadCalls();
    std::unique_lock<std::mutex> lock(d.Shared.Lock);
    // Waits without a condition: a notification or the end of the slice both lead back to
    // AllStopped. The lock ends with each round, so it is not held while main-thread calls run.
    d.Shared.Changed.wait_for(lock, StopWaitSlice);
  }
  d.Listener.StopListening();
  // Every connection has stopped serving; they close their sockets and end.
  for (auto& c : d.Listener.TakeConnections()) {
    // Asked again because this list is taken later than the first round of requests, and the
    // listener was still open in between.
    c.Worker->RequestStop();
    while (!c.Thread->wait(static_cast<unsigned long>(StopWaitSlice.count()))) ProcessMainThreadCalls();
  }
  // Falls only after the last thread has ended, so a handler served during the waits above still
  // cannot replace the request tables.
  FActive = false;
  return true;
}

uint16_t TAPITCPEngineServer::ServerPort() const { return FImpl->Listener.Port(); }

int64_t TAPITCPEngineServer::MaxBufferedBytes() const { return FImpl->MaxBufferedBytes; }
void TAPITCPEngineServer::SetMaxBufferedBytes(int64_t Value) {
  // Zero and negative values are ignored without a message, and the former limit stays.
  if (Value > 0) SetWhileIdle(FImpl->MaxBufferedBytes, Value);
}
int TAPITCPEngineServer::HandshakeTimeoutMs() const { return FImpl->HandshakeTimeoutMs; }
void TAPITCPEngineServer::SetHandshakeTimeoutMs(int Value) {
  if (Value > 0) SetWhileIdle(FImpl->HandshakeTimeoutMs, Value);
}
int64_t TAPITCPEngineServer::MaxLineLength() const { return FImpl->MaxLineLength; }
void TAPITCPEngineServer::SetMaxLineLength(int64_t Value) {
  if (Value > 0) SetWhileIdle(FImpl->MaxLineLength, Value);
}
void TAPITCPEngineServer::SetRequestTables(std::shared_ptr<const TAPIRequestTables> Value) {
  if (!FActive) FImpl->Tables = std::move(Value);
}

TConnectionSecurityPolicy TAPITCPEngineServer::SecurityPolicy() const { return FImpl->SecurityPolicy; }
// Changes only the copy in TImpl; a running server goes on with the policy that DoStart put into
// Shared.
void TAPITCPEngineServer::SetSecurityPolicy(TConnectionSecurityPolicy Value) { FImpl->SecurityPolicy = Value; }
bool TAPITCPEngineServer::CmdCommandsBlockEnabled() const { return FImpl->Shared.CmdCommandsBlockEnabled; }
void TAPITCPEngineServer::SetCmdCommandsBlockEnabled(bool Value) { FImpl->Shared.CmdCommandsBlockEnabled = Value; }
bool TAPITCPEngineServer::SetCommandsBlockEnabled() const { return FImpl->Shared.SetCommandsBlockEnabled; }
void TAPITCPEngineServer::SetSetCommandsBlockEnabled(bool Value) { FImpl->Shared.SetCommandsBlockEnabled = Value; }
bool TAPITCPEngineServer::LogActivity() const { return FImpl->Shared.LogActivity; }
void TAPITCPEngineServer::SetLogActivity(bool Value) { FImpl->Shared.LogActivity = Value; }
