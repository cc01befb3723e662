// One connection of the API server: its thread runs Run, which takes over the accepted descriptor (as a blocking
// socket, or as Qt's TLS socket whose handshake it completes when the policy asks for TLS), then serves request lines
// until the peer leaves, a network error occurs, a line exceeds the limit, or the server asks it to stop.
#pragma once

#include "vxAPIRequestsManager.h"
#include "vxServiceServersTypes.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QSslSocket;
class TAPIConnectionChannel;
class IAPIEngineHost;

// What every connection reads of its server. Fixed while the server listens, except the atomic switches.
struct TAPIServerShared {
  IAPIEngineHost* Host = nullptr;
  std::shared_ptr<const TAPIRequestTables> Tables;
  TConnectionSecurityPolicy Policy = cnsp_None;
  std::optional<QSslConfiguration> TLSConfiguration;  // with a TLS policy only (made at start)
  int64_t MaxLineLength = 0;
  int64_t MaxBufferedBytes = 0;  // over all connections together
  int HandshakeTimeoutMs = 0;
  // Bytes received and not yet served by every connection.
  std::atomic<int64_t> BufferedBytes{0};
  std::atomic<bool> StopNewConnections{false};
  std::atomic<bool> CmdCommandsBlockEnabled{false};
  std::atomic<bool> SetCommandsBlockEnabled{false};
  std::atomic<bool> LogActivity{false};
  // Signalled when a connection acknowledges a stop or ends.
  std::mutex Lock;
  std::condition_variable Changed;
};

class TAPITCPServerContext {
 public:
  TAPITCPServerContext(TAPIServerShared& Shared, qintptr Descriptor);
  ~TAPITCPServerContext();
  TAPITCPServerContext(const TAPITCPServerContext&) = delete;
  TAPITCPServerContext& operator=(const TAPITCPServerContext&) = delete;

  // The connection's whole life, on its own thread.
  void Run();
  // From any thread: serve no further request (the one being served finishes first).
  void RequestStop() { FActivitiesStop = true; }
  // The connection acknowledged the stop, or has ended.
  bool Stopped() const { return FActivitiesStopped || FFinished; }

 private:
  void RunPlain();
  void RunTLS();
  bool Handshake(QSslSocket& Socket);
  void Serve(TAPIConnectionChannel& Channel);
  // Answers one request line; false when the connection must end.
  bool ServeLine(TAPIConnectionChannel& Channel, const QByteArray& Line);
  void Signal(std::atomic<bool>& Flag);
  // Counts this connection's unserved bytes into the shared total; false (with a log line) when the total is over
  // the bound.
  bool AccountBuffered();

  TAPIServerShared& FShared;
  qintptr FDescriptor;
  std::atomic<bool> FActivitiesStop{false};
  std::atomic<bool> FActivitiesStopped{false};
  std::atomic<bool> FFinished{false};
  std::unique_ptr<TAPIRequestsManager> FAPIRequestsManager;
  QString FBindingPeerIP;
  uint16_t FBindingPeerPort = 0;
  QByteArray FRequest;       // the bytes received; served lines are dropped before the next read
  qsizetype FLineStart = 0;  // where the line being assembled starts in FRequest
  qsizetype FScanned = 0;    // bytes of FRequest already searched for a line end
  int64_t FCounted = 0;      // what this connection has counted into FShared.BufferedBytes
};
