// The one time stamp that crosses into the remote API: alarm and warning records, the dates of a work order and of
// its log items. It holds an instant in UTC as the system's file time (100-nanosecond intervals since 1 January
// 1601, 00:00 UTC) and converts to and from local date-time numbers, Unix seconds and text.
//
// Kept in the foundation, below every layer that stores one (alarms manager, work orders), so that they need not
// reach up to the remote API for it.
#pragma once

#include "vxDateTimeFormat.h"
#include "vxTimeUtils.h"

#include <QString>

#include <cstdint>

// The operating system's file-time structure: the same 8 bytes as a 64-bit value, low half first.
struct TFileTime {
  uint32_t LowDateTime = 0;
  uint32_t HighDateTime = 0;
};

struct TAPIDateTime {
  // 0 is "null": no date. The remote API writes this value unchanged (decimal).
  int64_t AsInt64 = 0;

  TFileTime AsFileTime() const;
  void SetAsFileTime(const TFileTime& FileTime);

  // The instant as a local date-time number; 0 when null, and 0 when the value cannot be converted (a stamp that
  // does not exist must not read as a real time).
  TDateTime GetAsDateTime() const;
  // GetAsDateTime as short date, blank, long time of the settings (no time at exactly midnight). A null value gives
  // the zero date, 30 December 1899.
  QString GetAsString(const TFormatSettings& AFormatSettings) const;
  // The same with these two patterns; empty text when null.
  QString GetAsString(const QString& DateFormat, const QString& TimeFormat) const;
  // The same with the program-wide settings.
  QString GetAsString() const;
  // The current instant as seconds since 1 January 1970 UTC; does not read the record.
  static int64_t GetNowAsMKTimeUTC();
  bool IsEqualTo(const TAPIDateTime& Data) const { return AsInt64 == Data.AsInt64; }
  bool IsNull() const { return AsInt64 == 0; }
  // Stores DateTime, taken as local time and converted to UTC when UseLocalTimeZone is set, as UTC otherwise
  // (millisecond resolution). A date that has no file time (before 1601, not a number) leaves the value null.
  void SetFromDateTime(TDateTime DateTime, bool UseLocalTimeZone);
  // Stores Unix seconds (the board's epoch seconds); outside 1601 .. 9999 the value stays null.
  void SetFromMKTimeUTC(int64_t MKTime);
  void SetToNull() { AsInt64 = 0; }

  bool operator==(const TAPIDateTime& other) const = default;
};

static_assert(sizeof(TAPIDateTime) == 8, "the record is copied as the 8 bytes of a file time");
