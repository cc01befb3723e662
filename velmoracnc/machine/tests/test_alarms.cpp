// The alarms and warnings manager against the board emulator's alarm buffers: lists read when their rolling code
// changes, limits of 20 current and 100 history entries, the history ring newest first, the logged moment an alarm
// comes up, the texts in the user-interface language, and everything empty without a board.
#include <gtest/gtest.h>

#include "ConnectedMachine.h"
#include "vxAlarmsWarningsManager.h"
#include "vxAlarmsWarningsTexts.h"
#include "vxCNCLogManager.h"
#include "vxGNUGetTextUtils.h"

using namespace mmtest;

namespace {

class Alarms : public IdleConnectedMachine {
 protected:
  TAlarmsWarningsManager& A() { return *M().AlarmsWarningsManager(); }
  void Pass() {
    Sync();
    A().Update();
  }
  bool Raise(const char* Kind, qint64 Code, qint64 Info1 = 0, qint64 Info2 = 0, qint64 Epoch = 1700000000) {
    return Control(
               {{"cmd", Kind}, {"op", "raise"}, {"code", Code}, {"info1", Info1}, {"info2", Info2}, {"epoch", Epoch}})
        .value("ok")
        .toBool();
  }
  static std::vector<int32_t> Codes(const TAlarmWarningInfos& List) {
    std::vector<int32_t> out;
    for (const TAlarmWarningInfo& i : List) out.push_back(i.Code);
    return out;
  }
  int LogCount(const QString& Text) {
    M().CNCLogManager()->Flush();
    return QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log")).count(Text);
  }
};

TEST_F(Alarms, ListsActiveEntriesAndTheMomentAnAlarmComesUp) {
  Pass();
  EXPECT_FALSE(A().HasAlarmsCurrent());
  ASSERT_TRUE(Raise("alarm", 85, 2, 0, 1700000000));
  Pass();
  ASSERT_TRUE(Raise("alarm", 4, 0, 0, 1700000060));
  ASSERT_TRUE(Raise("warning", 22, 1, 2, 1700000100));
  Pass();
  EXPECT_TRUE(A().HasAlarmsCurrent());
  EXPECT_TRUE(A().HasAlarmsHistory());
  EXPECT_TRUE(A().HasWarningsCurrent());
  EXPECT_EQ(Codes(A().AlarmCurrentInfoArray()), (std::vector<int32_t>{85, 4}));
  EXPECT_EQ(Codes(A().AlarmHistoryInfoArray()), (std::vector<int32_t>{4, 85}));  // newest first
  EXPECT_EQ(Codes(A().WarningCurrentInfoArray()), (std::vector<int32_t>{22}));
  const TAlarmWarningInfo first = A().AlarmCurrentInfoArray()[0];
  EXPECT_EQ(first.Info1, 2);
  EXPECT_EQ(first.Text, GetAlarmText(85, 2, 0));
  TAPIDateTime t;
  t.SetFromMKTimeUTC(1700000000);
  EXPECT_EQ(first.DateTime, t);
  // The active records are the board's newest.
  EXPECT_EQ(A().ActiveAlarmInfo().Code, 4);
  EXPECT_EQ(A().ActiveWarningInfo().Code, 22);
  EXPECT_EQ(A().ActiveWarningInfo().Text, GetWarningText(22, 1, 2));
  // Logged when an alarm came up, not for the second one while the first was active.
  EXPECT_EQ(LogCount("Current Alarm, Code:"), 1);
  EXPECT_EQ(LogCount("Current Alarm, Code:85, Info1:2, Info2:0"), 1);
  EXPECT_EQ(LogCount("Current Warning, Code:22, Info1:1, Info2:2"), 1);

  // A reset at the board empties the current list.
  ASSERT_TRUE(M().ResetAlarms());
  Pass();
  EXPECT_FALSE(A().HasAlarmsCurrent());
  EXPECT_TRUE(A().AlarmCurrentInfoArray().empty());
  EXPECT_EQ(A().ActiveAlarmInfo().Code, 0);
  EXPECT_EQ(Codes(A().AlarmHistoryInfoArray()), (std::vector<int32_t>{4, 85}));
}

TEST_F(Alarms, TwentyCurrentAndAHundredHistoryEntriesNewestFirst) {
  // 137 alarms: the board keeps 32 current ones and a ring of 100 whose next entry goes to element 38.
  for (int k = 0; k < 137; ++k) ASSERT_TRUE(Raise("alarm", 1000 + k));
  ASSERT_EQ(BoardValue("ALARMS.HistoryIdx"), 37);
  Pass();
  const TAlarmWarningInfos current = A().AlarmCurrentInfoArray();
  ASSERT_EQ(current.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(current[static_cast<size_t>(i)].Code, 1000 + i);
  const TAlarmWarningInfos history = A().AlarmHistoryInfoArray();
  ASSERT_EQ(history.size(), 100u);
  // Element 37 (the newest) first, element 38 (the oldest kept) last.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(history[static_cast<size_t>(i)].Code, 1136 - i) << i;
}

TEST_F(Alarms, AFloodedBoardWithItsRingIndexAtTheWrap) {
  // 25 current alarms and a full history whose next entry goes to element 1.
  ASSERT_TRUE(Fault({{"name", "alarm_flood"}, {"n", 25}, {"count", 1}}));
  ASSERT_TRUE(PumpUntil([this]() { return BoardValue("ALARMS.CurrentNum") == 25; }));
  ASSERT_EQ(BoardValue("ALARMS.HistoryIdx"), 0);
  Pass();
  const TAlarmWarningInfos current = A().AlarmCurrentInfoArray();
  ASSERT_EQ(current.size(), 20u);
  EXPECT_EQ(current.front().Code, 1075);
  EXPECT_EQ(current.back().Code, 1094);
  const TAlarmWarningInfos history = A().AlarmHistoryInfoArray();
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().Code, 1099);  // element 100
  EXPECT_EQ(history.back().Code, 1000);   // element 1
}

TEST_F(Alarms, ListsAreReadOnlyWhenTheirRollingCodeChanges) {
  ASSERT_TRUE(Raise("alarm", 2));
  Pass();
  ASSERT_EQ(Codes(A().AlarmCurrentInfoArray()), (std::vector<int32_t>{2}));
  // The board's code held still: a new alarm is not read.
  const int rc = Monitor().RollingCodeAlarms();
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbC, 21, 0x7F, static_cast<uint32_t>(rc)));
  ASSERT_TRUE(Raise("alarm", 3));
  Pass();
  EXPECT_EQ(Codes(A().AlarmCurrentInfoArray()), (std::vector<int32_t>{2}));
  // The code moves: read.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbC, 21, 0x7F, static_cast<uint32_t>(rc + 1)));
  Pass();
  EXPECT_EQ(Codes(A().AlarmCurrentInfoArray()), (std::vector<int32_t>{2, 3}));
  // A failed read empties that list until its code changes again.
  ASSERT_TRUE(Fault({{"name", "fail_reads"}, {"symbol", "ALARMS.CurrentNum"}, {"count", 3}}));
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbC, 21, 0x7F, static_cast<uint32_t>(rc + 2)));
  Pass();
  EXPECT_TRUE(A().AlarmCurrentInfoArray().empty());
  EXPECT_TRUE(A().HasAlarmsCurrent());
}

TEST_F(Alarms, AnActiveCodeOfZeroIsNoActiveAlarm) {
  // The board says it holds alarms but names none as active.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbC, 21, 1u << 28, 1u << 28));
  Pass();
  EXPECT_TRUE(A().HasAlarmsCurrent());
  EXPECT_EQ(A().ActiveAlarmInfo().Code, 0);
  EXPECT_TRUE(A().ActiveAlarmInfo().Text.isEmpty());
  EXPECT_TRUE(A().ActiveAlarmInfo().DateTime.IsNull());
}

TEST_F(Alarms, WithoutTheBoardEverythingIsEmptyAndReadAgainOnReconnection) {
  ASSERT_TRUE(Raise("alarm", 2));
  ASSERT_TRUE(Raise("warning", 21));
  Pass();
  ASSERT_TRUE(A().HasAlarmsCurrent());
  TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Disconnected);
  A().Update();
  EXPECT_FALSE(A().HasAlarmsCurrent());
  EXPECT_FALSE(A().HasWarningsHistory());
  EXPECT_TRUE(A().AlarmCurrentInfoArray().empty());
  EXPECT_TRUE(A().WarningHistoryInfoArray().empty());
  EXPECT_EQ(A().ActiveWarningInfo().Code, 0);
  // Connected again with the same codes on the board: every list is read again.
  TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Connected);
  Pass();
  EXPECT_EQ(Codes(A().AlarmCurrentInfoArray()), (std::vector<int32_t>{2}));
  EXPECT_EQ(Codes(A().WarningHistoryInfoArray()), (std::vector<int32_t>{21}));
  EXPECT_EQ(A().ActiveAlarmInfo().Code, 2);
}

#ifdef MACHINE_TEST_CATALOGUE_DIR
TEST_F(Alarms, ANewLanguageMakesEveryTextAgain) {
  ASSERT_TRUE(Raise("alarm", 5));
  Pass();
  ASSERT_EQ(A().AlarmCurrentInfoArray().at(0).Text, GetAlarmText(5, 0, 0));
  const QString folder = DefaultInstance().DomainDirectory();
  const QString locale = DefaultInstance().GetCurrentLocaleName();
  DefaultInstance().SetDomainDirectory(QStringLiteral(MACHINE_TEST_CATALOGUE_DIR));
  DefaultInstance().UseLanguage(QStringLiteral("it"));
  Pass();
  EXPECT_EQ(A().AlarmCurrentInfoArray().at(0).Text, QStringLiteral("Finecorsa asse Y"));
  EXPECT_EQ(A().AlarmHistoryInfoArray().at(0).Text, QStringLiteral("Finecorsa asse Y"));
  EXPECT_EQ(A().ActiveAlarmInfo().Text, QStringLiteral("Finecorsa asse Y"));
  DefaultInstance().SetDomainDirectory(folder);
  DefaultInstance().UseLanguage(locale);
}
#endif

}  // namespace
