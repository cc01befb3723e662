/*
 * Moves raw bytes over one TCP socket to FHost and FPort. Connect drops any earlier socket,
 * resolves the host and tries its addresses until one answers; after that, reads append to the
 * caller's buffer and writes send a whole buffer. Reads report a lost peer by setting FPeerClosed
 * and returning what they got, while Connect and WriteOutputBuffer throw EKyronConnectionError.
 * Connect and Disconnect clear FPeerClosed again.
 */
#include "vxKyronConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

std::string ErrnoText(const char* What, int Err) { return std::string(What) + ": " + std::strerror(Err); }

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Connects one address within the time left; returns the socket or -1 with errno set.
int ConnectOne(const addrinfo* Ai, int64_t Deadline) {
  // Non-blocking, so that connect returns at once and the poll below, not the system's own longer
  // time-out, limits the wait.
  int fd = ::socket(Ai->ai_family, Ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, Ai->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, Ai->ai_addr, Ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      // close may overwrite errno, which the caller reads as the reason.
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    for (;;) {
      // Recomputed on each round, so an interrupted poll resumes with the remaining time only.
      const int64_t left = Deadline - SteadyMs();
      if (left <= 0) {
        ::close(fd);
        errno = ETIMEDOUT;
        return -1;
      }
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ::close(fd);
        errno = r == 0 ? ETIMEDOUT : errno;
        return -1;
      }
      // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
      int err = 0;
      socklen_t len = sizeof(err);
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
      }
      break;
    }
  }
  // Back to blocking mode: reads use MSG_DONTWAIT, writes block within the send time-out.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{};
  tv.tv_sec = 3;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  timeval rv{};
  // tv_usec must stay below 1000000, so kReadSliceMs has to be under 1000.
  rv.tv_usec = TKyronConnection::kReadSliceMs * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rv, sizeof(rv));
  return fd;
}

}  // namespace

TKyronConnection::~TKyronConnection() { Disconnect(); }

void TKyronConnection::Connect(int32_t ATimeout) {
  Disconnect();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(FPort);
  const int rc = ::getaddrinfo(FHost.c_str(), port.c_str(), &hints, &list);
  if (rc != 0 || list == nullptr) {
    throw EKyronConnectionError("cannot resolve " + FHost + ": " + ::gai_strerror(rc));
  }
  // One deadline for all addresses: of 2000 ms, a first address that takes 1500 leaves 500 for the
  // next. Name resolution is not counted.
  const int64_t deadline = SteadyMs() + (ATimeout > 0 ? ATimeout : 0);
  int fd = -1;
  int lastErr = ETIMEDOUT;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(ai, deadline);
    if (fd < 0) lastErr = errno;
  }
  ::freeaddrinfo(list);
  if (fd < 0) throw EKyronConnectionError(ErrnoText("connect", lastErr));
  FSocket = fd;
  FPeerClosed = false;
}

void TKyronConnection::Disconnect() {
  if (FSocket >= 0) {
    ::shutdown(FSocket, SHUT_RDWR);
    ::close(FSocket);
    FSocket = -1;
  }
  FPeerClosed = false;
}

bool TKyronConnection::Connected() const {
  if (FSocket < 0 || FPeerClosed) return false;
  // Hang-up and error flags are polled without waiting and without consuming input.
  pollfd p{FSocket, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  return true;
}

// Takes what is waiting without blocking; a null Buffer discards it. With 10000 bytes waiting,
// reads of 4096, 4096 and 1808 end the loop.
int32_t TKyronConnection::Drain(std::vector<uint8_t>* Buffer) {
  if (FSocket < 0) return 0;
  int32_t total = 0;
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(FSocket, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n > 0) {
      if (Buffer != nullptr) Buffer->insert(Buffer->end(), chunk, chunk + n);
      total += static_cast<int32_t>(n);
      // A short read took everything that was waiting.
      if (static_cast<size_t>(n) < sizeof(chunk)) break;
      continue;
    }
    if (n == 0) {
      FPeerClosed = true;
      break;
    }
    if (errno == EINTR) continue;
    // EAGAIN just means nothing is waiting; other errors count as a lost peer.
    if (errno != EAGAIN && errno != EWOULDBLOCK) FPeerClosed = true;
    break;
  }
  return total;
}

int32_t TKyronConnection::FlushInputBuffer() {
  if (FSocket < 0 || FPeerClosed) return 0;
  return Drain(nullptr);
}

int32_t TKyronConnection::ReadInputBuffer(std::vector<uint8_t>& Buffer) { return Drain(&Buffer); }

// Returns 0 both when the time slice passes without data and when the peer is gone; Connected
// tells the two apart.
int32_t TKyronConnection::WaitAndReadInputBuffer(std::vector<uint8_t>& Buffer) {
  if (FSocket < 0 || FPeerClosed) return 0;
  uint8_t chunk[4096];
  for (;;) {
    // Blocking read bounded by the socket's receive time-out: one call per wake-up.
    const ssize_t n = ::recv(FSocket, chunk, sizeof(chunk), 0);
    if (n > 0) {
      Buffer.insert(Buffer.end(), chunk, chunk + n);
      if (static_cast<size_t>(n) < sizeof(chunk)) return static_cast<int32_t>(n);
      return static_cast<int32_t>(n) + Drain(&Buffer);
    }
    if (n == 0) {
      FPeerClosed = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) FPeerClosed = true;
    return 0;
  }
}

// Also true when the peer closes, so the next read can notice it. A negative time-out would make
// poll wait forever, hence the 0.
bool TKyronConnection::WaitForInput(int32_t TimeoutMs) const {
  if (FSocket < 0) return false;
  pollfd p{FSocket, POLLIN | POLLRDHUP, 0};
  for (;;) {
    const int r = ::poll(&p, 1, TimeoutMs < 0 ? 0 : TimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void TKyronConnection::WriteOutputBuffer(const std::vector<uint8_t>& ABuffer, bool /*AWriteNow*/) {
  if (ABuffer.empty()) return;
  if (FSocket < 0) throw EKyronConnectionError("not connected");
  size_t done = 0;
  while (done < ABuffer.size()) {
    // send may accept only part of the data, so the loop goes on from done. MSG_NOSIGNAL turns a
    // broken connection into an error instead of a process-ending SIGPIPE.
    const ssize_t n = ::send(FSocket, ABuffer.data() + done, ABuffer.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EKyronConnectionError(ErrnoText("send", errno));
    }
    done += static_cast<size_t>(n);
  }
}
