#include "emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace bemu {

namespace {

bool parseAddress(const std::string& text, in_addr& out) { return inet_pton(AF_INET, text.c_str(), &out) == 1; }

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
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = a;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(fd, 8) < 0) {
    *error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (boundPort) *boundPort = ntohs(sa.sin_port);
  return fd;
}

bool isLoopback(const std::string& address) {
  in_addr a{};
  return parseAddress(address, a) && (ntohl(a.s_addr) >> 24) == 127;
}

std::string answerText(const Bytes& p) {
  if (!p.empty() && p[0] == '?') return std::string(p.begin(), p.end());
  return toHex(p.data(), std::min<size_t>(p.size(), 64));
}

}  // namespace

Emulator::Emulator(Options options) : opt_(std::move(options)) {}

Emulator::~Emulator() { stop(); }

int64_t Emulator::wallMs() const { return monoMs() - startMs_; }

int64_t Emulator::machineMs() const {
  if (timeStep_ || timePaused_) return machineBaseMs_;
  return machineBaseMs_ + static_cast<int64_t>((monoMs() - machineAnchorWall_) * timeScale_);
}

bool Emulator::start(std::string* error) {
  startMs_ = monoMs();
  machineAnchorWall_ = startMs_;
  timeScale_ = opt_.timeScale;
  timeStep_ = opt_.timeStep;
  rec_.setClocks([this] { return wallMs(); }, [this] { return machineMs(); });
  if (!opt_.logFile.empty() && !rec_.openLog(opt_.logFile, error)) return false;
  for (const auto& f : opt_.faults) {
    std::string e;
    if (!faults_.arm(f, startMs_, &e)) {
      *error = "fault preset: " + e;
      return false;
    }
  }
  try {
    board_ = std::make_unique<Board>(opt_, rec_, faults_);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  board_->faultsChanged(startMs_);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    *error = "eventfd failed";
    return false;
  }
  listenFd_ = listenOn(opt_.bind, opt_.port, &tcpPort_, error);
  if (listenFd_ < 0) return false;
  if (!opt_.controlOff) {
    std::string addr = isLoopback(opt_.bind) ? opt_.bind : "127.0.0.1";
    controlFd_ = listenOn(addr, opt_.effectiveControlPort(), &controlPort_, error);
    if (controlFd_ < 0) return false;
  }
  rec_.add("start", {{"tcp", tcpPort_}, {"control", controlPort_}, {"bind", opt_.bind}});
  running_ = true;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void Emulator::stop() {
  if (running_.exchange(false)) {
    uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {}
  }
  if (thread_.joinable()) thread_.join();
  if (client_.fd >= 0) close(client_.fd);
  client_.fd = -1;
  for (auto& c : controls_) close(c->fd);
  controls_.clear();
  for (int* fd : {&listenFd_, &controlFd_, &wakeFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string Emulator::readyLine() const {
  // Fixed key order: {"ready":true,"tcp":PORT,"control":PORT,"udp":PORT,"pid":N}; null for a closed port.
  return "{\"ready\":true,\"tcp\":" + std::to_string(tcpPort_) +
         ",\"control\":" + (opt_.controlOff ? std::string("null") : std::to_string(controlPort_)) +
         ",\"udp\":null,\"pid\":" + std::to_string(getpid()) + "}";
}

void Emulator::trace(const char* dir, const Bytes& b) const {
  if (opt_.verbose) std::cerr << "boardemu " << dir << " " << toHex(b) << "\n";
}

// ---------------------------------------------------------------------------------------------
// TCP side

bool Emulator::openListener(std::string* error) {
  if (listenFd_ >= 0) return true;
  listenFd_ = listenOn(opt_.bind, tcpPort_, nullptr, error);
  return listenFd_ >= 0;
}

void Emulator::closeListener() {
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void Emulator::acceptClient(int64_t now) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sa.sin_addr, host, sizeof host);
  std::string peer = std::string(host) + ":" + std::to_string(ntohs(sa.sin_port));
  if (client_.fd >= 0) {
    if (!opt_.replaceSecondClient) {
      rec_.add("refused_connection", {{"peer", peer}, {"why", "a client is connected"}});
      close(fd);
      return;
    }
    closeClient("replaced by a new client", now);
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  client_ = Client{};
  client_.fd = fd;
  client_.peer = peer;
  client_.silent = faults_.active("accept_silent", now) != nullptr;
  board_->onConnect(now);
  rec_.add("connect", {{"peer", peer}, {"silent", client_.silent}});
}

void Emulator::closeClient(const std::string& why, int64_t now) {
  if (client_.fd < 0) return;
  close(client_.fd);
  rec_.add("disconnect", {{"peer", client_.peer}, {"why", why}});
  client_ = Client{};
  board_->onDisconnect(now);
}

void Emulator::readClient(int64_t now) {
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = recv(client_.fd, buf, sizeof buf, 0);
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
    if (client_.silent) {
      if (static_cast<size_t>(n) < sizeof buf) return;
      continue;
    }
    for (ssize_t i = 0; i < n && client_.fd >= 0; ++i) {
      if (client_.parser.inFrame() && now - client_.lastByteMs > 3000) {
        rec_.add("frame_error", {{"reason", "pause inside a request above 3000 ms"}});
        client_.parser.reset();
      }
      auto ev = client_.parser.feed(buf[i]);
      client_.lastByteMs = now;
      if (ev == FrameParser::Event::LengthError) {
        rec_.add("frame_error", {{"reason", "length byte"}, {"length", client_.parser.badLength()}});
      } else if (ev == FrameParser::Event::Frame) {
        onFrame(client_.parser.frame(), now);
      }
    }
    if (static_cast<size_t>(n) < sizeof buf) return;  // nothing more waiting
  }
}

void Emulator::onFrame(const ParsedFrame& f, int64_t now) {
  trace("<-", f.raw);
  client_.requestMs = now;
  client_.requestUs = monoUs();
  if (!f.checksumOk) {
    rec_.add("frame_error", {{"reason", "checksum"}, {"raw", toHex(f.raw)}});
    if (opt_.strict) return;
  }
  if (f.payload.size() == 1 && f.payload[0] == 0 && !client_.chain.empty()) {
    RequestContext ctx{"CONT"};
    Reply r;
    r.command = "CONT";
    if (client_.chainBreakAfter >= 0 && client_.chainSent >= client_.chainBreakAfter) {
      rec_.add("request", {{"cmd", "CONT"}, {"answer", json()}, {"why", "chain broken on purpose"}});
      client_.chain.clear();
      return;
    }
    Bytes frame = std::move(client_.chain.front());
    client_.chain.pop_front();
    ++client_.chainSent;
    client_.out.push_back({frame, now});
    rec_.add("request", {{"cmd", "CONT"}, {"frames_left", client_.chain.size()}});
    flushClient(now);
    return;
  }
  client_.chain.clear();
  Reply r = board_->handle(f.payload, f.part, now);
  std::string data = toHex(f.payload.data(), std::min<size_t>(f.payload.size(), 96));
  if (r.silent) {
    rec_.add("request",
             {{"cmd", r.command}, {"data", std::move(data)}, {"length", f.payload.size()}, {"answer", json()}});
    return;
  }
  RequestEntry e;
  e.cmd = r.command;
  e.data = std::move(data);
  e.length = f.payload.size();
  e.answer = answerText(r.payload);
  e.answerLength = r.payload.size();
  e.refused = r.refused;
  e.frames = (r.payload.size() + kPacket - 1) / kPacket + (r.payload.empty() ? 1 : 0);
  e.latencyUs = monoUs() - client_.requestUs;
  e.delayMs = r.delayMs;
  e.faults = r.firedFaults;
  rec_.addRequest(std::move(e));
  sendReply(std::move(r), now);
}

void Emulator::sendReply(Reply r, int64_t now) {
  if (r.dropBefore) {
    closeClient("drop fault before the answer", now);
    return;
  }
  std::vector<Bytes> frames = splitPayload(r.payload);
  Bytes& first = frames.front();
  if (r.badChecksum || r.lengthByte) {
    size_t n = std::min(r.payload.size(), kPacket);
    first = encodeFrame(r.payload.data(), n, frames.size() > 1, r.lengthByte, r.badChecksum);
  }
  if (r.missingBytes > 0) {
    size_t cut = std::min<size_t>(static_cast<size_t>(r.missingBytes), first.size() - 3);
    first.erase(first.end() - 1 - static_cast<long>(cut), first.end() - 1);
  }
  if (!r.junkBefore.empty()) first.insert(first.begin(), r.junkBefore.begin(), r.junkBefore.end());
  if (!r.trailing.empty()) first.insert(first.end(), r.trailing.begin(), r.trailing.end());
  if (r.secondFrame) {
    Bytes extra = encodeFrame(Bytes{'x', 'x'});
    first.insert(first.end(), extra.begin(), extra.end());
  }
  int64_t due = now + r.delayMs;
  client_.chainBreakAfter = r.chainBreakAfter;
  client_.chainSent = 1;
  std::vector<Bytes> now_;
  if (r.noContinuationWait) {
    now_ = frames;
  } else {
    now_.push_back(frames.front());
    for (size_t i = 1; i < frames.size(); ++i) client_.chain.push_back(std::move(frames[i]));
  }
  for (size_t i = 0; i < now_.size(); ++i) {
    Bytes& b = now_[i];
    if (i == 0 && r.dropMidFrame) {
      Bytes half(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
      client_.out.push_back({half, due, true});
      break;
    }
    if (i == 0 && r.slowBytesMs > 0 && b.size() >= 2) {
      size_t h = b.size() / 2;
      client_.out.push_back({Bytes(b.begin(), b.begin() + static_cast<long>(h)), due});
      client_.out.push_back({Bytes(b.begin() + static_cast<long>(h), b.end()), due + r.slowBytesMs});
    } else {
      client_.out.push_back({b, due});
    }
  }
  if (r.rebootAfter && !client_.out.empty()) {
    client_.out.back().rebootAfter = true;
    client_.out.back().rebootMode = r.rebootMode;
  }
  flushClient(now);
}

void Emulator::flushClient(int64_t now) {
  while (client_.fd >= 0 && !client_.out.empty() && client_.out.front().dueMs <= now) {
    Chunk& c = client_.out.front();
    ssize_t n = send(client_.fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      closeClient(std::string("send error: ") + std::strerror(errno), now);
      return;
    }
    if (static_cast<size_t>(n) < c.bytes.size()) {
      trace("->", Bytes(c.bytes.begin(), c.bytes.begin() + n));
      c.bytes.erase(c.bytes.begin(), c.bytes.begin() + n);
      return;
    }
    trace("->", c.bytes);
    Chunk done = std::move(c);
    client_.out.pop_front();
    if (done.closeAfter) {
      closeClient("drop fault inside a frame", now);
      return;
    }
    if (done.rebootAfter) {
      beginReboot(opt_.rebootMs, done.rebootMode, now);
      return;
    }
  }
}

void Emulator::beginReboot(int downMs, int modeAfter, int64_t now) {
  // The listener goes first, so that a client that sees its link drop cannot reach the old one.
  closeListener();
  closeClient("board reboot", now);
  board_->beginReboot(now);
  int delay = board_->rebootDelayMs(downMs);
  rebootPending_ = true;
  rebootMode_ = modeAfter;
  listenerBackMs_ = delay < 0 ? -2 : now + delay;
  rec_.add("reboot", {{"event", "down"}, {"down_ms", delay}, {"mode_after", modeAfter}});
}

// ---------------------------------------------------------------------------------------------
// control channel

void Emulator::acceptControl() {
  int fd = accept4(controlFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  auto c = std::make_unique<ControlClient>();
  c->fd = fd;
  controls_.push_back(std::move(c));
}

void Emulator::readControl(ControlClient& c, int64_t now) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
      c.closing = true;
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.closing = true;
      break;
    }
    c.in.append(buf, static_cast<size_t>(n));
    if (c.in.size() > (1u << 20)) {
      c.out += controlError("request line too long").dump() + "\n";
      c.closing = true;
      return;
    }
  }
  size_t pos;
  while (!c.waiting && (pos = c.in.find('\n')) != std::string::npos) {
    std::string line = c.in.substr(0, pos);
    c.in.erase(0, pos + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    json reply;
    try {
      json req = json::parse(line);
      if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string())
        reply = controlError("a JSON object with \"cmd\" is expected");
      else
        reply = controlRequest(c, req, now);
    } catch (const json::exception& e) {
      reply = controlError(std::string("bad request: ") + e.what());
    }
    if (!reply.is_null()) c.out += reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
}

json Emulator::controlRequest(ControlClient& c, const json& req, int64_t now) {
  const std::string cmd = req["cmd"].get<std::string>();
  try {
    if (cmd == "status") {
      json s = board_->status(now);
      s["ok"] = true;
      s["connected"] = client_.fd >= 0;
      s["client"] = client_.fd >= 0 ? json(client_.peer) : json();
      s["tcp"] = tcpPort_;
      s["control"] = controlPort_;
      s["listening"] = listenFd_ >= 0;
      s["time"] = {{"wall_ms", wallMs()},
                   {"machine_ms", machineMs()},
                   {"scale", timeScale_},
                   {"step", timeStep_},
                   {"paused", timePaused_}};
      s["faults"] = faults_.list();
      return s;
    }
    if (cmd == "disconnect") {
      bool was = client_.fd >= 0;
      closeClient("control request", now);
      return controlOk({{"was_connected", was}});
    }
    if (cmd == "reboot" || cmd == "power_cycle") {
      int down = req.value("delay_ms", opt_.rebootMs);
      int mode = cmd == "power_cycle" ? 3 : req.value("mode_after", 2);
      if (down < 0 || (mode != 2 && mode != 3)) return controlError("delay_ms >= 0 and mode_after 2 or 3 expected");
      beginReboot(down, mode, now);
      return controlOk();
    }
    if (cmd == "time") {
      int64_t m = machineMs();
      if (req.contains("scale")) {
        double f = req["scale"].get<double>();
        if (!(f > 0.0)) return controlError("scale must be above 0");
        machineBaseMs_ = m;
        machineAnchorWall_ = monoMs();
        timeScale_ = f;
        timeStep_ = false;
        timePaused_ = false;
      }
      if (req.contains("pause")) {
        machineBaseMs_ = machineMs();
        machineAnchorWall_ = monoMs();
        timePaused_ = req["pause"].get<bool>();
      }
      if (req.contains("step_ms")) {
        int64_t t = req["step_ms"].get<int64_t>();
        if (t < 0) return controlError("step_ms must not be negative");
        if (!timeStep_ && !timePaused_) {
          machineBaseMs_ = machineMs();
          machineAnchorWall_ = monoMs();
          timeStep_ = true;
        }
        machineBaseMs_ += t;
      }
      return controlOk(
          {{"machine_ms", machineMs()}, {"scale", timeScale_}, {"step", timeStep_}, {"paused", timePaused_}});
    }
    if (cmd == "wait") {
      std::string expr = req.value("until", "");
      int timeout = req.value("timeout_ms", 5000);
      std::string e;
      bool met = expr == "connected=true"    ? client_.fd >= 0
                 : expr == "connected=false" ? client_.fd < 0
                                             : board_->condition(expr, e);
      if (!e.empty()) return controlError(e);
      if (met) return controlOk({{"met", expr}});
      c.waiting = true;
      c.waitExpr = expr;
      c.waitDeadline = now + std::max(0, timeout);
      return json();  // answered later
    }
    if (cmd == "records") {
      if (req.value("op", "") == "clear") {
        rec_.clear();
        return controlOk();
      }
      json recs = rec_.query(req.value("kind", ""), req.value("since", uint64_t(0)), req.value("limit", size_t(0)));
      return controlOk({{"records", recs}, {"last_seq", rec_.lastSeq()}});
    }
    if (cmd == "fault") {
      std::string op = req.value("op", "arm");
      if (op == "clear") {
        faults_.clear(req.value("name", ""));
      } else if (op == "list") {
        return controlOk({{"faults", faults_.list()}});
      } else {
        std::string e;
        if (!faults_.arm(req, now, &e)) return controlError(e);
        rec_.add("fault", {{"event", "armed"}, {"spec", req}});
      }
      board_->faultsChanged(now);
      return controlOk({{"faults", faults_.list()}});
    }
    bool handled = false;
    json r = board_->control(req, now, handled);
    if (handled) return r;
    return controlError("unknown command " + cmd);
  } catch (const json::exception& e) {
    return controlError(std::string("bad value: ") + e.what());
  }
}

void Emulator::checkWaits(int64_t now) {
  for (auto& c : controls_) {
    if (!c->waiting) continue;
    std::string e;
    bool met = c->waitExpr == "connected=true"    ? client_.fd >= 0
               : c->waitExpr == "connected=false" ? client_.fd < 0
                                                  : board_->condition(c->waitExpr, e);
    if (met)
      c->out += controlOk({{"met", c->waitExpr}}).dump() + "\n";
    else if (now >= c->waitDeadline)
      c->out += controlError("timeout waiting for " + c->waitExpr).dump() + "\n";
    else
      continue;
    c->waiting = false;
    readControl(*c, now);  // requests queued behind the wait
  }
}

void Emulator::flushControl(ControlClient& c) {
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

void Emulator::loop() {
  while (running_) {
    int64_t now = monoMs();
    board_->tick(now);
    if (auto mode = board_->takeRebootRequest()) beginReboot(opt_.rebootMs, *mode, now);

    // listener: reboot and refused connections
    if (rebootPending_) {
      if (listenerBackMs_ == -2 && board_->rebootDelayMs(0) >= 0) listenerBackMs_ = now;
      if (listenerBackMs_ >= 0 && now >= listenerBackMs_) {
        rebootPending_ = false;
        listenerBackMs_ = -1;
        board_->completeReboot(rebootMode_, now);
        std::string e;
        if (!openListener(&e)) rec_.add("listener", {{"error", e}});
      }
    } else if (auto f = faults_.active("refuse_connect", now); f && listenFd_ >= 0) {
      closeListener();
      closeClient("connections refused on purpose", now);
      int ms = f->intParam("ms", -1);
      listenerBackMs_ = ms >= 0 ? now + ms : -2;
      if (ms >= 0) faults_.clear("refuse_connect");
      rec_.add("listener", {{"event", "closed"}, {"ms", ms}});
    } else if (listenFd_ < 0 && ((listenerBackMs_ >= 0 && now >= listenerBackMs_) ||
                                 (listenerBackMs_ == -2 && !faults_.active("refuse_connect", now)))) {
      listenerBackMs_ = -1;
      std::string e;
      if (openListener(&e))
        rec_.add("listener", {{"event", "open"}});
      else
        rec_.add("listener", {{"error", e}});
    }
    flushClient(now);
    checkWaits(now);

    // poll
    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    int iListen = -1, iClient = -1, iControl = -1;
    if (listenFd_ >= 0) {
      iListen = static_cast<int>(fds.size());
      fds.push_back({listenFd_, POLLIN, 0});
    }
    if (client_.fd >= 0) {
      iClient = static_cast<int>(fds.size());
      short ev = POLLIN;
      if (!client_.out.empty() && client_.out.front().dueMs <= now) ev |= POLLOUT;
      fds.push_back({client_.fd, ev, 0});
    }
    if (controlFd_ >= 0) {
      iControl = static_cast<int>(fds.size());
      fds.push_back({controlFd_, POLLIN, 0});
    }
    size_t firstCtl = fds.size();
    for (auto& c : controls_) fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});

    int64_t next = now + 100;
    auto soon = [&](int64_t t) {
      if (t >= 0 && t < next) next = t;
    };
    if (!client_.out.empty()) soon(client_.out.front().dueMs);
    if (listenerBackMs_ >= 0) soon(listenerBackMs_);
    soon(board_->nextDeadline(now));
    for (auto& c : controls_)
      if (c->waiting) soon(std::min(c->waitDeadline, now + 5));
    int timeout = static_cast<int>(std::max<int64_t>(0, next - now));
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) break;
    now = monoMs();
    if (rc <= 0) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      if (read(wakeFd_, &v, sizeof v) < 0) {}
    }
    if (iClient >= 0 && fds[iClient].revents) {
      if (fds[iClient].revents & (POLLIN | POLLHUP | POLLERR)) readClient(now);
      if (client_.fd >= 0 && (fds[iClient].revents & POLLOUT)) flushClient(now);
    }
    if (iListen >= 0 && listenFd_ >= 0 && (fds[iListen].revents & POLLIN)) acceptClient(now);
    for (size_t i = firstCtl; i < fds.size(); ++i) {
      auto& c = *controls_[i - firstCtl];
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readControl(c, now);
    }
    if (iControl >= 0 && (fds[iControl].revents & POLLIN)) acceptControl();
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

}  // namespace bemu
