#include "vxAPITCPServerContext.h"

#include "vxAPITypes.h"
#include "vxServicesLog.h"

#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// How long one wait on the socket lasts before the connection looks at its stop request again: short enough for a
// prompt stop, long enough that an idle connection costs nothing.
constexpr int PollMs = 20;
// What the socket reads from the network ahead of the connection at most.
constexpr qint64 ReadChunk = qint64{1} << 20;
// What a streamed answer leaves waiting in the socket before the connection waits for it to leave.
constexpr qint64 StreamedAnswerBacklog = qint64{1} << 20;

bool StillConnected(const QTcpSocket& socket) {
  // A wait that timed out leaves the socket connected with the time-out as its last error.
  return socket.state() == QAbstractSocket::ConnectedState && socket.error() == QAbstractSocket::SocketTimeoutError;
}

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
    std::unique_ptr<QTcpSocket> socket;
    if (FShared.Policy == cnsp_None)
      socket = std::make_unique<QTcpSocket>();
    else
      socket = std::make_unique<QSslSocket>();
    if (socket->setSocketDescriptor(FDescriptor)) {
      FDescriptor = -1;  // the socket owns it now
      // Requests and answers are short lines, each waited for by the peer: none may wait for an acknowledgement.
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      FBindingPeerIP = PeerAddressText(socket->peerAddress());
      FBindingPeerPort = socket->peerPort();
      FAPIRequestsManager = std::make_unique<TAPIRequestsManager>(FShared.Host, FShared.Tables);
      if (Handshake(*socket)) Serve(*socket);
      // The engine ends on its connection's thread, so that a jog its client left running stops before the socket goes.
      FAPIRequestsManager.reset();
      socket->abort();
    } else {
      qCWarning(lcAPIServer) << "cannot take over an accepted connection:" << socket->errorString();
    }
  }
  Signal(FFinished);
}

bool TAPITCPServerContext::Handshake(QTcpSocket& Socket) {
  if (FShared.Policy == cnsp_None) return true;
  // TLS from the first byte: there is no plain-text phase. A peer that does not speak TLS fails here.
  auto& ssl = static_cast<QSslSocket&>(Socket);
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

void TAPITCPServerContext::Serve(QTcpSocket& Socket) {
  const int64_t maxLine = FShared.MaxLineLength;
  // Qt keeps what it reads from the network unbounded otherwise; this connection takes it from there at once.
  Socket.setReadBufferSize(ReadChunk);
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
      if (!ServeLine(Socket, line)) return;
      continue;
    }
    FScanned = FRequest.size();
    if (FRequest.size() - FLineStart > maxLine) return;
    if (Socket.bytesAvailable() == 0 && !Socket.waitForReadyRead(PollMs)) {
      if (!StillConnected(Socket)) return;
      continue;
    }
    // Served lines leave the buffer in one move, not one move per line.
    FRequest.remove(0, FLineStart);
    FScanned -= FLineStart;
    FLineStart = 0;
    FRequest += Socket.readAll();
    if (!AccountBuffered()) return;
  }
}

bool TAPITCPServerContext::ServeLine(QTcpSocket& Socket, const QByteArray& Line) {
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
    if (!streamed.WritePieces([this, &Socket](const QByteArray& Piece) {
          Socket.write(Piece);
          return Socket.bytesToWrite() < StreamedAnswerBacklog || Flush(Socket);
        }))
      return false;
    Socket.write(QByteArrayLiteral("\r\n"));
  }
  if (!answer.isEmpty()) Socket.write(answer.toUtf8() + QByteArrayLiteral("\r\n"));
  if (!raw.isEmpty()) Socket.write(raw);  // exactly the announced bytes, right after the line
  return Flush(Socket);
}

bool TAPITCPServerContext::Flush(QTcpSocket& Socket) {
  auto* ssl = qobject_cast<QSslSocket*>(&Socket);
  // What the socket takes at once leaves now, without a wait on the socket first.
  Socket.flush();
  while (Socket.bytesToWrite() > 0 || (ssl && ssl->encryptedBytesToWrite() > 0)) {
    if (Socket.waitForBytesWritten(PollMs)) continue;
    if (!StillConnected(Socket)) return false;
    // The answer of the request being served still goes out after a stop request, but a stop does not wait for a
    // peer that has stopped reading.
    if (FActivitiesStop) return false;
  }
  return Socket.state() == QAbstractSocket::ConnectedState;
}
