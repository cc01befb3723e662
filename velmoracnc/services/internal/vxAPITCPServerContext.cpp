#include "vxAPITCPServerContext.h"

#include "vxAPIConnectionChannel.h"
#include "vxAPITypes.h"
#include "vxServicesLog.h"

#include <QScopeGuard>
#include <QSslSocket>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How long one wait on the socket lasts before the connection looks at its stop request again: short enough for a
// prompt stop, long enough that an idle connection costs nothing.
constexpr int PollMs = 20;
// What the socket reads from the network ahead of the connection at most.
constexpr qint64 ReadChunk = qint64{1} << 20;
// What a streamed answer leaves waiting in the socket before the connection waits for it to leave.
constexpr qint64 StreamedAnswerBacklog = qint64{1} << 20;

// An IPv4 client of a dual-stack listener is shown as its IPv4 address, not as "::ffff:a.b.c.d".
QString PeerAddressText(const QHostAddress& address) {
  bool isIPv4 = false;
  const quint32 v4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(v4).toString() : address.toString();
}

}  // namespace

TAPITCPServerContext::TAPITCPServerContext(TAPIServerShared& Shared, qintptr Descriptor)
    : FShared(Shared), FDescriptor(Descriptor) {}

TAPITCPServerContext::~TAPITCPServerContext() {
  if (FDescriptor >= 0) ::close(static_cast<int>(FDescriptor));
}

void TAPITCPServerContext::Signal(std::atomic<bool>& Flag) {
  {
    std::lock_guard<std::mutex> lock(FShared.Lock);
    Flag = true;
  }
  FShared.Changed.notify_all();
}

void TAPITCPServerContext::Run() {
  // A connection that arrives while the server stops is closed at once.
  if (!FShared.StopNewConnections) {
    if (FShared.Policy == cnsp_None)
      RunPlain();
    else
      RunTLS();
  }
  Signal(FFinished);
}

void TAPITCPServerContext::RunPlain() {
  TAPIPlainChannel channel(static_cast<int>(std::exchange(FDescriptor, -1)), FActivitiesStop, PollMs);
  QString error;
  if (!channel.Open(error)) {
    qCWarning(lcAPIServer) << "cannot take over an accepted connection:" << error;
    return;
  }
  FBindingPeerIP = PeerAddressText(channel.PeerAddress());
  FBindingPeerPort = channel.PeerPort();
  FAPIRequestsManager = std::make_unique<TAPIRequestsManager>(FShared.Host, FShared.Tables);
  Serve(channel);
  // The engine ends on its connection's thread, so that a jog its client left running stops before the socket goes.
  FAPIRequestsManager.reset();
}

void TAPITCPServerContext::RunTLS() {
  QSslSocket socket;
  if (!socket.setSocketDescriptor(FDescriptor)) {
    qCWarning(lcAPIServer) << "cannot take over an accepted connection:" << socket.errorString();
    return;
  }
  FDescriptor = -1;  // the socket owns it now
  FBindingPeerIP = PeerAddressText(socket.peerAddress());
  FBindingPeerPort = socket.peerPort();
  FAPIRequestsManager = std::make_unique<TAPIRequestsManager>(FShared.Host, FShared.Tables);
  if (Handshake(socket)) {
    TAPISocketChannel channel(socket, FActivitiesStop, PollMs, ReadChunk);
    Serve(channel);
  }
  // The engine ends on its connection's thread, so that a jog its client left running stops before the socket goes.
  FAPIRequestsManager.reset();
  socket.abort();
}

bool TAPITCPServerContext::Handshake(QSslSocket& ssl) {
  // TLS from the first byte: there is no plain-text phase. A peer that does not speak TLS fails here.
  ssl.setSslConfiguration(*FShared.TLSConfiguration);
  ssl.startServerEncryption();
  // A peer that never completes the handshake would hold its connection and thread for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FShared.HandshakeTimeoutMs);
  while (!ssl.isEncrypted()) {
    if (FActivitiesStop) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      qCWarning(lcAPIServer) << "TLS handshake with" << FBindingPeerIP << "not completed in time: connection closed";
      return false;
    }
    if (ssl.waitForEncrypted(PollMs)) break;
    if (!StillConnected(ssl)) {
      qCDebug(lcAPIServer) << "TLS handshake with" << FBindingPeerIP << "failed:" << ssl.errorString();
      return false;
    }
  }
  return true;
}

bool TAPITCPServerContext::AccountBuffered() {
  const int64_t pending = FRequest.size() - FLineStart;
  const int64_t total = FShared.BufferedBytes.fetch_add(pending - FCounted) + (pending - FCounted);
  FCounted = pending;
  if (total <= FShared.MaxBufferedBytes) return true;
  qCWarning(lcAPIServer) << "connection from" << FBindingPeerIP << "closed: unserved request bytes of all connections"
                         << total << "exceed the bound" << FShared.MaxBufferedBytes;
  return false;
}

void TAPITCPServerContext::Serve(TAPIConnectionChannel& Channel) {
  const int64_t maxLine = FShared.MaxLineLength;
  const auto uncount = qScopeGuard([this] {
    FShared.BufferedBytes -= FCounted;
    FCounted = 0;
  });
  for (;;) {
    if (FActivitiesStop) {
      Signal(FActivitiesStopped);  // from now on this connection reads nothing more
      return;
    }
    const qsizetype lf = FRequest.indexOf('\n', FScanned);
    if (lf >= 0) {
      if (lf - FLineStart > maxLine) return;  // the line exceeds the limit: the connection ends
      // The line is served where it was received, its CRs dropped in place: a line of hundreds of megabytes is
      // not copied.
      char* begin = FRequest.data() + FLineStart;
      char* end = std::remove(begin, FRequest.data() + lf, '\r');
      const QByteArray line = QByteArray::fromRawData(begin, end - begin);
      FLineStart = FScanned = lf + 1;
      if (!ServeLine(Channel, line)) return;
      continue;
    }
    FScanned = FRequest.size();
    if (FRequest.size() - FLineStart > maxLine) return;
    // Served lines leave the buffer in one move, not one move per line.
    FRequest.remove(0, FLineStart);
    FScanned -= FLineStart;
    FLineStart = 0;
    const TAPIConnectionChannel::TRead read = Channel.Read(FRequest, ReadChunk);
    if (read == TAPIConnectionChannel::TRead::Ended) return;
    if (read == TAPIConnectionChannel::TRead::Nothing) continue;
    if (!AccountBuffered()) return;
  }
}

bool TAPITCPServerContext::ServeLine(TAPIConnectionChannel& Channel, const QByteArray& Line) {
  TAPIRequestsManager& engine = *FAPIRequestsManager;
  engine.SetCmdCommandsBlockEnabled(FShared.CmdCommandsBlockEnabled);
  engine.SetSetCommandsBlockEnabled(FShared.SetCommandsBlockEnabled);
  engine.SetLogActivity(FShared.LogActivity);
  QString answer;
  TAPIStreamedAnswer streamed;
  QByteArray raw;
  try {
    answer = engine.EvaluateRequestUtf8(Line, FBindingPeerIP, FBindingPeerPort, &streamed);
    raw = engine.ExtractResultRawData();
  } catch (const std::exception& e) {
    // Whatever fails around a request answers false; only the network ends the connection.
    qCWarning(lcAPIServer) << "request from" << FBindingPeerIP << "failed:" << e.what();
    answer = APIReplyFalse;
    streamed = TAPIStreamedAnswer();
    raw.clear();
  } catch (...) {
    qCWarning(lcAPIServer) << "request from" << FBindingPeerIP << "raised an exception of an unknown type";
    answer = APIReplyFalse;
    streamed = TAPIStreamedAnswer();
    raw.clear();
  }
  if (streamed) {
    // A piece at a time, each sent before more is made once a few pieces wait: a slow reader holds that much.
    if (!streamed.WritePieces([&Channel](const QByteArray& Piece) {
          Channel.Write(Piece);
          return Channel.Pending() < StreamedAnswerBacklog || Channel.Flush();
        }))
      return false;
    Channel.Write(QByteArrayLiteral("\r\n"));
  }
  if (!answer.isEmpty()) Channel.Write(answer.toUtf8() + QByteArrayLiteral("\r\n"));
  if (!raw.isEmpty()) Channel.Write(raw);  // exactly the announced bytes, right after the line
  return Channel.Flush();
}
