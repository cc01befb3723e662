// Time: the program's monotonic clock, the high-resolution counter, named stopwatches, 32-bit tick arithmetic that
// survives the wrap, elapsed-time texts and the date-time numbers of the stored files.
//
// Every time the program measures comes from one monotonic clock (64-bit, never wraps in practice), reached through
// Clock(). Tests install a TManualClock (TScopedClock) to move time by hand.
#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------------------------------------------------
// The clock.

class IMonotonicClock {
 public:
  virtual ~IMonotonicClock() = default;
  // Nanoseconds since an arbitrary fixed point; never goes back.
  virtual int64_t NowNs() const = 0;
  int64_t NowMs() const { return NowNs() / 1000000; }
};

// The system's steady clock.
class TSteadyClock final : public IMonotonicClock {
 public:
  int64_t NowNs() const override;
};

// A clock moved by hand (tests). Thread-safe.
class TManualClock final : public IMonotonicClock {
 public:
  explicit TManualClock(int64_t StartMs = 0) : FNs(StartMs * 1000000) {}
  int64_t NowNs() const override { return FNs.load(); }
  void SetMs(int64_t Ms) { FNs.store(Ms * 1000000); }
  void AdvanceMs(int64_t Ms) { FNs.fetch_add(Ms * 1000000); }
  void AdvanceNs(int64_t Ns) { FNs.fetch_add(Ns); }

 private:
  std::atomic<int64_t> FNs;
};

// The clock in use (the system's steady clock unless one was installed).
IMonotonicClock& Clock();
// Installs a clock; nullptr goes back to the system clock. The clock must outlive its installation.
void SetClock(IMonotonicClock* Clock);

// Installs a clock for the length of a scope and restores the previous one.
class TScopedClock {
 public:
  explicit TScopedClock(IMonotonicClock& clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  IMonotonicClock* FPrevious;
};

// Milliseconds of the clock: 64-bit, and the system-style 32-bit tick counter (its low 32 bits).
int64_t GetTickCount64();
uint32_t GetTickCount();

// ---------------------------------------------------------------------------------------------------------------------
// Counter and stopwatches.

// Counts per second of GetPerformanceCounter (never 0 here).
int64_t PerformanceFrequency();
int64_t GetPerformanceCounter();
// Milliseconds between two counter values, rounded to the nearest (halves to even).
int64_t CounterDeltaMs(int64_t Start, int64_t Stop);

struct TTimingsInfo {
  QString Name;
  int64_t Time = 0;  // counter value at which the named timer last started
};
using PTimingsInfo = TTimingsInfo*;

// Named stopwatches. The global list (StartTiming, GetTimingElapsed) is guarded by a lock of its own.
class TTimingsList {
 public:
  TTimingsList() = default;
  ~TTimingsList() { Clear(); }
  TTimingsList(const TTimingsList&) = delete;
  TTimingsList& operator=(const TTimingsList&) = delete;

  // Restarts the timer of that name (names compared exactly) or appends a new one; answers its index.
  int32_t Add(const QString& Name);
  PTimingsInfo GetItem(const QString& Name);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }

 private:
  std::vector<std::unique_ptr<TTimingsInfo>> FList;
};

void StartTiming(const QString& Name);
// Milliseconds since the named timer was last started; 0 for an unknown name or on any error.
uint32_t GetTimingElapsed(const QString& Name);

// "%.2d:%.2d:%.2d.%.3d" or "%.2d:%.2d:%.2d"; hours are not limited to 24.
QString FormatElapsedMs(int64_t Ms, bool WithMilliseconds);

// Milliseconds since Start on the 32-bit tick counter: (Now − Start) modulo 2^32, correct across the wrap.
uint32_t GetTickCountDelta(uint32_t Start);
uint32_t TickCountDelta(uint32_t Start, uint32_t Now);
bool IsTickTimeoutElapsed(uint32_t Start, uint32_t Timeout);

// ---------------------------------------------------------------------------------------------------------------------
// Date-time numbers: days since 30 December 1899, the fraction being the time of day (local time unless named UTC).

using TDateTime = double;

TDateTime DateTimeNow();
TDateTime QDateTimeToDateTime(const QDateTime& Dt);  // the date and time of day as they read in dt's own zone
QDateTime DateTimeToQDateTime(TDateTime Dt);         // local time
// File times: 100-nanosecond units since 1601-01-01 UTC.
int64_t QDateTimeToFileTime(const QDateTime& Dt);
QDateTime FileTimeToQDateTime(int64_t FileTime);  // UTC; invalid for 0
