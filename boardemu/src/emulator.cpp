// The socket side of the emulator: listeners, the board-port client, control clients and the
// poll loop on one thread. Everything the board does happens in the Engine.
#include "boardemu/emulator.h"

#include "engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace bemu {

namespace {

// inet_pton accepts only dotted IPv4 here; a host name such as "localhost" is refused, not
// resolved.
bool parseAddress(const std::string& text, in_addr& out) { return inet_pton(AF_INET, text.c_str(), &out) == 1; }

// Returns a non-blocking listening socket, or -1 with *error filled. Port 0 lets the system
// choose, and *boundPort then receives the real number.
int listenOn(const std::string& address, int port, int* boundPort, std::string* error) {
  in_addr a{};
  if (!parseAddress(address, a)) {
    *error = "not an IPv4 address: " + address;
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  // Lets syncListener reopen the same port while connections of the earlier listener are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = a;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(fd, 8) < 0) {
    *error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    // Closed only after the error text is built, because close() may overwrite errno.
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (boundPort) *boundPort = ntohs(sa.sin_port);
  return fd;
}

// The UDP socket of the configuration protocol; broadcasts reach it when it is bound to 0.0.0.0.
int udpOn(const std::string& address, int port, int* boundPort, std::string* error) {
  in_addr a{};
  if (!parseAddress(address, a)) {
    *error = "not an IPv4 address: " + address;
    return -1;
  }
  // SO_REUSEADDR is not set here: on Linux it could let two sockets share the UDP port, while
  // start() counts on a failed bind to notice that the port is taken.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = a;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
    *error = "udp " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *boundPort = ntohs(sa.sin_port);
  return fd;
}

bool isLoopback(const std::string& address) {
  in_addr a{};
  return parseAddress(address, a) && (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

// Owns the engine, the sockets and the thread that serves them. start() opens the sockets before
// the thread exists and stop() closes them after it has ended; in between run() alone opens,
// reads, writes and closes them, which is why they need no lock.
class Emulator::Loop {
 public:
  explicit Loop(Options options) : engine_(std::move(options)) {}
  ~Loop() { stop(); }

  bool start(std::string* error);
  void stop();
  int tcpPort() const { return tcpPort_; }
  int controlPort() const { return controlPort_; }
  std::string readyLine() const { return engine_.readyLine(getpid()); }

 private:
  // One control connection with its unparsed input and unsent output. While waiting is set,
  // further requests stay in the input buffer; with closing set, the socket is closed once the
  // output has drained.
  struct ControlClient {
    int fd = -1;
    std::string in, out;
    bool waiting = false;
    Engine::PendingWait wait;
    bool closing = false;
  };

  void run();
  void syncListener(int64_t now);
  void acceptClient(int64_t now);
  void closeClient(const std::string& why, int64_t now);
  // Reads what the client sent. ToEnd: on until the socket is empty, so that a hang-up behind the last bytes is seen
  // in the same round; otherwise a short read ends it, and the next poll reports what follows.
  void readClient(int64_t now, bool toEnd = true);
  void flushClient(int64_t now);
  void acceptControl();
  void readControl(ControlClient& c, int64_t now);
  void checkWaits(int64_t now);
  void flushControl(ControlClient& c);
  void readUdp(int64_t now);
  void flushUdp(int64_t now);

  Engine engine_;
  // tcpPort_ outlives the listener, so that a reopened one gets the same number even if the system
  // chose it.
  int tcpPort_ = 0, controlPort_ = 0;
  int listenFd_ = -1, controlFd_ = -1, wakeFd_ = -1, clientFd_ = -1, udpFd_ = -1;
  std::vector<std::unique_ptr<ControlClient>> controls_;
  std::vector<pollfd> fds_;  // the loop's poll set, rebuilt each round in the same room
  // Atomic because stop() clears it from another thread while run() tests it.
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// On failure the sockets opened so far stay in their members; stop(), called at the latest by the
// destructor, closes them.
bool Emulator::Loop::start(std::string* error) {
  const Options& opt = engine_.options();
  if (!engine_.init(monoMs(), error)) return false;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    *error = "eventfd failed";
    return false;
  }
  listenFd_ = listenOn(opt.bind, opt.port, &tcpPort_, error);
  if (listenFd_ < 0) return false;
  if (!opt.controlOff) {
    std::string addr = isLoopback(opt.bind) ? opt.bind : "127.0.0.1";
    controlFd_ = listenOn(addr, opt.effectiveControlPort(), &controlPort_, error);
    if (controlFd_ < 0) return false;
  }
  // Comes after both listeners, since a requested port 0 is a real number only now.
  engine_.setPorts(tcpPort_, controlPort_);
  if (!opt.udpOff) {
    // Discovery is a side service: with its port taken (another emulator on this machine) the board
    // still serves its TCP port; the ready line shows "udp":null and the record says why.
    int udpPort = 0;
    std::string udpError;
    udpFd_ = udpOn(opt.udpBind, opt.udpPort, &udpPort, &udpError);
    if (udpFd_ >= 0) {
      engine_.setUdpPort(udpPort);
    } else {
      engine_.record().add("udp_error", {{"error", udpError}});
      std::fprintf(stderr, "boardemu: no discovery: %s\n", udpError.c_str());
    }
  }
  engine_.record().add("start", {{"tcp", tcpPort_}, {"control", controlPort_}, {"bind", opt.bind}});
  // Set before the thread starts; otherwise run() could find it false and return at once.
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void Emulator::Loop::stop() {
  // exchange() lets only the first call write the wake-up, so stop() may be called again, as the
  // destructor does.
  if (running_.exchange(false)) {
    uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // The loop also wakes on its own within 100 ms.
    }
  }
  // The join comes before the closes below. A descriptor closed under a running loop could be
  // reused by the system and then polled or read by mistake.
  if (thread_.joinable()) thread_.join();
  for (auto& c : controls_) close(c->fd);
  controls_.clear();
  for (int* fd : {&clientFd_, &listenFd_, &controlFd_, &wakeFd_, &udpFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// ---------------------------------------------------------------------------------------------
// board port

void Emulator::Loop::syncListener(int64_t now) {
  // The listener goes first, so that a client that sees its link drop cannot reach the old one.
  if (!engine_.listenerWanted() && listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
  }
  // The engine never closes the socket itself: it leaves a request, which is collected here.
  std::string why;
  if (engine_.takeCloseRequest(&why)) closeClient(why, now);
  // After a failed reopen listenFd_ stays -1, so the next call tries again; run() calls this
  // several times a round.
  if (engine_.listenerWanted() && listenFd_ < 0) {
    std::string e;
    listenFd_ = listenOn(engine_.options().bind, tcpPort_, nullptr, &e);
    if (listenFd_ < 0) engine_.record().add("listener", {{"error", e}});
  }
}

void Emulator::Loop::acceptClient(int64_t now) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The caller may have hung up between poll and accept; the socket does not block, so this simply
  // returns.
  if (fd < 0) return;
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sa.sin_addr, host, sizeof host);
  std::string peer = std::string(host) + ":" + std::to_string(ntohs(sa.sin_port));
  // A client that sent its last bytes and hung up just before this one came is gone already: read it to the end first.
  if (clientFd_ >= 0) readClient(now);
  // Tested again because readClient may just have closed the old connection, in which case the new
  // client is accepted normally.
  if (clientFd_ >= 0) {
    if (!engine_.options().replaceSecondClient) {
      engine_.record().add("refused_connection", {{"peer", peer}, {"why", "a client is connected"}});
      close(fd);
      return;
    }
    closeClient("replaced by a new client", now);
  }
  int one = 1;
  // Sends small replies at once instead of holding them back to merge them with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  clientFd_ = fd;
  engine_.clientConnected(peer, now);
}

// Does nothing without a client, so the engine hears of each connection's end once. clientFd_ is
// cleared before the engine is told.
void Emulator::Loop::closeClient(const std::string& why, int64_t now) {
  if (clientFd_ < 0) return;
  close(clientFd_);
  clientFd_ = -1;
  engine_.clientClosed(why, now);
}

// Needs an open client. With 5000 bytes waiting, the first receive fills the 4096-byte buffer and
// the second brings 904, which ends the loop unless toEnd is set.
void Emulator::Loop::readClient(int64_t now, bool toEnd) {
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = recv(clientFd_, buf, sizeof buf, 0);
    if (n == 0) {
      closeClient("closed by peer", now);
      return;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      closeClient(std::string("receive error: ") + std::strerror(errno), now);
      return;
    }
    engine_.clientBytes(buf, static_cast<size_t>(n), now);
    // A short read took all there was: one more receive would only find nothing, once per request.
    if (!toEnd && static_cast<size_t>(n) < sizeof buf) return;
  }
}

// Sends the chunks strictly in queue order: one that is not yet due holds back those behind it,
// even if their time has come.
void Emulator::Loop::flushClient(int64_t now) {
  auto& out = engine_.output();
  while (clientFd_ >= 0 && !out.empty() && out.front().dueMs <= now) {
    Engine::Chunk& c = out.front();
    ssize_t n = send(clientFd_, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // The socket's buffer is full. The chunk stays at the front, and run() asks for POLLOUT to
      // continue.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      closeClient(std::string("send error: ") + std::strerror(errno), now);
      return;
    }
    // Of 1000 bytes with 600 taken, 400 stay at the front; the engine hears of a chunk only when
    // it is sent completely.
    if (static_cast<size_t>(n) < c.bytes.size()) {
      c.bytes.erase(c.bytes.begin(), c.bytes.begin() + n);
      return;
    }
    // Moved out first, because c refers to the queue element that pop_front destroys and chunkSent
    // still needs it.
    Engine::Chunk done = std::move(c);
    out.pop_front();
    engine_.chunkSent(done, now);
    // Stops here so that run() reaches syncListener, which acts on a requested close, before later
    // chunks are sent.
    if (done.closeAfter || done.rebootAfter) return;
  }
}

// ---------------------------------------------------------------------------------------------
// control channel

void Emulator::Loop::acceptControl() {
  int fd = accept4(controlFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  auto c = std::make_unique<ControlClient>();
  c->fd = fd;
  controls_.push_back(std::move(c));
}

// Collects what has arrived, then answers complete lines in order; an unfinished line stays in the
// buffer for the next call. Lines received before a hang-up are still processed.
void Emulator::Loop::readControl(ControlClient& c, int64_t now) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
      c.closing = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.closing = true;
      break;
    }
    c.in.append(buf, static_cast<size_t>(n));
    // The limit of 1 MiB counts all buffered input, including requests queued behind a wait. The
    // rest is discarded and the connection ends after the error reply.
    if (c.in.size() > (1u << 20)) {
      c.out += controlError("request line too long").dump() + "\n";
      c.in.clear();
      c.closing = true;
      return;
    }
  }
  size_t pos;
  // Stops at a request that waits, so replies leave in the order of the requests.
  while (!c.waiting && (pos = c.in.find('\n')) != std::string::npos) {
    std::string line = c.in.substr(0, pos);
    c.in.erase(0, pos + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string reply = engine_.controlLine(line, now, &c.wait);
    // An empty reply means that the answer comes later; controlLine was given c.wait to note what
    // to wait for, and checkWaits polls it.
    if (reply.empty())
      c.waiting = true;
    else
      c.out += reply;
  }
}

void Emulator::Loop::checkWaits(int64_t now) {
  for (auto& c : controls_) {
    if (!c->waiting) continue;
    std::string reply = engine_.checkWait(c->wait, now);
    if (reply.empty()) continue;
    c->out += reply;
    c->waiting = false;
    readControl(*c, now);  // requests queued behind the wait
  }
}

// What the socket does not take stays in the buffer, and run() polls for POLLOUT as long as some
// is left.
void Emulator::Loop::flushControl(ControlClient& c) {
  while (!c.out.empty()) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.closing = true;
      return;
    }
    c.out.erase(0, static_cast<size_t>(n));
  }
}

// ---------------------------------------------------------------------------------------------
// UDP configuration protocol

void Emulator::Loop::readUdp(int64_t now) {
  uint8_t buf[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(udpFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: the socket is empty
    }
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    engine_.board().udp.receive(buf, static_cast<size_t>(n), host, ntohs(from.sin_port), now);
  }
}

void Emulator::Loop::flushUdp(int64_t now) {
  auto& out = engine_.board().udp.output();
  while (udpFd_ >= 0 && !out.empty() && out.front().dueMs <= now) {
    const UdpDatagram d = std::move(out.front());
    // Taken off the queue before sending: a datagram that fails is recorded and lost, not retried,
    // so it cannot block those behind it.
    out.pop_front();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(d.port));
    if (!parseAddress(d.host, to.sin_addr)) continue;
    if (sendto(udpFd_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
      engine_.record().add("udp_error", {{"peer", d.host}, {"error", std::strerror(errno)}});
  }
}

// ---------------------------------------------------------------------------------------------

void Emulator::Loop::run() {
  // Each round first lets the engine advance, then sends what is due, then sleeps in poll until
  // the next deadline or event. syncListener runs on both sides of flushClient: before it for
  // requests raised by the tick, after it for a close that follows the last chunk.
  while (running_) {
    int64_t now = monoMs();
    engine_.tick(now);
    syncListener(now);
    flushClient(now);
    syncListener(now);
    checkWaits(now);
    flushUdp(now);

    std::vector<pollfd>& fds = fds_;
    fds.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    // Positions in the poll set; -1 means that the socket is not polled this round.
    int iListen = -1, iClient = -1, iControl = -1, iUdp = -1;
    if (udpFd_ >= 0) {
      iUdp = static_cast<int>(fds.size());
      fds.push_back({udpFd_, POLLIN, 0});
    }
    if (listenFd_ >= 0) {
      iListen = static_cast<int>(fds.size());
      fds.push_back({listenFd_, POLLIN, 0});
    }
    if (clientFd_ >= 0) {
      iClient = static_cast<int>(fds.size());
      short ev = POLLIN | POLLRDHUP;
      // Only for output that is due. An idle socket is nearly always writable, so asking earlier
      // would make poll return at once and the loop spin.
      if (!engine_.output().empty() && engine_.output().front().dueMs <= now) ev |= POLLOUT;
      fds.push_back({clientFd_, ev, 0});
    }
    if (controlFd_ >= 0) {
      iControl = static_cast<int>(fds.size());
      fds.push_back({controlFd_, POLLIN, 0});
    }
    // Control clients come last and in the order of controls_, so entry i belongs to controls_[i -
    // firstCtl].
    size_t firstCtl = fds.size();
    for (auto& c : controls_) fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});

    int64_t next = engine_.nextDeadline(now);
    // Waits are checked at least every 5 ms. At now 1000 with an engine deadline of 1100, a wait
    // ending at 1003 gives a timeout of 3, one ending at 1500 a timeout of 5.
    for (auto& c : controls_)
      if (c->waiting) next = std::min(next, std::min(c->wait.deadlineMs, now + 5));
    // A deadline already past gives 0; a negative timeout would make poll sleep without limit.
    int timeout = static_cast<int>(std::max<int64_t>(0, next - now));
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) break;
    // Read again, since poll may have slept; the due times below are compared with the present.
    now = monoMs();
    // After a timeout or a signal there are no events to handle, and the top of the loop does the
    // timed work.
    if (rc <= 0) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      if (read(wakeFd_, &v, sizeof v) < 0) {
        // Nothing to read: the next poll reports the wake-up again.
      }
    }
    if (iClient >= 0 && fds[iClient].revents && clientFd_ >= 0) {
      // A hang-up the poll saw behind the bytes is read in this round, as before the next request.
      const short hungUp = POLLRDHUP | POLLHUP | POLLERR;
      if (fds[iClient].revents & (POLLIN | hungUp)) readClient(now, (fds[iClient].revents & hungUp) != 0);
      // The bytes just read may have led to a close request, so it is carried out before output is
      // sent, and clientFd_ is tested again.
      syncListener(now);
      if (clientFd_ >= 0) flushClient(now);
    }
    // Comes after the client's own events, so a hang-up seen in this round frees the place for the
    // newcomer. listenFd_ is tested again because syncListener may have closed it.
    if (iListen >= 0 && listenFd_ >= 0 && (fds[iListen].revents & POLLIN)) acceptClient(now);
    if (iUdp >= 0 && (fds[iUdp].revents & POLLIN)) {
      readUdp(now);
      // Answers already due go out now instead of after another round.
      flushUdp(now);
    }
    // Clients are neither added nor removed before this loop ends, or the indexes would no longer
    // match; accepting and erasing follow below.
    for (size_t i = firstCtl; i < fds.size(); ++i) {
      auto& c = *controls_[i - firstCtl];
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readControl(c, now);
    }
    if (iControl >= 0 && (fds[iControl].revents & POLLIN)) acceptControl();
    // Control requests can also change whether the listener or the client is wanted.
    syncListener(now);
    for (auto& c : controls_) flushControl(*c);
    for (auto it = controls_.begin(); it != controls_.end();) {
      if ((*it)->closing && (*it)->out.empty()) {
        close((*it)->fd);
        it = controls_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------

Emulator::Emulator(Options options) : loop_(std::make_unique<Loop>(std::move(options))) {}
// Defined here, where Loop is a complete type, as unique_ptr needs for deletion; destroying Loop
// stops the thread.
Emulator::~Emulator() = default;
bool Emulator::start(std::string* error) { return loop_->start(error); }
void Emulator::stop() { loop_->stop(); }
int Emulator::tcpPort() const { return loop_->tcpPort(); }
int Emulator::controlPort() const { return loop_->controlPort(); }
std::string Emulator::readyLine() const { return loop_->readyLine(); }

}  // namespace bemu
