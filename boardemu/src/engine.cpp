/*
 * Turns bytes from one board-port client and lines from the control channel into board commands,
 * timed answers and state changes, without touching a socket. Client bytes pass through the frame
 * parser to the board, and its reply becomes frames in an output queue that the transport drains,
 * reporting each finished chunk through chunkSent(). Closing the link or the listener is only
 * requested here; the transport polls those wishes. init() must succeed before anything else is
 * called, and tick() must then run regularly, since it moves machine time, reboots and the
 * listener. Every `now` passed in must come from the monoMs() clock, which wallMs() and the
 * machine clock compare it with.
 */
#include "engine.h"

#include <iostream>

namespace bemu {

namespace {

// Text for the record: payloads starting with '?' are kept whole as characters, others become the
// hex of their first 64 bytes. The full size is recorded separately in answerLength.
std::string answerText(const Bytes& p) {
  if (!p.empty() && p[0] == '?') return std::string(p.begin(), p.end());
  return toHex(p.data(), std::min<size_t>(p.size(), 64));
}

// The replace handler substitutes invalid UTF-8 instead of throwing. That matters because
// controlLine() also calls this from its catch blocks, where a second exception would escape.
std::string line(const json& reply) { return reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

}  // namespace

Engine::Engine(Options options) : opt_(std::move(options)) {}

int64_t Engine::wallMs() const { return monoMs() - startMs_; }

int64_t Engine::machineMs() const { return board_ ? board_->machineMs() : 0; }

// Machine time due at wall time `now`, counted from the last rebase. With base 1000, anchor 5000
// and scale 2, now = 5500 gives 1000 + 500 * 2 = 2000.
int64_t Engine::machineTarget(int64_t now) const {
  return machineBaseMs_ + static_cast<int64_t>(static_cast<double>(now - machineAnchorWall_) * timeScale_);
}

// Restarts the mapping from the machine time actually reached, not from the target, so machine
// time still owed at this moment is dropped. Call it before changing scale or pause, or the new
// setting would apply to wall time already past.
void Engine::rebaseMachineClock(int64_t now) {
  machineBaseMs_ = machineMs();
  machineAnchorWall_ = now;
}

void Engine::runMachine(int64_t now) {
  behind_ = false;
  if (timeStep_ || timePaused_) return;
  // Samples run in chunks; when they cannot keep up, the loop comes back at once instead of
  // leaving the sockets unserved.
  const int64_t started = monoMs(), target = machineTarget(now);
  constexpr int64_t kChunk = 2000, kBudgetMs = 20;
  // A return value equal to the chunk limit means there may be more to do; anything less ends the
  // loop. After 20 ms of wall time behind_ is set, which makes nextDeadline() ask for an immediate
  // return.
  while (board_->advanceMachine(target, kChunk) == kChunk) {
    if (monoMs() - started >= kBudgetMs) {
      behind_ = true;
      return;
    }
  }
}

void Engine::catchUpIdleMachine() {
  // An idle machine's clock only jumps forward when the loop ticks, which may be up to a poll period
  // ago. A request may start a job or a move, which must begin at the machine time of this moment
  // (not of the loop's wake-up), not run the idle time since the tick as motion in one burst.
  if (board_ && !board_->busy()) runMachine(monoMs());
}

bool Engine::init(int64_t now, std::string* error) {
  startMs_ = now;
  machineAnchorWall_ = now;
  timeScale_ = opt_.timeScale;
  timeStep_ = opt_.timeStep;
  // The clocks are set before the log opens and the board is built, so entries written meanwhile
  // can be stamped; machineMs() gives 0 until board_ exists. The lambdas capture this, so the
  // engine must stay at its address from here on.
  rec_.setClocks([this] { return wallMs(); }, [this] { return machineMs(); });
  if (!opt_.logFile.empty() && !rec_.openLog(opt_.logFile, error)) return false;
  for (const auto& f : opt_.faults) {
    std::string e;
    if (!faults_.arm(f, now, &e)) {
      *error = "fault preset: " + e;
      return false;
    }
  }
  try {
    board_ = std::make_unique<Board>(opt_, rec_, faults_);
  } catch (const std::runtime_error& e) {
    *error = e.what();
    return false;
  }
  // The presets were armed before the board existed, so it is told about them now.
  board_->faultsChanged(now);
  buildTable();
  return true;
}

std::string Engine::readyLine(int pid) const {
  // Fixed key order: {"ready":true,"tcp":PORT,"control":PORT,"udp":PORT,"pid":N}; null for a closed port.
  return "{\"ready\":true,\"tcp\":" + std::to_string(tcpPort_) +
         ",\"control\":" + (opt_.controlOff ? std::string("null") : std::to_string(controlPort_)) +
         ",\"udp\":" + (udpPort_ < 0 ? std::string("null") : std::to_string(udpPort_)) +
         ",\"pid\":" + std::to_string(pid) + "}";
}

void Engine::trace(const char* dir, const Bytes& b) const {
  if (opt_.verbose) std::cerr << "boardemu " << dir << " " << toHex(b) << "\n";
}

// ---------------------------------------------------------------------------------------------
// board port

void Engine::clientConnected(const std::string& peer, int64_t now) {
  client_ = Client{};
  client_.connected = true;
  client_.peer = peer;
  // Decided once per connection: clearing the fault later does not wake a client that was accepted
  // as silent.
  client_.silent = faults_.active(FaultId::AcceptSilent, now) != nullptr;
  board_->onConnect(now);
  rec_.add("connect", {{"peer", peer}, {"silent", client_.silent}});
}

// Safe to repeat: without a client it returns before recording or telling the board. A pending
// close request is dropped too, so that it cannot hit the next client.
void Engine::clientClosed(const std::string& why, int64_t now) {
  if (!client_.connected) return;
  rec_.add("disconnect", {{"peer", client_.peer}, {"why", why}});
  client_ = Client{};
  closeRequested_ = false;
  board_->onDisconnect(now);
}

// Only marks the wish; the client stays connected until the transport calls clientClosed().
// Without a client it does nothing, so beginReboot() can call it unconditionally. A later request
// replaces the reason.
void Engine::requestClose(const std::string& why) {
  if (!client_.connected) return;
  closeRequested_ = true;
  closeWhy_ = why;
}

bool Engine::takeCloseRequest(std::string* why) {
  if (!closeRequested_) return false;
  closeRequested_ = false;
  *why = closeWhy_;
  return true;
}

void Engine::clientBytes(const uint8_t* p, size_t n, int64_t now) {
  if (!client_.connected || client_.silent) return;
  // The loop rechecks the link for each byte because onFrame() may request a close, after which
  // the remaining bytes are ignored.
  for (size_t i = 0; i < n && client_.connected && !closeRequested_; ++i) {
    // A request that stalls between bytes is dropped, as the HMI drops a stalled answer.
    if (client_.parser.inFrame() && now - client_.lastByteMs > 3000) {
      rec_.add("frame_error", {{"reason", "pause inside a request above 3000 ms"}});
      client_.parser.reset();
    }
    auto ev = client_.parser.feed(p[i]);
    client_.lastByteMs = now;
    if (ev == FrameParser::Event::LengthError) {
      rec_.add("frame_error", {{"reason", "length byte"}, {"length", client_.parser.badLength()}});
    } else if (ev == FrameParser::Event::Frame) {
      onFrame(client_.parser.frame(), now);
    }
  }
}

void Engine::onFrame(const ParsedFrame& f, int64_t now) {
  catchUpIdleMachine();
  trace("<-", f.raw);
  client_.requestUs = monoUs();
  if (!f.checksumOk) {
    rec_.add("frame_error", {{"reason", "checksum"}, {"raw", toHex(f.raw)}});
    // Strict mode leaves a frame with a bad checksum unanswered; otherwise it is recorded and then
    // handled like a good one.
    if (opt_.strict) return;
  }
  // A single zero byte asks for the next frame only while frames are waiting; otherwise it goes to
  // the board as an ordinary request.
  if (f.payload.size() == 1 && f.payload[0] == 0 && !client_.chain.empty()) {
    // chainSent includes the first frame. With chainBreakAfter = 2 the first continuation gets
    // frame two, and the second finds 2 >= 2 and gets nothing. Values 0 and 1 both break at the
    // first continuation.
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
    return;
  }
  // Any other request abandons the unsent rest of the previous answer.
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
  e.symbol = r.symbol;
  e.data = std::move(data);
  e.length = f.payload.size();
  e.answer = answerText(r.payload);
  e.answerLength = r.payload.size();
  e.refused = r.refused;
  // Rounds up: kPacket bytes make 1 frame and kPacket + 1 make 2. An empty payload divides to 0,
  // so 1 is added for its empty frame.
  e.frames = (r.payload.size() + kPacket - 1) / kPacket + (r.payload.empty() ? 1 : 0);
  // Measures handling time only; the injected delay is recorded apart in delayMs.
  e.latencyUs = monoUs() - client_.requestUs;
  e.delayMs = r.delayMs;
  e.faults = r.firedFaults;
  rec_.addRequest(std::move(e));
  sendReply(std::move(r), now);
}

// Applies the reply's wire faults and queues the result. The damage goes to the first frame, and
// its order matters: re-encoding replaces the whole frame, so it comes first, and bytes are cut
// before junk is added, so that the cut hits the frame itself.
void Engine::sendReply(Reply r, int64_t now) {
  if (r.dropBefore) {
    requestClose("drop fault before the answer");
    return;
  }
  std::vector<Bytes> frames = splitPayload(r.payload);
  Bytes& first = frames.front();
  if (r.badChecksum || r.lengthByte) {
    size_t n = std::min(r.payload.size(), kPacket);
    first = encodeFrame(r.payload.data(), n, frames.size() > 1, r.lengthByte, r.badChecksum);
  }
  if (r.missingBytes > 0) {
    // Removes bytes just before the last one, keeping at least two leading bytes and the final
    // byte. From a 10-byte frame, 4 missing bytes leave the first five and the last; 100 are
    // capped at 7, leaving three. The frame must have at least 3 bytes or the subtraction wraps.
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
  std::vector<Bytes> sendNow;
  // Either all frames are queued at once, or only the first, with the others held in chain until
  // onFrame() sees continuation requests.
  if (r.noContinuationWait) {
    sendNow = std::move(frames);
  } else {
    for (size_t i = 1; i < frames.size(); ++i) client_.chain.push_back(std::move(frames[i]));
    frames.resize(1);
    sendNow = std::move(frames);
  }
  for (size_t i = 0; i < sendNow.size(); ++i) {
    Bytes& b = sendNow[i];
    if (i == 0 && r.dropMidFrame) {
      Bytes half(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
      // Half the frame goes out, then chunkSent() requests the close; the break keeps later frames
      // out of the queue.
      client_.out.push_back({half, due, true});
      break;
    }
    if (i == 0 && r.slowBytesMs > 0 && b.size() >= 2) {
      size_t h = b.size() / 2;
      client_.out.push_back({Bytes(b.begin(), b.begin() + static_cast<long>(h)), due});
      // The second half is due slowBytesMs after the first: 7 bytes go as 3, then 4.
      client_.out.push_back({Bytes(b.begin() + static_cast<long>(h), b.end()), due + r.slowBytesMs});
    } else {
      client_.out.push_back({std::move(b), due});
    }
  }
  // The reboot hangs on the last queued chunk, because beginReboot() clears the queue and would
  // cut off whatever was still in it.
  if (r.rebootAfter && !client_.out.empty()) {
    client_.out.back().rebootAfter = true;
    client_.out.back().rebootMode = r.rebootMode;
  }
}

void Engine::chunkSent(const Chunk& c, int64_t now) {
  trace("->", c.bytes);
  if (c.closeAfter) requestClose("drop fault inside a frame");
  // If c still lives in the output queue, beginReboot() destroys it, so c must not be read after
  // this call.
  if (c.rebootAfter) beginReboot(opt_.rebootMs, c.rebootMode, now);
}

void Engine::beginReboot(int downMs, int modeAfter, int64_t now) {
  listenerWanted_ = false;
  client_.out.clear();
  requestClose("board reboot");
  board_->beginReboot(now);
  int delay = board_->rebootDelayMs(downMs);
  rebootPending_ = true;
  rebootMode_ = modeAfter;
  // A negative delay means down with no set end; tick() then keeps asking the board. Otherwise now
  // = 1000 and delay = 500 bring the listener back at 1500.
  listenerBackMs_ = delay < 0 ? -2 : now + delay;
  rec_.add("reboot", {{"event", "down"}, {"down_ms", delay}, {"mode_after", modeAfter}});
}

// ---------------------------------------------------------------------------------------------
// time and the listener

void Engine::tick(int64_t now) {
  board_->tick(now);
  runMachine(now);
  if (auto mode = board_->takeRebootRequest()) beginReboot(opt_.rebootMs, *mode, now);
  if (rebootPending_) {
    if (listenerBackMs_ == -2 && board_->rebootDelayMs(0) >= 0) listenerBackMs_ = now;
    if (listenerBackMs_ >= 0 && now >= listenerBackMs_) {
      rebootPending_ = false;
      listenerBackMs_ = -1;
      board_->completeReboot(rebootMode_, now);
      listenerWanted_ = true;
    }
  } else if (auto f = faults_.active(FaultId::RefuseConnect, now); f && listenerWanted_) {
    listenerWanted_ = false;
    requestClose("connections refused on purpose");
    int ms = f->intParam("ms", -1);
    listenerBackMs_ = ms >= 0 ? now + ms : -2;
    // A timed refusal clears its fault at once, or the reopened listener would be closed again by
    // the next tick. Without ms the fault stays armed, and clearing it is what reopens the
    // listener.
    if (ms >= 0) faults_.clear(FaultId::RefuseConnect);
    rec_.add("listener", {{"event", "closed"}, {"ms", ms}});
  } else if (!listenerWanted_ && ((listenerBackMs_ >= 0 && now >= listenerBackMs_) ||
                                  (listenerBackMs_ == -2 && !faults_.active(FaultId::RefuseConnect, now)))) {
    listenerBackMs_ = -1;
    listenerWanted_ = true;
    rec_.add("listener", {{"event", "open"}});
  }
}

// Wall time at which the loop should next call in, at most 100 ms ahead. Negative candidates are
// ignored, and one already past means at once. Only the front chunk counts, as output goes in
// queue order.
int64_t Engine::nextDeadline(int64_t now) {
  int64_t next = now + 100;
  auto soon = [&](int64_t t) {
    if (t >= 0 && t < next) next = t;
  };
  if (!client_.out.empty()) soon(client_.out.front().dueMs);
  if (listenerBackMs_ >= 0) soon(listenerBackMs_);
  soon(board_->nextDeadline(now));
  if (behind_) soon(now);
  if (!timeStep_ && !timePaused_ && board_->busy()) {
    // The wall time of the next sample.
    double dt = std::max(1, opt_.sampleMs);
    // Inverse of machineTarget(), so timeScale_ must not be zero. With base 1000, anchor 5000,
    // scale 2, machine time 1400 and 10 ms samples: 5000 + 410 / 2 = 5205.
    soon(machineAnchorWall_ + static_cast<int64_t>((machineMs() + dt - machineBaseMs_) / timeScale_));
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// control channel

bool Engine::conditionMet(const std::string& expr) {
  if (expr == "connected=true") return client_.connected;
  if (expr == "connected=false") return !client_.connected;
  return board_->condition(expr);
}

// Needs board_, whose commands come first in the table. The handlers capture this and read the
// state when called, so help also lists commands added after the board's.
void Engine::buildTable() {
  table_ = board_->controlCommands();
  auto add = [&](const char* name, std::function<json(const ControlArgs&, int64_t)> run, const char* help) {
    table_.push_back({name, std::move(run), help});
  };
  add(
      "status",
      [this](const ControlArgs&, int64_t now) {
        json s = board_->status(now);
        s["ok"] = true;
        s["connected"] = client_.connected;
        s["client"] = client_.connected ? json(client_.peer) : json();
        s["tcp"] = tcpPort_;
        s["control"] = controlPort_;
        s["listening"] = listenerWanted_;
        s["time"] = {{"wall_ms", wallMs()},
                     {"machine_ms", machineMs()},
                     {"scale", timeScale_},
                     {"step", timeStep_},
                     {"paused", timePaused_}};
        s["faults"] = faults_.list();
        return s;
      },
      "{}: run mode, machine state, client, transfer, job, settings exchange, time, faults");
  add(
      "disconnect",
      [this](const ControlArgs&, int64_t) {
        bool was = client_.connected;
        // The reply is made before the transport closes the link, so a status request right after
        // may still show the client as connected.
        requestClose("control request");
        return controlOk({{"was_connected", was}});
      },
      "{}: drop the board-port client at once");
  add(
      "reboot",
      [this](const ControlArgs& a, int64_t now) {
        int down = a.integer32("delay_ms", 0, 600000, opt_.rebootMs);
        int mode = a.integer32("mode_after", 2, 3, 2);
        beginReboot(down, mode, now);
        return controlOk();
      },
      "{delay_ms?, mode_after: 2 | 3}: reboot as after GZ");
  add(
      "power_cycle",
      [this](const ControlArgs& a, int64_t now) {
        beginReboot(a.integer32("delay_ms", 0, 600000, opt_.rebootMs), 3, now);
        return controlOk();
      },
      "{delay_ms?}: power cycle, back running the installed application");
  add(
      "time",
      [this](const ControlArgs& a, int64_t now) {
        // The fields apply in this order, so record_samples already holds for the samples of a
        // step_ms in the same request.
        if (a.has("record_samples")) board_->recordSamples(a.flag("record_samples"));
        if (a.has("scale")) {
          double f = a.number("scale", 1e-6, 1e6);
          // Time up to now is run at the old scale before the switch. Without the rebase, 100 ms
          // spent at scale 1 would count as 1000 after a change to 10.
          runMachine(now);
          rebaseMachineClock(now);
          timeScale_ = f;
          timeStep_ = false;
          timePaused_ = false;
        }
        if (a.has("pause")) {
          runMachine(now);
          // On resuming, runMachine() does nothing because the pause still holds, and the rebase
          // moves the anchor to now, so the paused time is not caught up.
          rebaseMachineClock(now);
          timePaused_ = a.flag("pause");
        }
        if (a.has("step_ms")) {
          // The samples run before the reply: one request moves machine time by at most 10 minutes, so
          // that it cannot keep the emulator from its other clients for long.
          int64_t t = a.integer("step_ms", 0, 600000);
          // Machine time stops following the wall clock until a request gives a scale; pause =
          // false alone does not end step mode. The step itself runs even while paused.
          timeStep_ = true;
          board_->advanceMachine(machineMs() + t);
          rebaseMachineClock(now);
        }
        return controlOk(
            {{"machine_ms", machineMs()}, {"scale", timeScale_}, {"step", timeStep_}, {"paused", timePaused_}});
      },
      "{scale | pause | step_ms, record_samples?}: machine time faster or slower, paused, or advanced by steps");
  add(
      "records",
      [this](const ControlArgs& a, int64_t) {
        if (a.text("op", "") == "clear") {
          rec_.clear();
          return controlOk();
        }
        json recs = rec_.query(a.text("kind", ""), static_cast<uint64_t>(a.integer("since", 0, INT64_MAX, 0)),
                               static_cast<size_t>(a.integer("limit", 0, 1000000, 0)));
        return controlOk({{"records", recs}, {"last_seq", rec_.lastSeq()}});
      },
      "{kind?, since?, limit? | op: clear}: the record, filtered");
  add(
      "fault",
      [this](const ControlArgs& a, int64_t now) {
        const std::string op = a.text("op", "arm");
        if (op == "clear") {
          faults_.clear(a.text("name", ""));
        } else if (op == "list") {
          return controlOk({{"faults", faults_.list()}});
        } else {
          faults_.arm(a, now);
          rec_.add("fault", {{"event", "armed"}, {"spec", a.raw()}});
        }
        // Both arming and clearing reach this call, so the board can follow the change; list
        // returned earlier because it changes nothing.
        board_->faultsChanged(now);
        return controlOk({{"faults", faults_.list()}});
      },
      "{name, ...parameters, commands?, symbol?, index?, count?, at?, every?, after_ms? | op: clear | list}: arm, "
      "clear or list a fault (help lists the faults)");
  add(
      "help",
      [this](const ControlArgs&, int64_t) {
        return controlOk({{"commands", controlHelp(table_)}, {"faults", faultHelp()}});
      },
      "{}: this list, and the faults with their parameters");
}

json Engine::controlRequest(const json& req, int64_t now, PendingWait* wait) {
  catchUpIdleMachine();
  // req must already have a cmd key: operator[] on a const json does not check for a missing one.
  // controlLine() parses the line first.
  const std::string cmd = req["cmd"].get<std::string>();
  if (cmd == "wait") {
    ControlArgs a(req);
    PendingWait w{a.text("until", ""), now + a.integer("timeout_ms", 0, 3600000, 5000)};
    // Checked before any waiting, so a condition that already holds succeeds even with timeout_ms
    // = 0.
    if (conditionMet(w.expr)) return controlOk({{"met", w.expr}});
    // A caller that passes no wait slot cannot be answered later, so it gets the timeout error at
    // once.
    if (!wait) throw ControlError("timeout waiting for " + w.expr);
    *wait = w;
    return json();  // answered later
  }
  return dispatchControl(table_, req, now);
}

std::string Engine::controlLine(std::string_view text, int64_t now, PendingWait* wait) {
  try {
    json reply = controlRequest(parseControlLine(text), now, wait);
    // A null reply is the mark of a pending wait and becomes the empty string; real replies end in
    // a newline and are never empty.
    return reply.is_null() ? std::string() : line(reply);
  } catch (const ControlError& e) {
    return line(controlError(e.what()));
  } catch (const json::exception& e) {
    // The validation layer should have refused the request; record where it got through.
    rec_.add("control_error", {{"where", "control request"}, {"error", e.what()}});
    return line(controlError(std::string("bad value: ") + e.what()));
  }
}

// The condition is tested before the deadline, so one met just as time runs out still succeeds. A
// ControlError from the condition ends the wait with an error reply.
std::string Engine::checkWait(const PendingWait& w, int64_t now) {
  try {
    if (conditionMet(w.expr)) return line(controlOk({{"met", w.expr}}));
  } catch (const ControlError& e) {
    return line(controlError(e.what()));
  }
  if (now >= w.deadlineMs) return line(controlError("timeout waiting for " + w.expr));
  return {};
}

}  // namespace bemu
