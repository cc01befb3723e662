// The order record: defaults, copies, comparison, the file-name count and the times computed from the log.
#include "WorkOrderTestSupport.h"

#include <limits>

namespace {

// Init runs on a filled record, not on a new one, so a field that it forgot to reset would keep
// its old value and show up.
TEST(WorkOrderRecords, InitGivesADraftWithEightDefaultSlotsCreatedNow) {
  // The creation time cannot be known exactly; the readings before and after Init give the bounds
  // that it must lie between.
  const int64_t before = WorkOrderNow().AsInt64;
  TWorkOrderData d = FullOrder();
  d.Init();
  const int64_t after = WorkOrderNow().AsInt64;

  EXPECT_EQ(d.OrderState, wost_Draft);
  EXPECT_EQ(d.OrderPriority, wopr_Normal);
  EXPECT_EQ(d.RevisionNumber, 0u);
  EXPECT_TRUE(d.OrderCode.isEmpty());
  EXPECT_TRUE(d.LogItems.empty());
  for (const TWorkOrderFileData& f : d.FileData) {
    EXPECT_TRUE(f.FileName.isEmpty());
    EXPECT_EQ(f.FileState, wofs_Closed);
    EXPECT_EQ(f.PiecesPerFile, 1u);
    EXPECT_EQ(f.RequestedPieces, 1u);
    // The sum stands for two checks, since the counts are unsigned and cannot cancel each other
    // out with small values.
    EXPECT_EQ(f.ProducedPieces + f.DiscardedPieces, 0u);
  }
  EXPECT_GE(d.CreationDateTime.AsInt64, before);
  EXPECT_LE(d.CreationDateTime.AsInt64, after);
  for (const TAPIDateTime* t : {&d.DeadlineDateTime, &d.ReceptionDateTime, &d.AcceptanceDateTime, &d.BeginDateTime,
                                &d.EndDateTime, &d.ArchivedDateTime})
    EXPECT_TRUE(t->IsNull());
  EXPECT_EQ(d.TimeTotal + d.TimeForWork + d.TimeForSetup + d.TimeForIdle, 0);
}

TEST(WorkOrderRecords, FileNameCountSkipsBlankAndControlOnlyNames) {
  TWorkOrderData d;
  d.Init();
  // The filled slots are not in order and leave gaps, so a count that stopped at the first empty
  // slot would give 0 here.
  d.FileData[5].FileName = QStringLiteral("a.nc");
  d.FileData[2].FileName = QStringLiteral("  \t\x01");
  EXPECT_EQ(d.GetFileNameCount(), 1);
}

TEST(WorkOrderRecords, CopiesAreIndependentAndEveryFieldTakesPartInTheComparison) {
  const TWorkOrderData source = FullOrder();
  TWorkOrderData copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.IsEqualTo(source));
  // Changes the copy after the comparison; if both records held the same log entries, the source
  // would show the new text as well.
  copy.LogItems[0].LogInfo1 = QStringLiteral("changed");
  EXPECT_TRUE(source.LogItems[0].LogInfo1.isEmpty());  // the log was copied, not shared

  // One difference at a time, deep inside the record.
  const std::function<void(TWorkOrderData&)> changes[] = {
      [](TWorkOrderData& d) { d.FileData[3].ProducedPieces += 1; },
      [](TWorkOrderData& d) { d.LogItems[2].LogInfo1 = QStringLiteral("x"); },
      [](TWorkOrderData& d) { d.LogItems.pop_back(); },
      [](TWorkOrderData& d) { d.CustomerCode = d.CustomerCode.toUpper(); },  // case counts
      [](TWorkOrderData& d) { d.EndDateTime.AsInt64 += 1; },
      [](TWorkOrderData& d) { d.OperatorNotes += QStringLiteral(" "); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    // A new clone for each change, so that one difference alone must make the records unequal.
    // FullOrder has to keep at least three log entries and a small letter in the customer code,
    // otherwise a change would fail or have no effect.
    TWorkOrderData changed = source.Clone();
    changes[i](changed);
    EXPECT_FALSE(changed.IsEqualTo(source)) << "change " << i;
  }
}

struct TTimesCase {
  const char* Name;
  std::vector<std::pair<TWorkOrderLogID, int64_t>> Log;  // id, minutes after ten o'clock
  // Expected times in milliseconds, whereas the log above is given in minutes.
  int32_t Total, Work, Setup, Idle;
};

// In the full hour, the order is active for 60 minutes, a file is open from 5 to 45 (40) and runs
// from 10 to 40 (30). Setup is open less work, 10 minutes or 600000; idle is total less open, 20
// minutes or 1200000. With the clock set back, setup is 0 - (-10) = 10 minutes, and idle would be
// -60, so it is held at 0.
TEST(WorkOrderRecords, TimesComeFromThePairedEventsOfTheLog) {
  constexpr int32_t kMinute = 60000;
  const TTimesCase cases[] = {
      {"a full hour",
       {{woli_Activated, 0},
        {woli_FileOpened, 5},
        {woli_FileStarted, 10},
        {woli_FileFinished, 40},
        {woli_FileClosed, 45},
        {woli_Deactivated, 60}},
       3600000,
       1800000,
       600000,
       1200000},
      {"nothing ended yet", {{woli_Activated, 0}, {woli_FileOpened, 5}, {woli_FileStarted, 10}}, 0, 0, 0, 0},
      {"a second activation replaces the first",
       {{woli_Activated, 0}, {woli_Activated, 20}, {woli_Deactivated, 30}},
       10 * kMinute,
       0,
       0,
       10 * kMinute},
      {"an end without a start counts nothing", {{woli_Deactivated, 5}, {woli_FileStopped, 6}}, 0, 0, 0, 0},
      {"aborted runs count as work too",
       {{woli_FileStarted, 0}, {woli_FileStopped, 3}, {woli_FileStarted, 10}, {woli_FileFinished, 12}},
       0,
       5 * kMinute,
       0,
       0},
      {"clock set back: total and work may go negative, idle and setup never",
       {{woli_Activated, 60}, {woli_FileStarted, 50}, {woli_FileFinished, 40}, {woli_Deactivated, 0}},
       -60 * kMinute,
       -10 * kMinute,
       10 * kMinute,
       0},
      {"unnamed ids count nothing",
       {{woli_Activated, 0}, {woli_None, 1}, {woli_Archived, 2}, {woli_Deactivated, 3}},
       3 * kMinute,
       0,
       0,
       3 * kMinute},
  };
  for (const TTimesCase& c : cases) {
    TWorkOrderData d;
    d.Init();
    // Entries are put in directly because LogAdd stamps the current time, which would not allow
    // fixed distances between the events.
    for (const auto& [id, minutes] : c.Log) d.LogItems.push_back(LogItem(id, kTenOClock + minutes * kTicksPerMinute));
    d.LogEvaluateTimes();
    EXPECT_EQ(d.TimeTotal, c.Total) << c.Name;
    EXPECT_EQ(d.TimeForWork, c.Work) << c.Name;
    EXPECT_EQ(d.TimeForSetup, c.Setup) << c.Name;
    EXPECT_EQ(d.TimeForIdle, c.Idle) << c.Name;
  }
}

TEST(WorkOrderRecords, LongOrdersSaturateInsteadOfWrapping) {
  // Counted in the ticks of the time stamps, not in milliseconds. In kDay * 13 / 24 the
  // multiplication has to come first, as 13 / 24 alone is 0 in integers.
  constexpr int64_t kDay = 24 * 60 * kTicksPerMinute;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  TWorkOrderData d;
  d.Init();
  // Thirty days active, of which a file was open for ten days and ran for 26 hours in two runs of 13 hours.
  d.LogItems = {LogItem(woli_Activated, kTenOClock),
                LogItem(woli_FileOpened, kTenOClock),
                LogItem(woli_FileStarted, kTenOClock),
                LogItem(woli_FileFinished, kTenOClock + kDay * 13 / 24),
                LogItem(woli_FileStarted, kTenOClock + kDay),
                LogItem(woli_FileFinished, kTenOClock + kDay * 37 / 24),
                LogItem(woli_FileClosed, kTenOClock + 10 * kDay),
                LogItem(woli_Deactivated, kTenOClock + 30 * kDay)};
  d.LogEvaluateTimes();
  // A 32-bit count of milliseconds ends at 2147483647, a little under 25 days; 30 days would be
  // 2592000000.
  EXPECT_EQ(d.TimeTotal, kMax);                                // 30 days do not fit
  // Had idle been taken from the capped total, less than 15 days would be left after the ten days
  // with an open file.
  EXPECT_EQ(d.TimeForIdle, 20 * 24 * 3600000);                 // taken from the 64-bit sums, so 20 days are right
  EXPECT_EQ(d.TimeForWork, 26 * 3600000);                      // fits
  EXPECT_EQ(d.TimeForSetup, int64_t(10 * 24 - 26) * 3600000);  // 214 hours fit

  // A stored log with absurd stamps must not overflow: the evaluation fails and every time is 0.
  d.LogItems = {LogItem(woli_Activated, std::numeric_limits<int64_t>::min()),
                LogItem(woli_Deactivated, std::numeric_limits<int64_t>::max())};
  // The distance between the two stamps does not fit into 64 bits, so a plain subtraction would be
  // undefined behaviour.
  d.LogEvaluateTimes();
  EXPECT_EQ(d.TimeTotal + d.TimeForIdle + d.TimeForWork + d.TimeForSetup, 0);
}

TEST(WorkOrderRecords, LogAddStampsNowAndRecomputesLogClearEmpties) {
  TWorkOrderData d;
  d.Init();
  // Placed two minutes back by hand, so that the entry added next closes a pair of known length
  // without the test having to wait.
  d.LogItems.push_back(LogItem(woli_Activated, WorkOrderNow().AsInt64 - 2 * kTicksPerMinute));
  d.LogAdd(woli_Deactivated, QString(), QStringLiteral("two"));
  ASSERT_EQ(d.LogItems.size(), 2u);
  EXPECT_EQ(d.LogItems[1].LogID, woli_Deactivated);
  EXPECT_EQ(d.LogItems[1].LogInfo2, QStringLiteral("two"));
  // LogAdd has worked out the times by itself, without a call of LogEvaluateTimes. Two minutes are
  // 120000 ms; the 5 seconds allow for the time that passes between the two stamps.
  EXPECT_NEAR(d.TimeTotal, 120000, 5000);
  d.LogClear();
  EXPECT_TRUE(d.LogItems.empty());
  // The computed times go with the entries, so no total is left over from a log that no longer
  // exists.
  EXPECT_EQ(d.TimeTotal, 0);
}

}  // namespace
