/*
 * Measures time against one replaceable monotonic clock and converts wall-clock dates to and from
 * stored numbers. Tick counts and counter values are both read through Clock(), so a clock
 * installed with SetClock moves ticks, counter and stopwatches together. A stopwatch is a start
 * value kept by name in one list behind a mutex; its elapsed time is the rounded difference from a
 * fresh counter reading. The date conversions stand apart from that clock: DateTimeNow asks Qt for
 * the current time.
 */
#include "vxTimeUtils.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------------
// Clock

int64_t TSteadyClock::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

TSteadyClock SystemClock;
// Points to the clock without owning it. The release store in SetClock pairs with the acquire load
// in Clock(), so a thread that sees a new pointer also sees the clock fully built.
std::atomic<IMonotonicClock*> CurrentClock{&SystemClock};

}  // namespace

IMonotonicClock& Clock() { return *CurrentClock.load(std::memory_order_acquire); }

// Null is replaced by SystemClock, so the pointer is never null and Clock() can dereference it
// unchecked.
void SetClock(IMonotonicClock* Clock) { CurrentClock.store(Clock ? Clock : &SystemClock, std::memory_order_release); }

// FPrevious is read before the body installs the new clock. Nested scopes must end in reverse
// order, or an outer clock is restored too early.
TScopedClock::TScopedClock(IMonotonicClock& clock) : FPrevious(&Clock()) { SetClock(&clock); }

TScopedClock::~TScopedClock() { SetClock(FPrevious); }

int64_t GetTickCount64() { return Clock().NowMs(); }

uint32_t GetTickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(Clock().NowMs())); }

// ---------------------------------------------------------------------------------------------------------------------
// Counter and stopwatches

int64_t PerformanceFrequency() {
  return 1000000000;  // the counter counts nanoseconds
}

int64_t GetPerformanceCounter() { return Clock().NowNs(); }

// With a nanosecond counter, 1500000 counts are 1.5 ms and give 2; 2500000 counts are 2.5 ms and
// also give 2.
int64_t CounterDeltaMs(int64_t Start, int64_t Stop) {
  const int64_t freq = PerformanceFrequency();
  if (freq == 0) return Stop - Start;
  const long double ms = static_cast<long double>(Stop - Start) * 1000.0L / static_cast<long double>(freq);
  return static_cast<int64_t>(std::nearbyint(ms));  // default rounding mode: halves to even
}

// Starting a name again overwrites its start value, so nested timings of the same name lose the
// outer one.
int32_t TTimingsList::Add(const QString& Name) {
  const int64_t now = GetPerformanceCounter();
  for (size_t i = 0; i < FList.size(); ++i) {
    if (FList[i]->Name == Name) {
      FList[i]->Time = now;
      return static_cast<int32_t>(i);
    }
  }
  auto info = std::make_unique<TTimingsInfo>();
  info->Name = Name;
  info->Time = now;
  FList.push_back(std::move(info));
  return static_cast<int32_t>(FList.size() - 1);
}

// Entries are allocated one by one, so the pointer stays valid while the list grows, until Clear.
PTimingsInfo TTimingsList::GetItem(const QString& Name) {
  for (auto& item : FList)
    if (item->Name == Name) return item.get();
  return nullptr;
}

void TTimingsList::Clear() { FList.clear(); }

namespace {

std::mutex& TimingsLock() {
  static std::mutex m;
  return m;
}

TTimingsList& Timings() {
  static TTimingsList list;
  return list;
}

}  // namespace

void StartTiming(const QString& Name) {
  std::lock_guard<std::mutex> lock(TimingsLock());
  Timings().Add(Name);
}

uint32_t GetTimingElapsed(const QString& Name) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&]() -> uint32_t {
    int64_t start;
    {
      // The start value is copied while the lock is held, because the entry may be restarted by
      // another thread once it is released.
      std::lock_guard<std::mutex> lock(TimingsLock());
      PTimingsInfo info = Timings().GetItem(Name);
      if (!info) return 0;
      start = info->Time;
    }
    const int64_t ms = CounterDeltaMs(start, GetPerformanceCounter());
    // A clock swapped or set back in between can give a negative span, which would turn into a
    // huge unsigned number.
    if (ms < 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
  });
}

// Hours are the only unclipped part: 3723004 ms gives 1 h, 2 min, 3 s and 4 ms, so "01:02:03.004".
QString FormatElapsedMs(int64_t Ms, bool WithMilliseconds) {
  const int64_t hours = Ms / 3600000;
  const int64_t minutes = (Ms % 3600000) / 60000;
  const int64_t seconds = (Ms % 60000) / 1000;
  const int64_t millis = Ms % 1000;
  if (WithMilliseconds)
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(seconds),
                             static_cast<long long>(millis));
  return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                           static_cast<long long>(seconds));
}

// Start 0xFFFFFFF0 and Now 0x00000010 give 0x20, so 32 ms across the wrap.
uint32_t TickCountDelta(uint32_t Start, uint32_t Now) {
  return Now - Start;  // unsigned arithmetic: modulo 2^32
}

uint32_t GetTickCountDelta(uint32_t Start) { return TickCountDelta(Start, GetTickCount()); }

bool IsTickTimeoutElapsed(uint32_t Start, uint32_t Timeout) { return GetTickCountDelta(Start) >= Timeout; }

// ---------------------------------------------------------------------------------------------------------------------
// Date-time numbers

namespace {

const QDate DateTimeBase(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;
constexpr int64_t FileTimeUnixOffset = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns units

}  // namespace

TDateTime QDateTimeToDateTime(const QDateTime& Dt) {
  if (!Dt.isValid()) return 0.0;
  const double days = static_cast<double>(DateTimeBase.daysTo(Dt.date()));
  const double frac = Dt.time().msecsSinceStartOfDay() / MsPerDay;
  // The fraction is a magnitude, so before the base date it is subtracted: 29 December 1899, 06:00
  // is day -1 with 0.25, stored as -1.25.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime DateTimeToQDateTime(TDateTime Dt) {
  double days = std::trunc(Dt);
  int64_t ms = std::llround(std::fabs(Dt - days) * MsPerDay);
  // Rounding to milliseconds can reach a full day, which QTime can't hold: 2.9999999999 becomes
  // day 3 at 00:00.
  if (ms >= static_cast<int64_t>(MsPerDay)) {
    ms -= static_cast<int64_t>(MsPerDay);
    days += Dt >= 0 ? 1 : -1;
  }
  const QDate date = DateTimeBase.addDays(static_cast<qint64>(days));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

TDateTime DateTimeNow() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

int64_t QDateTimeToFileTime(const QDateTime& Dt) {
  if (!Dt.isValid()) return 0;
  // One millisecond is 10000 file time units. The epoch value is already UTC, whatever zone Dt is
  // in.
  return Dt.toMSecsSinceEpoch() * 10000 + FileTimeUnixOffset;
}

QDateTime FileTimeToQDateTime(int64_t FileTime) {
  if (FileTime == 0) return QDateTime();
  // Integer division drops whatever is finer than a millisecond.
  const int64_t ms = (FileTime - FileTimeUnixOffset) / 10000;
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}
