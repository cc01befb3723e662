/*
 * Keeps alarms and warnings as two parallel sets, each with a bounded current list and a ring of
 * past entries, and mirrors them into symbols. Entries come in through raise or an armed fault,
 * and go out through writes to the reset symbols or control requests. Changes to a list end in
 * syncList, which rewrites its symbols from the list. The rolling codes are 7-bit counters stepped
 * to mark a change, and settle lets the board leave its alarm state after a reset or clear.
 */
#include "alarms.h"

#include "board.h"

#include <algorithm>

namespace bemu {

// Writing 0 to a reset symbol does nothing and gets no commandDone. ResetAlarms goes through
// resetCurrent, so an alarm whose cause is still active survives it, while ResetWarnings empties
// its list outright. The handlers capture this, so the object must outlive their registration.
void AlarmBuffers::registerWrites() {
  auto& c = b_.core;
  struct Reset {
    const char* symbol;
    bool alarm, history;
  };
  static const Reset resets[] = {{"INTFMON.ResetAlarms", true, false},
                                 {"INTFMON.ResetWarnings", false, false},
                                 {"INTFMON.ResetAlarmsHistory", true, true},
                                 {"INTFMON.ResetWarningsHistory", false, true}};
  for (const auto& r : resets) {
    b_.writes.on(c.need(r.symbol), [this, r](const SymbolWrite& w) {
      if (b_.core.syms.getInt(w.id) == 0) return;
      if (r.history) {
        clearHistory(r.alarm);
      } else if (r.alarm) {
        resetCurrent();
      } else {
        clearCurrent(false, -1);
      }
      b_.commandDone(w, true, r.history ? "history cleared" : "current list cleared");
    });
  }
}

void AlarmBuffers::sync() {
  syncList(alarms_, true);
  syncList(warnings_, false);
}

void AlarmBuffers::syncList(const AlarmList& l, bool alarm) {
  auto& syms = b_.core.syms;
  std::string p = alarm ? "ALARMS." : "WARNINGS.";
  syms.set(syms.find(p + "CurrentNum"), static_cast<double>(l.current.size()));
  syms.set(syms.find(p + "HistoryNum"), l.historyNum);
  syms.set(syms.find(p + "HistoryIdx"), l.historyIdx);
  int cur[4], his[4];
  for (int k = 0; k < 4; ++k) {
    cur[k] = syms.find(p + "CurrentBuffer" + std::to_string(k + 1));
    his[k] = syms.find(p + "HistoryBuffer" + std::to_string(k + 1));
  }
  for (size_t i = 0; i < AlarmList::kCurrent; ++i) {
    // Slots past the end of the list are written as zero entries; otherwise a removed alarm would
    // linger in the symbols.
    AlarmEntry e = i < l.current.size() ? l.current[i] : AlarmEntry{};
    int64_t v[4] = {e.epoch, e.code, e.info1, e.info2};
    // Each value is cut to a signed 32-bit word, so 4294967295 is stored as -1. Symbol elements
    // count from 1, hence i + 1.
    for (int k = 0; k < 4; ++k)
      syms.set(cur[k], static_cast<double>(static_cast<int32_t>(v[k])), static_cast<int>(i) + 1);
  }
  for (size_t i = 0; i < AlarmList::kHistory; ++i) {
    const AlarmEntry& e = l.history[i];
    int64_t v[4] = {e.epoch, e.code, e.info1, e.info2};
    for (int k = 0; k < 4; ++k)
      syms.set(his[k], static_cast<double>(static_cast<int32_t>(v[k])), static_cast<int>(i) + 1);
  }
}

// When the current list is full the new entry is left out of it, but still enters the history,
// steps both rolling codes and, for an alarm, reaches onAlarm. That call comes last, so the board
// reacts with lists and symbols already up to date.
void AlarmBuffers::raise(bool alarm, const AlarmEntry& e) {
  AlarmList& l = mut(alarm);
  if (l.current.size() < AlarmList::kCurrent) l.current.push_back(e);
  l.history[static_cast<size_t>(l.historyIdx)] = e;
  // historyIdx is the next slot to write and historyNum stops at 100. After 101 entries from
  // empty, the index is 1 and slot 0 holds the newest.
  l.historyIdx = (l.historyIdx + 1) % static_cast<int>(AlarmList::kHistory);
  l.historyNum = std::min(l.historyNum + 1, static_cast<int>(AlarmList::kHistory));
  l.rollCurrent = (l.rollCurrent + 1) & 127;
  l.rollHistory = (l.rollHistory + 1) & 127;
  syncList(l, alarm);
  b_.core.rec.add(alarm ? "alarm" : "warning",
                  {{"event", "raised"}, {"code", e.code}, {"info1", e.info1}, {"info2", e.info2}});
  if (alarm) b_.onAlarm(e.code);
}

void AlarmBuffers::raiseAlarm(int64_t code, int64_t info1, int64_t info2) {
  raise(true, {b_.core.clockEpoch(), code, info1, info2});
}

void AlarmBuffers::clearCurrent(bool alarm, int64_t code) {
  AlarmList& l = mut(alarm);
  size_t before = l.current.size();
  if (code < 0)
    l.current.clear();
  else
    l.current.erase(
        std::remove_if(l.current.begin(), l.current.end(), [&](const AlarmEntry& e) { return e.code == code; }),
        l.current.end());
  // A code that matched nothing leaves the rolling code alone, while clearing everything steps it
  // even if the list was already empty.
  if (l.current.size() != before || code < 0) l.rollCurrent = (l.rollCurrent + 1) & 127;
  syncList(l, alarm);
  b_.core.rec.add(alarm ? "alarm" : "warning", {{"event", "cleared"}, {"code", code}, {"remaining", l.current.size()}});
  settle(alarm, "alarms cleared");
}

void AlarmBuffers::raiseOnce(int64_t code) {
  for (const auto& e : alarms_.current)
    if (e.code == code) return;
  raiseAlarm(code);
}

void AlarmBuffers::resetCurrent() {
  AlarmList& l = alarms_;
  const size_t before = l.current.size();
  // An emergency input or a limit switch that is still active keeps its alarm.
  l.current.erase(std::remove_if(l.current.begin(), l.current.end(),
                                 [&](const AlarmEntry& e) { return !b_.alarmCauseActive(e.code); }),
                  l.current.end());
  l.rollCurrent = (l.rollCurrent + 1) & 127;
  syncList(l, true);
  b_.core.rec.add("alarm",
                  {{"event", "reset"}, {"removed", before - l.current.size()}, {"remaining", l.current.size()}});
  // Puts the emergency alarm back if its entry had been cleared earlier while the emergency stayed
  // active.
  if (b_.requests.emergencyActive()) raiseOnce(kAlarmEmergency);
  settle(true, "alarms reset");
}

void AlarmBuffers::settle(bool alarm, const char* why) {
  const int s = b_.core.m.state;
  // Only kAlarm and kLimit are left this way. Clearing warnings, or clearing alarms in another
  // state, does not touch the machine state.
  if (alarm && (s == kAlarm || s == kLimit)) b_.core.setState(b_.stateAtRest(), why);
}

void AlarmBuffers::clearHistory(bool alarm) {
  AlarmList& l = mut(alarm);
  l.history.fill(AlarmEntry{});
  l.historyNum = l.historyIdx = 0;
  l.rollHistory = (l.rollHistory + 1) & 127;
  syncList(l, alarm);
  b_.core.rec.add(alarm ? "alarm" : "warning", {{"event", "history cleared"}});
}

void AlarmBuffers::applyFaults(int64_t now) {
  auto& c = b_.core;
  // The armed faults are looked at only when their generation has changed, so a repeated call
  // returns here.
  if (faultsApplied_ == c.faults.generation()) return;
  faultsApplied_ = c.faults.generation();
  if (auto f = c.faults.take(FaultId::AlarmFlood, RequestContext{"ALARMS"}, now)) {
    // A full history ring with its index at the wrap, and `n` current alarms.
    const size_t n = static_cast<size_t>(std::clamp(f->intParam("n", 25), 0, static_cast<int>(AlarmList::kCurrent)));
    // Fills the lists directly rather than through raise, so onAlarm is not called. The 100 steps
    // bring historyIdx back to where it started, with codes 1000 to 1099 in the ring.
    for (int i = 0; i < static_cast<int>(AlarmList::kHistory); ++i) {
      AlarmEntry e{c.clockEpoch(), 1000 + i, i, 0};
      alarms_.history[static_cast<size_t>(alarms_.historyIdx)] = e;
      alarms_.historyIdx = (alarms_.historyIdx + 1) % static_cast<int>(AlarmList::kHistory);
      alarms_.current.push_back(e);
    }
    alarms_.historyNum = static_cast<int>(AlarmList::kHistory);
    // The loop let the list grow past its limit; this keeps the last n entries. With n = 25, codes
    // 1075 to 1099 remain.
    alarms_.current.erase(alarms_.current.begin(), alarms_.current.end() - static_cast<long>(n));
    alarms_.rollCurrent = (alarms_.rollCurrent + 1) & 127;
    alarms_.rollHistory = (alarms_.rollHistory + 1) & 127;
    syncList(alarms_, true);
    c.rec.add("fault", {{"name", f->name}, {"current", n}});
  }
  if (c.faults.take(FaultId::RollingCodeOnly, RequestContext{"ALARMS"}, now)) {
    // Steps the code while the list and its symbols stay as they are, so a reader sees a change
    // with no new content.
    alarms_.rollCurrent = (alarms_.rollCurrent + 1) & 127;
    c.rec.add("fault", {{"name", faultKind(FaultId::RollingCodeOnly).name}});
  }
}

void AlarmBuffers::clearAllCurrent() {
  alarms_.current.clear();
  warnings_.current.clear();
  sync();
}

json AlarmBuffers::control(const ControlArgs& a, bool alarm) {
  constexpr int64_t kWord = 0xFFFFFFFFll;  // entries are 32-bit words on the board
  const std::string op = a.text("op", "raise");
  if (op == "raise") {
    // The range admits a word in signed or unsigned form: -1 and 4294967295 end up as the same
    // symbol value in syncList.
    AlarmEntry e{a.integer("epoch", -kWord, kWord, b_.core.clockEpoch()), a.integer("code", -kWord, kWord),
                 a.integer("info1", -kWord, kWord, 0), a.integer("info2", -kWord, kWord, 0)};
    raise(alarm, e);
  } else if (op == "clear") {
    // A request without a code gets -1, which clears the whole current list.
    clearCurrent(alarm, a.integer("code", -1, kWord, -1));
  } else if (op == "clear_history") {
    clearHistory(alarm);
  } else {
    throw ControlError("op is raise, clear or clear_history");
  }
  const AlarmList& l = list(alarm);
  return controlOk({{"current", l.current.size()}, {"history", l.historyNum}});
}

}  // namespace bemu
