/*
 * Converts one 64-bit file-time value to and from a two-part structure, local date-time numbers,
 * text and Unix seconds. The setters that take a date or Unix seconds clear the value first and
 * store only a convertible result, so a failed conversion leaves null, not the previous stamp. All
 * text goes through GetAsDateTime.
 */
#include "vxAPIDateTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {

constexpr int64_t FileTicksPerSecond = 10000000;
constexpr int64_t UnixEpochAsFileTime = 116444736000000000LL;  // 1970-01-01 in file-time units
// Unix seconds of 1601-01-01 00:00:00 and of 9999-12-31 23:59:59 UTC, the range of the date-time number's years.
constexpr int64_t FirstMKTime = -UnixEpochAsFileTime / FileTicksPerSecond;
constexpr int64_t LastMKTime = 253402300799LL;
// The range of the date-time number: 1 January 0001 .. 31 December 9999.
constexpr double FirstDateTime = -693593.0;
constexpr double EndDateTime = 2958466.0;

}  // namespace

TFileTime TAPIDateTime::AsFileTime() const {
  const auto bits = static_cast<uint64_t>(AsInt64);
  return {static_cast<uint32_t>(bits & 0xFFFFFFFFu), static_cast<uint32_t>(bits >> 32)};
}

void TAPIDateTime::SetAsFileTime(const TFileTime& FileTime) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  AsInt64 = static_cast<int64_t>((static_cast<uint64_t>(FileTime.HighDateTime) << 32) | FileTime.LowDateTime);
}

TDateTime TAPIDateTime::GetAsDateTime() const {
  if (AsInt64 <= 0) return 0;  // null, or beyond the file-time range (the sign bit set)
  const QDateTime local = FileTimeToQDateTime(AsInt64).toLocalTime();
  // The last hours of 9999 in UTC can fall in year 10000 in local time, which the date-time number
  // does not cover.
  if (!local.isValid() || local.date().year() > 9999) return 0;
  return QDateTimeToDateTime(local);
}

QString TAPIDateTime::GetAsString(const TFormatSettings& AFormatSettings) const {
  return FormatDateTime(QStringLiteral("c"), GetAsDateTime(), AFormatSettings);
}

QString TAPIDateTime::GetAsString(const QString& DateFormat, const QString& TimeFormat) const {
  // Only null gives empty text; a value that cannot be converted is still formatted, as the zero
  // date.
  if (IsNull()) return {};
  TFormatSettings settings = DefaultFormatSettings();
  settings.ShortDateFormat = DateFormat;
  settings.LongTimeFormat = TimeFormat;
  return GetAsString(settings);
}

QString TAPIDateTime::GetAsString() const { return GetAsString(DefaultFormatSettings()); }

int64_t TAPIDateTime::GetNowAsMKTimeUTC() { return QDateTime::currentSecsSinceEpoch(); }

void TAPIDateTime::SetFromDateTime(TDateTime DateTime, bool UseLocalTimeZone) {
  AsInt64 = 0;
  // The finite test comes first because every comparison with a NaN is false and would let it
  // through.
  if (!std::isfinite(DateTime) || DateTime < FirstDateTime || DateTime >= EndDateTime) return;
  const QDateTime fields = DateTimeToQDateTime(DateTime);  // the calendar fields, read as local time
  // Without the local zone the same calendar fields are relabelled as UTC and no hours are
  // shifted.
  const QDateTime utc = UseLocalTimeZone ? fields.toUTC() : QDateTime(fields.date(), fields.time(), QTimeZone::utc());
  if (!utc.isValid()) return;
  const int64_t value = QDateTimeToFileTime(utc);
  if (value > 0) AsInt64 = value;  // before 1601 there is no file time
}

void TAPIDateTime::SetFromMKTimeUTC(int64_t MKTime) {
  AsInt64 = 0;
  if (MKTime < FirstMKTime || MKTime > LastMKTime) return;
  // Unix second 0 gives 116444736000000000. The lowest accepted second, -11644473600, gives
  // exactly 0 and so reads as null. The highest gives about 2.65e18, well inside 64 bits.
  AsInt64 = MKTime * FileTicksPerSecond + UnixEpochAsFileTime;
}
