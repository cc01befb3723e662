/*
 * Moves bytes over one non-blocking socket, through OpenSSL once AcceptTLS has run and through
 * plain recv and send otherwise. Each operation is tried first; when it would block, the blocking
 * calls wait in short slices and test cancel and deadline in between. FBroken is shared by the
 * handshake, reads and writes, and tells Close whether a TLS close may still be sent. The object
 * owns the descriptor until Close or Abort, and the destructor falls back on Abort.
 */
#include "vxFTPConnection.h"

#include "vxServicesLog.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QHostAddress SocketAddress(int fd, bool peer, uint16_t* port = nullptr) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* a = reinterpret_cast<sockaddr*>(&address);
  // On failure the caller's port stays untouched, which is why PeerPort starts from 0.
  if ((peer ? ::getpeername(fd, a, &length) : ::getsockname(fd, a, &length)) != 0) return {};
  if (port) {
    *port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(a)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(a)->sin_port);
  }
  return QHostAddress(a);
}

// The fallback text covers a peer that simply went away, which leaves no error in OpenSSL's queue.
QString TLSErrors() { return TakeOpenSSLErrors(QStringLiteral("connection closed")); }

int RemainingMs(TFTPConnection::TClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TFTPConnection::TClock::now()).count();
  // With 5 s left this gives 20, with 7 ms left 7, and past the deadline 0, so that poll returns
  // at once and the caller's own test ends the loop.
  return static_cast<int>(std::clamp<int64_t>(left, 0, TFTPConnection::PollSliceMs));
}

}  // namespace

QHostAddress FTPSocketPeerAddress(int Fd) { return SocketAddress(Fd, true); }

TFTPConnection::TFTPConnection(int Fd) : FFd(Fd) {
  const int flags = ::fcntl(FFd, F_GETFL);
  if (flags >= 0) ::fcntl(FFd, F_SETFL, flags | O_NONBLOCK);
}

TFTPConnection::~TFTPConnection() { Abort(); }

QHostAddress TFTPConnection::PeerAddress() const { return SocketAddress(FFd, true); }
QHostAddress TFTPConnection::LocalAddress() const { return SocketAddress(FFd, false); }
uint16_t TFTPConnection::PeerPort() const {
  uint16_t port = 0;
  SocketAddress(FFd, true, &port);
  return port;
}

bool TFTPConnection::WaitFor(short Events, int TimeoutMs) {
  pollfd p{FFd, Events, 0};
  // Errors and hang-ups count as ready too. The callers ignore the result and repeat their
  // operation, which then reports the real state.
  return ::poll(&p, 1, TimeoutMs) > 0;
}

void TFTPConnection::WaitReadable(int TimeoutMs) { WaitFor(POLLIN, TimeoutMs); }

bool TFTPConnection::AcceptTLS(ssl_ctx_st* Context, TClock::time_point Deadline, const TFTPCancelled& Cancelled,
                               QString& Error) {
  ERR_clear_error();
  FSsl = SSL_new(Context);
  if (!FSsl || SSL_set_fd(FSsl, FFd) != 1) {
    Error = TLSErrors();
    FBroken = true;
    return false;
  }
  SSL_set_accept_state(FSsl);
  for (;;) {
    // SSL_get_error also looks at this thread's error queue, so an old entry left there could turn
    // a mere wait into a fatal error.
    ERR_clear_error();
    const int r = SSL_accept(FSsl);
    if (r == 1) return true;
    const int error = SSL_get_error(FSsl, r);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      Error = TLSErrors();
      FBroken = true;
      return false;
    }
    if ((Cancelled && Cancelled()) || TClock::now() >= Deadline) {
      Error = QStringLiteral("TLS handshake not completed in time");
      // FSsl stays set after a failed handshake; FBroken keeps Close from sending a TLS close on
      // it.
      FBroken = true;
      return false;
    }
    WaitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, RemainingMs(Deadline));
  }
}

TFTPRead TFTPConnection::Read(char* Data, int64_t Size, int64_t& Got) {
  Got = 0;
  // SSL_read takes an int, so a larger request is cut to 1 GiB; Got tells the caller how much
  // really came.
  const int size = static_cast<int>(std::min<int64_t>(Size, 1 << 30));
  if (!FSsl) {
    for (;;) {
      const ssize_t n = ::recv(FFd, Data, static_cast<size_t>(size), 0);
      if (n > 0) {
        Got = n;
        return TFTPRead::Data;
      }
      if (n == 0) return TFTPRead::End;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? TFTPRead::Again : TFTPRead::Reset;
    }
  }
  ERR_clear_error();
  errno = 0;
  const int r = SSL_read(FSsl, Data, size);
  if (r > 0) {
    Got = r;
    return TFTPRead::Data;
  }
  const int error = SSL_get_error(FSsl, r);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return TFTPRead::Again;
  // SSL_ERROR_ZERO_RETURN means that a close_notify arrived, so the stream is known to be
  // complete.
  if (error == SSL_ERROR_ZERO_RETURN) return TFTPRead::End;  // the peer's TLS close
  // A connection that ends without the TLS close (a FIN alone, which anyone on the path can forge, or a reset) is a
  // broken one: an upload cut that way must not replace the old file with its fragment.
  FBroken = true;
  return TFTPRead::Reset;
}

bool TFTPConnection::WriteAll(const char* Data, int64_t Size, TClock::time_point Deadline,
                              const TFTPCancelled& Cancelled) {
  while (Size > 0) {
    const int chunk = static_cast<int>(std::min<int64_t>(Size, 1 << 30));
    short waitFor = POLLOUT;
    if (!FSsl) {
      // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error instead of a SIGPIPE, which
      // would by default end the process.
      const ssize_t n = ::send(FFd, Data, static_cast<size_t>(chunk), MSG_NOSIGNAL);
      if (n > 0) {
        Data += n;
        Size -= n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        FBroken = true;
        return false;
      }
    } else {
      ERR_clear_error();
      // After a WANT result OpenSSL expects the same write again. Data and Size move on only after
      // success, so the next round repeats it with the same pointer and length.
      const int r = SSL_write(FSsl, Data, chunk);
      if (r > 0) {
        Data += r;
        Size -= r;
        continue;
      }
      const int error = SSL_get_error(FSsl, r);
      if (error == SSL_ERROR_WANT_READ) {
        // TLS may need to receive before it can send; waiting for POLLOUT here would return at
        // once and spin.
        waitFor = POLLIN;
      } else if (error != SSL_ERROR_WANT_WRITE) {
        FBroken = true;
        return false;
      }
    }
    // Reached when nothing could be sent in this round. On false, an earlier part of the data may
    // already be on its way.
    if ((Cancelled && Cancelled()) || TClock::now() >= Deadline) return false;
    WaitFor(waitFor, RemainingMs(Deadline));
  }
  return true;
}

void TFTPConnection::Close(int LingerMs) {
  if (FFd < 0) return;
  // The shutdown retries and the drain share this one deadline. With LingerMs 0 both loops are
  // skipped, but one TLS close is still tried.
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(LingerMs);
  if (FSsl && !FBroken) {
    // Our close_notify; when the peer's has not come yet, it may still come below.
    ERR_clear_error();
    // 0 means that our close_notify went out and the peer's is still awaited, which is enough
    // here; only a negative result needs a closer look.
    if (SSL_shutdown(FSsl) < 0) {
      const int error = SSL_get_error(FSsl, -1);
      if (error == SSL_ERROR_WANT_WRITE) {
        while (TClock::now() < deadline && SSL_shutdown(FSsl) < 0 && SSL_get_error(FSsl, -1) == SSL_ERROR_WANT_WRITE)
          WaitFor(POLLOUT, RemainingMs(deadline));
      }
    }
  }
  ::shutdown(FFd, SHUT_WR);
  char drain[4096];
  while (TClock::now() < deadline) {
    // Read straight from the socket, past OpenSSL: the bytes are thrown away, so nothing needs
    // decrypting, and the peer's close_notify goes with them.
    const ssize_t n = ::recv(FFd, drain, sizeof drain, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    if (n < 0) WaitFor(POLLIN, RemainingMs(deadline));
  }
  Abort();
}

void TFTPConnection::Abort() {
  if (FSsl) {
    // SSL_set_fd does not hand the descriptor to OpenSSL, so it is closed separately below.
    // Resetting both members makes a second call, such as the destructor's after Close, do
    // nothing.
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}
