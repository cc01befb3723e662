// Alarms and warnings: the current lists, the history rings, their rolling codes and the
// ALARMS / WARNINGS symbols the HMI reads.
#pragma once

#include "control.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bemu {

class Board;

struct AlarmEntry {
  int64_t epoch = 0, code = 0, info1 = 0, info2 = 0;
};

struct AlarmList {
  static constexpr size_t kCurrent = 32, kHistory = 100;
  std::vector<AlarmEntry> current;
  std::array<AlarmEntry, kHistory> history{};
  int historyNum = 0, historyIdx = 0;
  int rollCurrent = 0, rollHistory = 0;
  AlarmEntry newest() const { return current.empty() ? AlarmEntry{} : current.back(); }
};

// Alarm codes the board raises on its own.
enum AlarmCode : int64_t {
  kAlarmEmergency = 2,
  kAlarmLimitSwitch = 3,  // the general limit input
  kAlarmLimitAxisX = 4,   // 4..9: the limit of axis X..C
  kAlarmPlasmaAntiCollision = 52,
  kAlarmUnsupportedInstruction = 61,
  kAlarmSpindleSpeed = 64,
  kAlarmInterpolator = 82,
  kAlarmStartInterpolation = 83,
  kAlarmWaitInputTimeout = 84,
  kAlarmProbing = 85,
  kAlarmHoming = 86,
  kAlarmTargetOutOfBounds = 90,
  kAlarmPcDisconnected = 162,
};

class AlarmBuffers {
 public:
  explicit AlarmBuffers(Board& board) : b_(board) {}
  void registerWrites();
  void sync();

  // Adds an entry; an alarm also stops the machine and aborts a running job.
  void raise(bool alarm, const AlarmEntry& e);
  void raiseAlarm(int64_t code, int64_t info1 = 0, int64_t info2 = 0);
  // Raises the alarm unless it is already current.
  void raiseOnce(int64_t code);
  // Removes the current entries of a code (every entry for a negative code).
  void clearCurrent(bool alarm, int64_t code);
  // ResetAlarms: the current alarms whose cause is gone are removed.
  void resetCurrent();
  void clearHistory(bool alarm);
  void clearAllCurrent();

  const AlarmList& list(bool alarm) const { return alarm ? alarms_ : warnings_; }
  bool alarmPending() const { return !alarms_.current.empty(); }

  json control(const ControlArgs& args, bool alarm);
  // Faults that fill the lists (alarm_flood) or touch a rolling code alone (rolling_code_only).
  void applyFaults(int64_t now);

 private:
  void syncList(const AlarmList& l, bool alarm);
  // After a change of the current alarms the board shows the state their causes leave.
  void settle(bool alarm, const char* why);
  AlarmList& mut(bool alarm) { return alarm ? alarms_ : warnings_; }
  Board& b_;
  AlarmList alarms_, warnings_;
  uint64_t faultsApplied_ = 0;
};

}  // namespace bemu
