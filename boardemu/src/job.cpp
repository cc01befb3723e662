/*
 * Runs the program transfer as a handshake over the IMED symbols and ties it to the life of one
 * job. A start puts the transfer in the wanted state; once the HMI accepts, the board asks for a
 * block by number in tr_.in, and the HMI answers by writing the same number to the output index,
 * which makes the board copy the data words. The words collect in one stream that is read ahead
 * for the program end. The members of tr_ are what counts: syncSymbols() writes them over the
 * symbols, so a change to tr_ needs that call afterwards to become visible.
 */
#include "job.h"

#include "board.h"

#include <algorithm>

namespace bemu {

// The array follows the order of the Job enumerators, which are its indices; a new enumerator
// needs its name at the same place.
const char* JobControl::jobName(Job j) {
  static const char* names[] = {"none", "running", "paused", "finished", "aborted"};
  return names[static_cast<int>(j)];
}

int JobControl::syncroFromName(const std::string& name) {
  static const std::pair<const char*, int> names[] = {{"idle", kSyncroIdle},
                                                      {"requested", kSyncroWanted},
                                                      {"accepted", kSyncroAccepted},
                                                      {"running", kSyncroRunning},
                                                      {"done", kSyncroDone}};
  for (auto [n, v] : names)
    if (name == n) return v;
  return -1;
}

void JobControl::registerWrites() {
  auto& c = b_.core;
  auto value = [this](const SymbolWrite& w) { return b_.core.syms.getInt(w.id, w.first); };
  b_.writes.on(c.ids.syncro, [this, value](const SymbolWrite& w) {
    int v = static_cast<int>(value(w));
    auto& c = b_.core;
    // Acceptance counts only while the board is asking for a program. Any other value is just
    // recorded, and syncSymbols() below puts the board's own state back over what was written.
    if (v == kSyncroAccepted && tr_.syncro == kSyncroWanted) {
      tr_.isoCrc = c.syms.getInt(c.ids.isoCrc);
      // The comparison has to come before fileCrc is overwritten, since only a changed program
      // advances the run invalidation.
      if (static_cast<int32_t>(tr_.isoCrc) != c.m.fileCrc) c.advanceRunInvalidation();
      c.m.fileCrc = static_cast<int32_t>(tr_.isoCrc);
      tr_.total = c.syms.getInt(c.ids.total);
      // The HMI sends block n only while OutputBlockIndex < n and never resets it itself.
      if (c.faults.take(FaultId::TransferKeepOutputIndex, RequestContext{"TRANSFER"}, w.nowMs))
        c.rec.add("fault", {{"name", faultKind(FaultId::TransferKeepOutputIndex).name}});
      else
        tr_.out = 0;
      tr_.syncro = kSyncroRunning;
      askFor(1);
      c.rec.add("transfer", {{"event", "accepted"}, {"total_blocks", tr_.total}, {"iso_crc", tr_.isoCrc}});
    } else {
      c.rec.add("transfer", {{"event", "syncro ignored"}, {"value", v}, {"state", tr_.syncro}});
    }
    syncSymbols();
  });
  b_.writes.on(c.ids.total, [this, value](const SymbolWrite& w) {
    tr_.totalHistory.push_back(value(w));
    // Outside a running transfer the value only goes into the history; the acceptance above reads
    // the symbol itself, so a total written earlier is still picked up.
    if (tr_.syncro == kSyncroRunning) tr_.total = value(w);
    b_.core.rec.add("transfer", {{"event", "total_blocks"}, {"value", value(w)}});
  });
  b_.writes.on(c.ids.out, [this, value](const SymbolWrite& w) {
    tr_.out = value(w);
    takeBlock(w.nowMs);
  });
  b_.writes.on(c.ids.jobExec, [this, value](const SymbolWrite& w) {
    auto& c = b_.core;
    if (value(w) != 0) return;
    if (c.m.jobExec == kJobExecAborted || c.m.jobExec == kJobExecFinished) {
      if (auto f = c.faults.active(FaultId::JobEndNoAck, w.nowMs)) {
        c.rec.add("fault", {{"name", f->name}});
        return;
      }
      c.m.jobExec = kJobExecNone;
      // The finished transfer returns to idle only here, with the acknowledgement of the job's
      // end, not when its last block arrives.
      if (tr_.syncro == kSyncroDone) {
        tr_.syncro = kSyncroIdle;
        syncSymbols();
      }
      c.rec.add("job", {{"event", "end acknowledged"}});
    } else {
      c.m.jobExec = kJobExecNone;
    }
  });
  b_.writes.on(c.need("INTFMON.StartJob"), [this, value](const SymbolWrite& w) {
    if (value(w) != 0) start(w.nowMs);
    // Cleared whether or not start() took the job, so a refused start does not stay set in the
    // symbol.
    b_.core.syms.set(w.id, 0);
  });
  // Pause and continue act on a running job; stop also ends homing, jog and the other activities.
  b_.writes.on(c.need("INTFMON.PauseJob"), [this, value](const SymbolWrite& w) {
    if (value(w) == 0) return;
    // In smRetract the board is already pausing: Z lifts, then it shows smPause.
    const int state = b_.core.m.state;
    if (b_.scan.pause()) return b_.commandDone(w, true, "scan paused");
    bool taken = job_ == Job::Running && state == kRun;
    if (taken) b_.executor.pause();
    b_.commandDone(w, taken, taken ? "paused" : state == kRetract ? "already pausing" : "no running job");
  });
  b_.writes.on(c.need("INTFMON.ResumeJob"), [this, value](const SymbolWrite& w) {
    if (value(w) == 0) return;
    if (b_.scan.resume()) return b_.commandDone(w, true, "scan continued");
    // Pausing from here leaves job_ at Running and the pause is seen in the machine state, hence
    // the test for both.
    bool taken = job_ == Job::Running && b_.core.m.state == kPause;
    if (taken) b_.executor.resume();
    b_.commandDone(w, taken, taken ? "continued" : "no paused job");
  });
  b_.writes.on(c.need("INTFMON.StopJob"), [this, value](const SymbolWrite& w) {
    if (value(w) == 0) return;
    bool taken = active();
    if (taken) b_.executor.stop("stopped");
    // Evaluated left to right with short circuit: a job is stopped alone, and the other activities
    // are asked only when neither a job nor a scan was there to stop.
    bool other = !taken && (b_.scan.stop() || b_.functions.stopActivity());
    b_.commandDone(w, taken || other, taken ? "job stopped" : other ? "activity stopped" : "nothing to stop");
  });
}

int JobControl::waitingBlocks() const {
  // A block is 94 words and counts as waiting until its last word is consumed: with 3 blocks
  // received and 100 words consumed, 100 / 94 = 1 is taken and 2 wait. The min below keeps the
  // unsigned subtraction from wrapping when more words are consumed than blocks are listed.
  size_t taken = b_.executor.consumedWords() / 94;
  return static_cast<int>(tr_.blocks.size() - std::min(tr_.blocks.size(), taken));
}

bool JobControl::bufferFull() const { return active() && waitingBlocks() >= b_.core.opt.bufferBlocks; }

int JobControl::syncroShown(bool monitor) const {
  // A fault shows SyncroState values the HMI does not expect, in the symbol, the monitor or both.
  if (const Fault* f = b_.core.faults.active(FaultId::TransferState, monoMs())) {
    const std::string where = f->strParam("where", "both");
    if (where == "both" || where == (monitor ? "monitor" : "symbol")) return f->intParam("value", 5);
  }
  return tr_.syncro;
}

void JobControl::syncSymbols() {
  auto& c = b_.core;
  // The symbol may show a fault's value, while tr_.syncro keeps the real one that the handshake
  // decides on.
  c.syms.set(c.ids.syncro, syncroShown(false));
  c.syms.set(c.ids.in, static_cast<double>(tr_.in));
  c.syms.set(c.ids.out, static_cast<double>(tr_.out));
  // Whole percent, rounded down and capped at 100: 3 of 8 blocks show 37. A total of 0 shows 0
  // instead of dividing by it.
  c.m.programTransferred =
      tr_.total > 0 ? static_cast<int>(std::min<int64_t>(100, int64_t(tr_.blocks.size()) * 100 / tr_.total)) : 0;
  // Without an active job the level is 0. The divisor is at least 1, so a buffer size of 0 cannot
  // divide by zero.
  c.m.bufferLevel = active() ? std::min(100, waitingBlocks() * 100 / std::max(1, c.opt.bufferBlocks)) : 0;
}

// Only sets tr_.in; the callers publish it with syncSymbols() afterwards.
void JobControl::askFor(int64_t block) {
  auto& c = b_.core;
  int64_t now = monoMs();
  // A stall leaves tr_.in unchanged. As it then still equals tr_.out, a later requestAhead() can
  // make the request again.
  if (c.faults.take(FaultId::TransferStall, RequestContext{"TRANSFER"}, now)) {
    c.rec.add("fault", {{"name", faultKind(FaultId::TransferStall).name}, {"block", block}});
    return;
  }
  if (auto f = c.faults.take(FaultId::TransferBadIndex, RequestContext{"TRANSFER"}, now)) {
    const std::string kind = f->strParam("kind", "zero");
    // With tr_.in at 5, a total of 10 and k at 1, "beyond" asks for 11, "repeat" for 5, "back" for
    // 4, and any other kind for 0.
    int64_t asked = kind == "beyond"   ? tr_.total + f->intParam("k", 1)
                    : kind == "repeat" ? tr_.in
                    : kind == "back"   ? std::max<int64_t>(1, tr_.in - 1)
                                       : 0;
    c.rec.add("fault", {{"name", f->name}, {"kind", kind}, {"asked", asked}});
    tr_.in = asked;
    return;
  }
  tr_.in = block;
}

void JobControl::requestAhead() {
  // Equal indices mean that the last block asked for has arrived; asking earlier would move tr_.in
  // past a block still on its way. This resumes the requests that takeBlock() held back because
  // the buffer was full.
  if (tr_.syncro == kSyncroRunning && tr_.in == tr_.out && !tr_.endSeen && !bufferFull()) askFor(tr_.in + 1);
  syncSymbols();
}

// Copies the value as it is, without the checks or actions of the write handlers: setting the
// output index here takes no block, and setting the state to accepted does not begin a transfer.
void JobControl::adoptSymbol(int id) {
  auto& c = b_.core;
  if (id == c.ids.syncro)
    tr_.syncro = static_cast<int>(c.syms.getInt(id));
  else if (id == c.ids.in)
    tr_.in = c.syms.getInt(id);
  else if (id == c.ids.out)
    tr_.out = c.syms.getInt(id);
  else if (id == c.ids.total)
    tr_.total = c.syms.getInt(id);
}

// The conditions are tried in order and the first that fails gives the reason. The executor comes
// last because starting it has an effect, which must not happen when another condition refuses the
// job.
bool JobControl::start(int64_t now) {
  auto& c = b_.core;
  std::string why;
  if (c.m.state != kIdle)
    why = std::string("state ") + stateName(c.m.state);
  else if (!c.startAllowed())
    why = "start not allowed (axes not homed)";
  else if (b_.alarms.alarmPending())
    why = "alarm pending";
  else if (!b_.executor.start(c.opt.motion, &why))
    why = "executor: " + why;
  if (!why.empty()) {
    c.rec.add("job", {{"event", "start refused"}, {"why", why}});
    return false;
  }
  // Saved first because the next line clears the whole transfer, including the output index that
  // the fault wants kept.
  const int64_t keepOut = tr_.out;
  tr_ = Transfer{};
  if (c.faults.active(FaultId::TransferKeepOutputIndex, now)) tr_.out = keepOut;
  tr_.syncro = kSyncroWanted;
  if (c.faults.take(FaultId::TransferNeverRequest, RequestContext{"TRANSFER"}, now)) tr_.syncro = kSyncroIdle;
  job_ = Job::Running;
  c.m.jobExec = kJobExecRunning;
  c.m.progEndedOk = false;
  c.m.jobCanContinue = false;
  c.m.gcodeLine = c.m.gcodeId = 0;
  c.setState(kRun, "job start");
  syncSymbols();
  c.rec.add("job", {{"event", "start"}, {"backend", b_.executor.backendName()}});
  return true;
}

void JobControl::runLocal(std::vector<int32_t> words, int64_t now) {
  // Must run before the fields are filled, because start() replaces tr_. When it refuses, the
  // exception leaves the previous transfer as it was.
  if (!start(now)) throw ControlError("the job did not start (see the record)");
  tr_.local = true;
  tr_.syncro = kSyncroDone;
  tr_.stream = std::move(words);
  // Rounds up to whole blocks: 94 words make 1 block, 95 make 2, none make 0.
  tr_.total = static_cast<int64_t>((tr_.stream.size() + 93) / 94);
  // Empty entries stand for the blocks, as only their number matters to waitingBlocks() and the
  // percentages; the words themselves are in the stream.
  for (int64_t k = 0; k < tr_.total; ++k) tr_.blocks.emplace_back();
  tr_.endSeen = true;
  syncSymbols();
  b_.core.rec.add("transfer", {{"event", "local program"}, {"words", tr_.stream.size()}});
}

void JobControl::end(int code, const std::string& reason) {
  // A second call for the same job does nothing, so the first code and reason stand.
  if (!active()) return;
  auto& c = b_.core;
  // Set before syncSymbols() below, which then sees no active job and shows an empty buffer.
  job_ = code == kJobExecFinished ? Job::Finished : Job::Aborted;
  c.m.jobExec = code;
  c.m.progEndedOk = code == kJobExecFinished;
  c.m.jobCanContinue = false;
  for (int a = 0; a < kAxes; ++a) c.syms.set(c.ids.lastStop, c.m.joint[a], a + 1);
  // A transfer cut short also ends as done, so that the acknowledgement of the job's end can bring
  // it back to idle.
  if (tr_.syncro == kSyncroWanted || tr_.syncro == kSyncroRunning) tr_.syncro = kSyncroDone;
  // Only an abort switches these off here; a finished job leaves them as they are.
  if (code == kJobExecAborted) b_.functions.spindleAndCoolantOff();
  b_.executor.reset();
  b_.requests.withdraw(reason);
  syncSymbols();
  c.m.waitingBlock = false;
  c.m.feedTarget = 0;
  for (int a = 0; a < kAxes; ++a) c.m.velocity[a] = 0;
  // A pending alarm takes precedence, so the end of the job does not hide it behind the idle
  // state.
  const int after = b_.alarms.alarmPending() ? kAlarm : kIdle;
  if (auto f = c.faults.active(FaultId::JobEndInRun, monoMs())) {
    // The end shows while the board still reports smRun.
    stateAfter_ = after;
    stateAfterMs_ = monoMs() + f->intParam("ms", 1000);
    c.rec.add("fault", {{"name", f->name}});
  } else {
    c.setState(after, reason);
  }
  const int32_t* j = c.m.joint;
  c.rec.add("job", {{"event", code == kJobExecFinished ? "finished" : "aborted"},
                    {"reason", reason},
                    {"line", c.m.gcodeLine},
                    {"id", c.m.gcodeId},
                    {"stop_position", {j[0], j[1], j[2], j[3], j[4], j[5]}}});
}

void JobControl::tick(int64_t now) {
  if (stateAfterMs_ >= 0 && now >= stateAfterMs_) {
    // Cleared before acting, so the late change happens once; -1 means that none is due. The time
    // passed in must come from the same clock as monoMs(), which set the deadline.
    stateAfterMs_ = -1;
    // If the state has left smRun in the meantime, for example through an alarm, the late change
    // is dropped rather than overwriting it.
    if (b_.core.m.state == kRun) b_.core.setState(stateAfter_, "job end shown late");
  }
}

// Drops the job without the steps of end(): no stop position, end code or state change is set, and
// a late state change still due is cancelled.
void JobControl::reset() {
  stateAfterMs_ = -1;
  b_.executor.reset();
  job_ = Job::None;
  tr_ = Transfer{};
  syncSymbols();
}

void JobControl::takeBlock(int64_t now) {
  auto& c = b_.core;
  // Only the block asked for is taken. A repeated or skipped number would put words into the
  // stream twice or out of order.
  if (tr_.syncro != kSyncroRunning || tr_.out != tr_.in) {
    c.rec.add("transfer", {{"event", "output index ignored"}, {"out", tr_.out}, {"in", tr_.in}, {"state", tr_.syncro}});
    return;
  }
  std::vector<int32_t> words(94);
  // The symbol's elements count from 1. The HMI must have written the data before the output
  // index, since that write triggers this copy.
  for (int i = 0; i < 94; ++i) words[i] = static_cast<int32_t>(c.syms.getInt(c.ids.data, i + 1));
  tr_.blocks.push_back(words);
  tr_.stream.insert(tr_.stream.end(), words.begin(), words.end());
  c.rec.add("transfer", {{"event", "block"}, {"block", tr_.in}, {"words", words}});
  readAhead(now);
  if (tr_.bad) return;
  // Both are needed: with a total of 3, a program end found in block 2 still lets block 3 be
  // requested, and the transfer is done once that has come.
  if (tr_.endSeen && tr_.in >= tr_.total) {
    tr_.syncro = kSyncroDone;
    c.rec.add("transfer", {{"event", "done"}, {"blocks", tr_.blocks.size()}, {"commands", tr_.commands}});
  } else if (!bufferFull()) {
    askFor(tr_.in + 1);
  }
  syncSymbols();
}

// The board follows the commands up to the program end as they arrive: the transfer is complete
// with the end, and a bad stream is an alarm at once.
void JobControl::readAhead(int64_t now) {
  auto& c = b_.core;
  while (!tr_.endSeen && !tr_.bad) {
    CanonCommand cmd;
    auto st = tr_.reader.next(tr_.stream, tr_.readPos, cmd);
    // A command may continue in the next block. The loop stops here and goes on from readPos when
    // takeBlock() has appended more words.
    if (st == CanonReader::Status::NeedMore) break;
    if (st == CanonReader::Status::Bad) {
      tr_.bad = true;
      break;
    }
    ++tr_.commands;
    if (cmd.line != 0) tr_.lastLine = static_cast<int32_t>(cmd.line);
    if (isProgramEnd(cmd.code)) tr_.endSeen = true;
  }
  if (tr_.bad) {
    c.rec.add("transfer", {{"event", "bad stream"}, {"position", tr_.readPos}});
    b_.alarms.raiseAlarm(kAlarmUnsupportedInstruction, tr_.lastLine, 0);
    syncSymbols();
  }
  (void)now;
}

// Reports the board's own values, not those a fault shows in the symbols.
json JobControl::status() const {
  return {{"syncro", tr_.syncro},        {"in", tr_.in},          {"out", tr_.out},         {"total_blocks", tr_.total},
          {"blocks", tr_.blocks.size()}, {"iso_crc", tr_.isoCrc}, {"end_seen", tr_.endSeen}};
}

json JobControl::control(const ControlArgs&) {
  json blocks = json::array();
  // Blocks are numbered by arrival from 1, whatever index was asked for. For a local program their
  // word lists are empty and the words appear only under "stream".
  for (size_t i = 0; i < tr_.blocks.size(); ++i) blocks.push_back({{"block", i + 1}, {"words", tr_.blocks[i]}});
  return controlOk({{"syncro", tr_.syncro},
                    {"total_blocks", tr_.total},
                    {"total_blocks_history", tr_.totalHistory},
                    {"iso_crc", tr_.isoCrc},
                    {"in", tr_.in},
                    {"out", tr_.out},
                    {"end_seen", tr_.endSeen},
                    {"blocks", blocks},
                    {"stream", tr_.stream}});
}

}  // namespace bemu
