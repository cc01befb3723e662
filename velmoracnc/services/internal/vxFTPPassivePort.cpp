/*
 * Opens a listening socket for one data transfer and hands over the first connection that comes
 * from the expected client. Open picks the port, the caller tells the client about it through
 * Port, and Accept then waits and closes the listener whatever the outcome. A further transfer
 * therefore needs a new Open. The accepted descriptor belongs to the caller, the listening one to
 * this object.
 */
#include "vxFTPPassivePort.h"

#include "vxServicesLog.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Both sides of a comparison must pass through here: on an IPv6 socket an IPv4 client appears in
// mapped form and would not equal its plain address.
QHostAddress FTPPlainAddress(const QHostAddress& Address) {
  bool isIPv4 = false;
  const quint32 v4 = Address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(v4) : Address;
}

bool TFTPPassivePort::Open(const QHostAddress& Local, uint16_t First, uint16_t Last, QString& Error) {
  Close();
  const QHostAddress local = FTPPlainAddress(Local);
  const bool v6 = local.protocol() == QAbstractSocket::IPv6Protocol;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    const Q_IPV6ADDR bytes = local.toIPv6Address();
    std::copy(std::begin(bytes.c), std::end(bytes.c), a->sin6_addr.s6_addr);
    a->sin6_scope_id = local.scopeId().toUInt();
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    // toIPv4Address gives host byte order, the socket address needs network order.
    a->sin_addr.s_addr = htonl(local.toIPv4Address());
    length = sizeof(sockaddr_in);
  }
  const int count = Last - First + 1;
  // First must not be above Last, since the random start and the remainder need a positive count.
  // For 50000 to 50009 and a start of 7, the ports tried are 50007 to 50009, then 50000 to 50006,
  // each once.
  const int start = static_cast<int>(QRandomGenerator::global()->bounded(count));
  for (int i = 0; i < count; ++i) {
    const auto port = static_cast<uint16_t>(First + (start + i) % count);
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Without a descriptor another port number would not help, so the search ends.
    if (fd < 0) break;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6)
      reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    else
      reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0) {
      FFd = fd;
      FPort = port;
      return true;
    }
    ::close(fd);
  }
  Error = QStringLiteral("no free passive port in %1-%2").arg(First).arg(Last);
  return false;
}

int TFTPPassivePort::Accept(const QHostAddress& Peer, TFTPConnection::TClock::time_point Deadline,
                            const TFTPCancelled& Cancelled) {
  const QHostAddress peer = FTPPlainAddress(Peer);
  int result = -1;
  // A port that is not open skips the loop and gives -1 at once.
  while (FFd >= 0) {
    const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      const QHostAddress from = FTPPlainAddress(FTPSocketPeerAddress(fd));
      if (from == peer) {
        result = fd;
        break;
      }
      ::close(fd);
      // Anyone else could otherwise slip a file in (or read a listing) on this session's behalf.
      qCWarning(lcFTPServer).noquote() << "data connection from" << from.toString()
                                       << "refused: the session's client is" << peer.toString();
      // Goes straight to the next waiting connection, so strangers in the queue do not delay the
      // real client by a poll slice.
      continue;
    }
    // ECONNABORTED concerns one client that left before it was accepted; the listener itself is
    // still good.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // Tested when the queue is empty, so a client already waiting is still served at the deadline.
    if ((Cancelled && Cancelled()) || TFTPConnection::TClock::now() >= Deadline) break;
    pollfd p{FFd, POLLIN, 0};
    ::poll(&p, 1, TFTPConnection::PollSliceMs);
  }
  Close();
  return result;
}

void TFTPPassivePort::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FPort = 0;
}
