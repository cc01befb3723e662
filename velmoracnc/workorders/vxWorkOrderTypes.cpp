#include "vxWorkOrderTypes.h"

#include "vxTimeUtils.h"

#include <QDateTime>

#include <limits>

namespace {

// File-time ticks (100 ns) per millisecond.
constexpr int64_t TicksPerMs = 10000;

// A text counts as empty when it holds nothing above the blank (blanks and control characters only).
bool IsBlankText(const QString& S) {
  for (QChar c : S)
    if (c.unicode() > 0x20) return false;
  return true;
}

// The 64-bit sums go into 32-bit fields: beyond the limits the field keeps the limit, so that a long-running order
// reads "very long" rather than wrapping to a negative or small time.
int32_t Saturate32(int64_t Value) {
  if (Value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (Value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Value);
}

// One kind of interval: a start mark and the sum of the closed intervals. A stored log may hold any 64-bit values,
// so differences and sums are checked; an overflow fails the whole evaluation.
struct TIntervalSum {
  TAPIDateTime Mark;
  int64_t Sum = 0;

  void Start(const TAPIDateTime& At) { Mark = At; }
  bool Stop(const TAPIDateTime& At) {
    if (Mark.IsNull()) return true;
    int64_t ticks = 0;
    const bool ok = !__builtin_sub_overflow(At.AsInt64, Mark.AsInt64, &ticks) &&
                    !__builtin_add_overflow(Sum, ticks / TicksPerMs, &Sum);  // truncated toward zero
    Mark.SetToNull();
    return ok;
  }
};

}  // namespace

TAPIDateTime WorkOrderNow() {
  // Straight from the system's UTC clock: the same instant as local time converted to UTC, without the ambiguous
  // hour at the end of summer time.
  TAPIDateTime now;
  now.AsInt64 = QDateTimeToFileTime(QDateTime::currentDateTimeUtc());
  return now;
}

void TWorkOrderData::Init() {
  *this = TWorkOrderData();
  CreationDateTime = WorkOrderNow();
}

int32_t TWorkOrderData::GetFileNameCount() const {
  int32_t count = 0;
  for (const TWorkOrderFileData& f : FileData)
    if (!IsBlankText(f.FileName)) ++count;
  return count;
}

void TWorkOrderData::LogAdd(TWorkOrderLogID ID, const QString& Info1, const QString& Info2) {
  TWorkOrderLogItem& item = LogItems.emplace_back();
  item.LogID = ID;
  item.LogDateTime = WorkOrderNow();
  item.LogInfo1 = Info1;
  item.LogInfo2 = Info2;
  LogEvaluateTimes();
}

void TWorkOrderData::LogClear() {
  LogItems.clear();
  TimeForSetup = TimeForIdle = TimeForWork = TimeTotal = 0;
}

void TWorkOrderData::LogEvaluateTimes() {
  TIntervalSum total, open, work;
  bool ok = true;
  for (const TWorkOrderLogItem& item : LogItems) {
    switch (item.LogID) {
      case woli_Activated: total.Start(item.LogDateTime); break;
      case woli_Deactivated: ok = total.Stop(item.LogDateTime) && ok; break;
      case woli_FileOpened: open.Start(item.LogDateTime); break;
      case woli_FileClosed: ok = open.Stop(item.LogDateTime) && ok; break;
      case woli_FileStarted: work.Start(item.LogDateTime); break;
      case woli_FileStopped:
      case woli_FileFinished: ok = work.Stop(item.LogDateTime) && ok; break;
      default: break;  // woli_None, woli_Archived and unknown values count nothing
    }
  }
  // Marks still set at the end (active now, a file open now, a run going on now) add nothing.
  int64_t idle = 0, setup = 0;
  if (ok)
    ok = !__builtin_sub_overflow(total.Sum, open.Sum, &idle) && !__builtin_sub_overflow(open.Sum, work.Sum, &setup);
  if (!ok) {
    TimeForSetup = TimeForIdle = TimeForWork = TimeTotal = 0;
    return;
  }
  TimeTotal = Saturate32(total.Sum);
  TimeForIdle = Saturate32(std::max<int64_t>(idle, 0));
  TimeForSetup = Saturate32(std::max<int64_t>(setup, 0));
  TimeForWork = Saturate32(work.Sum);
}
