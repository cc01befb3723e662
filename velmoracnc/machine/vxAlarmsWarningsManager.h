// The board's alarms and warnings as the program keeps them: the active alarm and warning, the lists of current
// alarms and warnings and both histories, each entry with its text in the user-interface language. It polls cheaply:
// the board publishes a rolling code per list, and a list is read from the board only when its code changed (or the
// language changed, which reads everything again). The moment an alarm or a warning comes up is logged.
//
// Threads: Update runs on the main thread (the CNC manager's update timer); the properties may be read from any
// thread and hand out copies of one complete pass. The board reads of a list hold the board lock and are finished
// before FLock is taken.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "vxCNCTypes.h"
#include "vxSysUtils.h"

class ICNCManager;
class TMessagesManager;

// Entries read of a board list at most.
constexpr int32_t kAlarmsCurrentMax = 20;
constexpr int32_t kAlarmsHistoryMax = 100;
// A stored rolling code that matches no code of the board: the next pass reads the list.
constexpr int8_t kRollingCodeUnknown = -128;

using TAlarmWarningInfos = std::vector<TAlarmWarningInfo>;

class TAlarmsWarningsManager {
 public:
  // Messages: the machine's custom messages for the texts of custom alarms and warnings (may answer nullptr).
  explicit TAlarmsWarningsManager(ICNCManager& CNCManager, std::function<const TMessagesManager*()> Messages = {});
  TAlarmsWarningsManager(const TAlarmsWarningsManager&) = delete;
  TAlarmsWarningsManager& operator=(const TAlarmsWarningsManager&) = delete;

  // One polling pass (main thread).
  void Update();

  TAlarmWarningInfo ActiveAlarmInfo() const;
  TAlarmWarningInfo ActiveWarningInfo() const;
  // Current lists in the board's order; histories newest first.
  TAlarmWarningInfos AlarmCurrentInfoArray() const;
  TAlarmWarningInfos AlarmHistoryInfoArray() const;
  TAlarmWarningInfos WarningCurrentInfoArray() const;
  TAlarmWarningInfos WarningHistoryInfoArray() const;
  bool HasAlarmsCurrent() const;
  bool HasAlarmsHistory() const;
  bool HasWarningsCurrent() const;
  bool HasWarningsHistory() const;

 private:
  // The four lists in the order they are read.
  enum TList : uint8_t { alCurrentAlarms, alAlarmsHistory, alCurrentWarnings, alWarningsHistory, alCount };

  // One list read from the board under its lock; false (Out empty) when a read failed.
  bool ReadList(TList List, TAlarmWarningInfos& Out);
  QString Text(bool Alarm, int32_t Code, int32_t Info1, int32_t Info2) const;
  // Everything emptied and every code unknown (not connected, or the pass failed).
  void Fail();

  ICNCManager& FCNCManager;
  std::function<const TMessagesManager*()> FMessages;

  mutable TSmartCriticalSection FLock;
  TAlarmWarningInfo FActiveAlarmInfo;
  TAlarmWarningInfo FActiveWarningInfo;
  TAlarmWarningInfos FLists[alCount];
  int32_t FCurrentAlarm = -1;
  QString FCurrentLanguage;
  int32_t FCurrentWarning = -1;
  bool FHas[alCount] = {false, false, false, false};
  int8_t FRollingCodes[alCount] = {kRollingCodeUnknown, kRollingCodeUnknown, kRollingCodeUnknown, kRollingCodeUnknown};
};
