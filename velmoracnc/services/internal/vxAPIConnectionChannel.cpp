#include "vxAPIConnectionChannel.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What one read takes at most: a short request line fits many times over, a long one comes in few reads.
constexpr qint64 ReadRoom = qint64{1} << 16;
// A send buffer that held a long answer is let go rather than kept for the next short one.
constexpr qsizetype KeptSendBuffer = qsizetype{1} << 16;

QString SystemError(const char* what) {
  return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

bool StillConnected(const QTcpSocket& Socket) {
  if (Socket.state() != QAbstractSocket::ConnectedState) return false;
  // Qt's waits mark a plain time-out as SocketTimeoutError, but a wait whose time runs out while it handles bytes
  // that the TLS layer keeps for itself (handshake records, part of a record) ends with no error at all: on a busy
  // machine that is the common case during a handshake. Every real failure also leaves the connected state.
  const QAbstractSocket::SocketError error = Socket.error();
  return error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::UnknownSocketError;
}

// ---------------------------------------------------------------------------------------------------------------------
// TAPIPlainChannel

TAPIPlainChannel::TAPIPlainChannel(int Descriptor, const std::atomic<bool>& Stop, int PollMs)
    : FDescriptor(Descriptor), FStop(Stop), FPollMs(PollMs) {}

TAPIPlainChannel::~TAPIPlainChannel() {
  if (FDescriptor >= 0) ::close(FDescriptor);
}

bool TAPIPlainChannel::Open(QString& Error) {
  // A peer that has already gone leaves no address: its first read ends the connection quietly.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(FDescriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    FPeerAddress = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
    if (peer.ss_family == AF_INET)
      FPeerPort = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    else if (peer.ss_family == AF_INET6)
      FPeerPort = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
  }

  const int flags = ::fcntl(FDescriptor, F_GETFL);
  if (flags < 0 || ::fcntl(FDescriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Error = SystemError("cannot make the socket blocking");
    return false;
  }
  // Each wait ends after a slice, so that the connection looks at its stop request again.
  const timeval slice{FPollMs / 1000, (FPollMs % 1000) * 1000};
  // Requests and answers are short lines, each waited for by the peer: none may wait for an acknowledgement.
  const int one = 1;
  if (::setsockopt(FDescriptor, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0 ||
      ::setsockopt(FDescriptor, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0 ||
      ::setsockopt(FDescriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
    Error = SystemError("cannot set the socket's options");
    return false;
  }
  return true;
}

TAPIConnectionChannel::TRead TAPIPlainChannel::Read(QByteArray& Buffer, qint64 MaxBytes) {
  // Appended, not received in place: an append grows the buffer where it lies, whereas making room ahead would copy
  // a long line that sits behind served ones once more.
  char chunk[ReadRoom];
  const ssize_t n = ::recv(FDescriptor, chunk, static_cast<size_t>(std::min(MaxBytes, ReadRoom)), 0);
  if (n > 0) {
    Buffer.append(chunk, n);
    return TRead::Data;
  }
  if (n == 0) return TRead::Ended;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? TRead::Nothing : TRead::Ended;
}

void TAPIPlainChannel::Write(const QByteArray& Bytes) { FOut.append(Bytes); }

bool TAPIPlainChannel::Flush() {
  qsizetype sent = 0;
  bool ok = true;
  while (ok && sent < FOut.size()) {
    const ssize_t n =
        ::send(FDescriptor, FOut.constData() + sent, static_cast<size_t>(FOut.size() - sent), MSG_NOSIGNAL);
    if (n > 0)
      sent += n;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      ok = !FStop;  // a stop does not wait for a peer that has stopped reading
    else if (n < 0 && errno != EINTR)
      ok = false;
  }
  if (FOut.capacity() > KeptSendBuffer)
    FOut.clear();
  else
    FOut.resize(0);
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------------
// TAPISocketChannel

TAPISocketChannel::TAPISocketChannel(QTcpSocket& Socket, const std::atomic<bool>& Stop, int PollMs,
                                     qint64 ReadBufferSize)
    : FSocket(Socket), FStop(Stop), FPollMs(PollMs) {
  // Qt keeps what it reads from the network unbounded otherwise; the connection takes it from there at once.
  FSocket.setReadBufferSize(ReadBufferSize);
  FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

TAPIConnectionChannel::TRead TAPISocketChannel::Read(QByteArray& Buffer, qint64 MaxBytes) {
  if (FSocket.bytesAvailable() == 0 && !FSocket.waitForReadyRead(FPollMs))
    return StillConnected(FSocket) ? TRead::Nothing : TRead::Ended;
  // The socket's read buffer already bounds what one read takes.
  (void)MaxBytes;
  Buffer += FSocket.readAll();
  return TRead::Data;
}

void TAPISocketChannel::Write(const QByteArray& Bytes) { FSocket.write(Bytes); }

qint64 TAPISocketChannel::Pending() const { return FSocket.bytesToWrite(); }

bool TAPISocketChannel::Flush() {
  auto* ssl = qobject_cast<QSslSocket*>(&FSocket);
  // What the socket takes at once leaves now, without a wait on the socket first.
  FSocket.flush();
  while (FSocket.bytesToWrite() > 0 || (ssl && ssl->encryptedBytesToWrite() > 0)) {
    if (FSocket.waitForBytesWritten(FPollMs)) continue;
    if (!StillConnected(FSocket)) return false;
    if (FStop) return false;
  }
  return FSocket.state() == QAbstractSocket::ConnectedState;
}
