/*
 * Polls the board's alarm and warning state and publishes it to readers on other threads. A pass
 * of Update takes flags, rolling codes and the active entries from the data monitor, compares the
 * codes with those kept from the last pass, and has ReadList fetch only the lists that differ. The
 * pass works on local copies and takes FLock twice, briefly: once to copy the stored state, once
 * to store the results. The getters copy under the same lock. When there is no valid data or the
 * pass throws, Fail empties everything and forgets the codes, so the next good pass reads it all
 * again.
 */
#include "vxAlarmsWarningsManager.h"

#include "vxAlarmsWarningsTexts.h"
#include "vxCNCLogManager.h"
#include "vxCNCManagerPrivate.h"
#include "vxGNUGetTextUtils.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxTargetKyronAccess.h"

#include <algorithm>
#include <utility>

namespace {

// The board symbols of one list.
struct TAlarmListSymbols {
  const char* Count;
  const char* Index;       // ring position of the next entry; histories only
  const char* Buffers[4];  // time (Unix seconds, UTC), code, info 1, info 2
  // Caps the board's count, and with it the length of the buffer reads.
  int32_t Max;
  // Chooses between the alarm texts and the warning texts for the entries.
  bool Alarm;
};

// Indexed directly by TList, so the rows must stay in the order of that enum.
const TAlarmListSymbols kAlarmListSymbols[] = {
    {"ALARMS.CurrentNum",
     nullptr,
     {"ALARMS.CurrentBuffer1", "ALARMS.CurrentBuffer2", "ALARMS.CurrentBuffer3", "ALARMS.CurrentBuffer4"},
     kAlarmsCurrentMax,
     true},
    {"ALARMS.HistoryNum",
     "ALARMS.HistoryIdx",
     {"ALARMS.HistoryBuffer1", "ALARMS.HistoryBuffer2", "ALARMS.HistoryBuffer3", "ALARMS.HistoryBuffer4"},
     kAlarmsHistoryMax,
     true},
    {"WARNINGS.CurrentNum",
     nullptr,
     {"WARNINGS.CurrentBuffer1", "WARNINGS.CurrentBuffer2", "WARNINGS.CurrentBuffer3", "WARNINGS.CurrentBuffer4"},
     kAlarmsCurrentMax,
     false},
    {"WARNINGS.HistoryNum",
     "WARNINGS.HistoryIdx",
     {"WARNINGS.HistoryBuffer1", "WARNINGS.HistoryBuffer2", "WARNINGS.HistoryBuffer3", "WARNINGS.HistoryBuffer4"},
     kAlarmsHistoryMax,
     false},
};

// The board's epoch seconds count up from 1970 as an unsigned 32-bit number.
TAPIDateTime EpochDateTime(int32_t Epoch) {
  TAPIDateTime t;
  // The inner cast stops sign extension: a word read as -2147483648 becomes 2147483648, a moment
  // in January 2038, instead of a date before 1970.
  t.SetFromMKTimeUTC(static_cast<int64_t>(static_cast<uint32_t>(Epoch)));
  return t;
}

}  // namespace

TAlarmsWarningsManager::TAlarmsWarningsManager(ICNCManager& CNCManager,
                                               std::function<const TMessagesManager*()> Messages)
    : FCNCManager(CNCManager), FMessages(std::move(Messages)) {
  FActiveAlarmInfo.Init();
  FActiveWarningInfo.Init();
  // The codes start as unknown, so the first pass reads the lists whether or not the language has
  // changed since.
  FCurrentLanguage = DefaultInstance().GetCurrentLocaleName();
}

QString TAlarmsWarningsManager::Text(bool Alarm, int32_t Code, int32_t Info1, int32_t Info2) const {
  TAlarmTextsSource source;
  source.Messages = FMessages ? FMessages() : nullptr;
  {
    // Only the language needs the lock; it is released before the text is built. ReadList and
    // Update both call this without holding FLock.
    TCriticalSectionLocker lock(FLock);
    source.Language = FCurrentLanguage;
  }
  return Alarm ? GetAlarmText(Code, Info1, Info2, source) : GetWarningText(Code, Info1, Info2, source);
}

void TAlarmsWarningsManager::Fail() {
  TCriticalSectionLocker lock(FLock);
  FActiveAlarmInfo.Init();
  FActiveWarningInfo.Init();
  for (int i = 0; i < alCount; ++i) {
    FLists[i].clear();
    // With the flags cleared, an alarm still standing after a reconnection counts as newly come up
    // and is logged again.
    FHas[i] = false;
    FRollingCodes[i] = kRollingCodeUnknown;
  }
}

bool TAlarmsWarningsManager::ReadList(TList List, TAlarmWarningInfos& Out) {
  Out.clear();
  const TAlarmListSymbols& s = kAlarmListSymbols[List];
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  if (access == nullptr) return false;
  Kyrel_LONG_DynArray buffers[4];
  int32_t n = 0;
  int32_t index = 0;
  {
    // Count, ring index and buffers of one moment.
    TTargetKyronLock board(*access);
    int32_t count = 0;
    if (!access->ReadValue(count, s.Count, kBoardCommandRetries)) return false;
    n = std::min(count, s.Max);
    // An empty list is a success: Out stays empty and no buffer is read.
    if (n <= 0) return true;
    if (s.Index != nullptr && !access->ReadValue(index, s.Index, kBoardCommandRetries)) return false;
    for (int k = 0; k < 4; ++k) {
      // A short answer counts as a failure, because the loop below indexes all four buffers up to
      // n - 1.
      if (!access->ReadValues(buffers[k], {s.Buffers[k], 1, n}, kBoardCommandRetries) ||
          static_cast<int32_t>(buffers[k].size()) != n)
        return false;
    }
  }
  Out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // A history is a ring whose index names the next entry to be written: newest first.
    int32_t e = i;
    // With n = 5 and index = 2 the entries are taken in the order 1, 0, 4, 3, 2. The 64-bit sum
    // cannot overflow, and the second "+ n) % n" brings the result of a negative index back into
    // 0..n-1.
    if (s.Index != nullptr) e = static_cast<int32_t>(((int64_t{index} + n - 1 - i) % n + n) % n);
    const auto at = static_cast<size_t>(e);
    TAlarmWarningInfo info;
    info.DateTime = EpochDateTime(buffers[0][at]);
    info.Code = buffers[1][at];
    info.Info1 = buffers[2][at];
    info.Info2 = buffers[3][at];
    // Text takes FLock, so this loop runs after the board lock has been released.
    info.Text = Text(s.Alarm, info.Code, info.Info1, info.Info2);
    Out.push_back(std::move(info));
  }
  return true;
}

void TAlarmsWarningsManager::Update() {
  try {
    TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
    if (m == nullptr || FCNCManager.ConnectionState() != cncs_Connected || !IsValidValueState(m->ValueStateBlockA())) {
      Fail();
      return;
    }
    const bool has[alCount] = {m->ThereAreAlarmsInBuffer(), m->ThereAreAlarmsHistoryInBuffer(),
                               m->ThereAreWarningsInBuffer(), m->ThereAreWarningsHistoryInBuffer()};

    // A new user-interface language makes every text again.
    int8_t stored[alCount];
    TAlarmWarningInfo a, w;
    int32_t currentAlarm, currentWarning;
    {
      TCriticalSectionLocker lock(FLock);
      const QString language = DefaultInstance().GetCurrentLocaleName();
      // Compared without regard to case. Unknown codes differ from the board's, which rebuilds the
      // active entries as well as the lists; the copy to stored must follow so that this same pass
      // sees them.
      if (language.toUpper() != FCurrentLanguage.toUpper()) {
        FCurrentLanguage = language;
        std::fill(std::begin(FRollingCodes), std::end(FRollingCodes), kRollingCodeUnknown);
      }
      std::copy(std::begin(FRollingCodes), std::end(FRollingCodes), std::begin(stored));
      a = FActiveAlarmInfo;
      w = FActiveWarningInfo;
      currentAlarm = FCurrentAlarm;
      currentWarning = FCurrentWarning;
    }
    // Taken before the lists are read: if the board changes a list meanwhile, its newer code
    // differs from the one stored here and the next pass reads it again.
    const int8_t codes[alCount] = {m->RollingCodeAlarms(), m->RollingCodeAlarmsHistory(), m->RollingCodeWarnings(),
                                   m->RollingCodeWarningsHistory()};

    // The active alarm and warning.
    try {
      if (!has[alCurrentAlarms]) a.Init();
      if (!has[alCurrentWarnings]) w.Init();
      // Either difference is enough: with the rolling code still 7, an active alarm going from 12
      // to 15 is rebuilt too.
      if (codes[alCurrentAlarms] != stored[alCurrentAlarms] || currentAlarm != m->CurrentAlarmCode()) {
        a.Init();
        if (m->CurrentAlarmCode() != 0) {
          a.DateTime = EpochDateTime(m->CurrentAlarmEpoch());
          a.Code = m->CurrentAlarmCode();
          a.Info1 = m->CurrentAlarmInfo1();
          a.Info2 = m->CurrentAlarmInfo2();
          a.Text = Text(true, a.Code, a.Info1, a.Info2);
        }
      }
      if (codes[alCurrentWarnings] != stored[alCurrentWarnings] || currentWarning != m->CurrentWarningCode()) {
        w.Init();
        if (m->CurrentWarningCode() != 0) {
          w.DateTime = EpochDateTime(m->CurrentWarningEpoch());
          w.Code = m->CurrentWarningCode();
          w.Info1 = m->CurrentWarningInfo1();
          w.Info2 = m->CurrentWarningInfo2();
          w.Text = Text(false, w.Code, w.Info1, w.Info2);
        }
      }
    } catch (...) {
      // Caught here so that a failure in the active entries costs only those two; the lists are
      // still brought up to date.
      LogCaughtException(lcCNCManager, Q_FUNC_INFO, "active alarm and warning");
      a.Init();
      w.Init();
    }

    // The lists whose code changed, read before FLock is taken.
    TAlarmWarningInfos lists[alCount];
    bool replace[alCount] = {false, false, false, false};
    for (int i = 0; i < alCount; ++i) {
      // A skipped list keeps replace false, so its empty local vector does not overwrite the
      // stored entries.
      if (codes[i] == stored[i]) continue;
      ReadList(static_cast<TList>(i), lists[i]);
      replace[i] = true;
    }

    // Everything is stored under one lock, so no getter sees half a pass; two getter calls in a
    // row may still fall on either side of one.
    TCriticalSectionLocker lock(FLock);
    FActiveAlarmInfo = a;
    FActiveWarningInfo = w;
    FCurrentAlarm = a.Code;
    FCurrentWarning = w.Code;
    for (int i = 0; i < alCount; ++i) {
      if (replace[i]) FLists[i] = std::move(lists[i]);
    }
    // Logged only when an alarm (warning) comes up, not for a second one while one is active.
    TCNCLogManager* log = FCNCManager.CNCLogManager();
    // FHas still holds the previous pass here, so this must stay ahead of the loop that updates
    // it. Flags of false, true, true over three passes log once, at the second.
    if (log != nullptr && has[alCurrentAlarms] && !FHas[alCurrentAlarms])
      log->Add(clgi_CatchedAlarmCurrent, {a.DateTime.GetAsString(), a.Code, a.Info1, a.Info2, a.Text});
    if (log != nullptr && has[alCurrentWarnings] && !FHas[alCurrentWarnings])
      log->Add(clgi_CatchedWarningCurrent, {w.DateTime.GetAsString(), w.Code, w.Info1, w.Info2, w.Text});
    for (int i = 0; i < alCount; ++i) {
      FHas[i] = has[i];
      FRollingCodes[i] = codes[i];
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    Fail();
  }
}

TAlarmWarningInfo TAlarmsWarningsManager::ActiveAlarmInfo() const { return LockedValue(FLock, FActiveAlarmInfo); }

TAlarmWarningInfo TAlarmsWarningsManager::ActiveWarningInfo() const { return LockedValue(FLock, FActiveWarningInfo); }

TAlarmWarningInfos TAlarmsWarningsManager::AlarmCurrentInfoArray() const {
  TCriticalSectionLocker lock(FLock);
  // The copy is made before the lock is released, so the caller can walk it while Update replaces
  // the list.
  return FLists[alCurrentAlarms];
}

TAlarmWarningInfos TAlarmsWarningsManager::AlarmHistoryInfoArray() const {
  TCriticalSectionLocker lock(FLock);
  return FLists[alAlarmsHistory];
}

TAlarmWarningInfos TAlarmsWarningsManager::WarningCurrentInfoArray() const {
  TCriticalSectionLocker lock(FLock);
  return FLists[alCurrentWarnings];
}

TAlarmWarningInfos TAlarmsWarningsManager::WarningHistoryInfoArray() const {
  TCriticalSectionLocker lock(FLock);
  return FLists[alWarningsHistory];
}

bool TAlarmsWarningsManager::HasAlarmsCurrent() const {
  TCriticalSectionLocker lock(FLock);
  // The board's flag as of the last pass, not the size of the list; after Fail it is false, so
  // false can also mean not connected.
  return FHas[alCurrentAlarms];
}

bool TAlarmsWarningsManager::HasAlarmsHistory() const {
  TCriticalSectionLocker lock(FLock);
  return FHas[alAlarmsHistory];
}

bool TAlarmsWarningsManager::HasWarningsCurrent() const {
  TCriticalSectionLocker lock(FLock);
  return FHas[alCurrentWarnings];
}

bool TAlarmsWarningsManager::HasWarningsHistory() const {
  TCriticalSectionLocker lock(FLock);
  return FHas[alWarningsHistory];
}
