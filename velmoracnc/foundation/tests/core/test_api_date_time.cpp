// The remote API's time stamp, the date-time patterns of the pages and the visible escape of outside log text.
#include "vxAPIDateTime.h"
#include "vxCNCLogManager.h"
#include "vxDateTimeFormat.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// Local time of one zone for the length of a scope.
class TScopedTimeZone {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not stay valid once the variable changes.
  explicit TScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ when tzset is called, so both ends of the scope call it.
    tzset();
  }
  ~TScopedTimeZone() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all; the destructor then removes the variable instead of leaving
  // it set to an empty text.
  std::optional<std::string> FOld;
};

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTimeToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

// The number of 100 ns steps from 1601-01-01 to 1970-01-01 UTC: 11644473600 seconds times
// 10000000.
constexpr int64_t UnixEpoch = 116444736000000000LL;

}  // namespace

TEST(APIDateTime, NullAndUnixEpoch) {
  TScopedTimeZone zone("UTC0");
  TAPIDateTime t;
  EXPECT_TRUE(t.IsNull());
  EXPECT_EQ(t.GetAsDateTime(), 0.0);
  // A null stamp gives empty text when patterns are passed, while the call without patterns still
  // writes the zero date.
  EXPECT_EQ(t.GetAsString(QStringLiteral("dd/mm/yyyy"), QStringLiteral(" hh:nn")), QString());
  EXPECT_EQ(t.GetAsString(), QStringLiteral("30/12/1899"));  // the zero date, no time part

  // Unix second 0 is a real instant and must not read as null: the stamp counts from 1601, so it
  // holds UnixEpoch here.
  t.SetFromMKTimeUTC(0);
  EXPECT_FALSE(t.IsNull());
  EXPECT_EQ(t.AsInt64, UnixEpoch);
  EXPECT_EQ(t.AsFileTime().LowDateTime, static_cast<uint32_t>(UnixEpoch & 0xFFFFFFFF));
  EXPECT_EQ(t.AsFileTime().HighDateTime, static_cast<uint32_t>(UnixEpoch >> 32));
  TAPIDateTime copy;
  copy.SetAsFileTime(t.AsFileTime());
  EXPECT_TRUE(copy.IsEqualTo(t));
  copy.AsInt64 += 1;  // 100 ns apart
  EXPECT_FALSE(copy.IsEqualTo(t));
  EXPECT_TRUE(TAPIDateTime().IsEqualTo(TAPIDateTime()));
  t.SetToNull();
  EXPECT_TRUE(t.IsNull());
}

TEST(APIDateTime, ValuesWithoutAFileTimeStayNull) {
  TScopedTimeZone zone("UTC0");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double dt : {At(1600, 12, 31, 23, 59, 59), At(1, 1, 1), nan, inf, -inf, 1e300}) {
    TAPIDateTime t;
    // The leftover 42 shows that a refused conversion sets the stamp to null instead of keeping
    // what it held.
    t.AsInt64 = 42;
    t.SetFromDateTime(dt, false);
    EXPECT_TRUE(t.IsNull()) << dt;
    t.SetFromDateTime(dt, true);
    EXPECT_TRUE(t.IsNull()) << dt;
  }
  TAPIDateTime t;
  // One second into 1601 is 10000000 steps of 100 ns; the start of that year would itself be a
  // count of 0.
  t.SetFromDateTime(At(1601, 1, 1, 0, 0, 1), false);
  EXPECT_EQ(t.AsInt64, 10000000);
  // The first value is one second before 1601 and the second is 10000-01-01 00:00:00 UTC, just
  // past year 9999. The two int64_t limits would overflow if they were scaled to 100 ns steps.
  for (int64_t seconds : {int64_t{-11644473601}, int64_t{253402300800}, std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()}) {
    t.AsInt64 = 42;
    t.SetFromMKTimeUTC(seconds);
    EXPECT_TRUE(t.IsNull()) << seconds;
  }
  t.SetFromMKTimeUTC(-11644473600 + 1);
  EXPECT_EQ(t.AsInt64, 10000000);
}

TEST(APIDateTime, AStampThatCannotBeConvertedReadsAsZeroNotNow) {
  TScopedTimeZone zone("UTC0");
  TAPIDateTime t;
  for (int64_t v : {int64_t{-1}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    t.AsInt64 = v;
    EXPECT_EQ(t.GetAsDateTime(), 0.0) << v;
  }
}

TEST(APIDateTime, UTCAndLocalConversions) {
  TScopedTimeZone zone("Europe/Rome");
  struct Case {
    TDateTime Local;
    int64_t UnixMs;  // the same instant
  };
  // In the third row 03:30 is already summer time, so the instant is 01:30 UTC; in the last, 01:00
  // winter time is Unix time 0.
  const Case cases[] = {
      {At(2024, 7, 15, 10, 30, 0, 123), 1721032200123LL},  // summer time, UTC+2
      {At(2024, 1, 15, 10, 30), 1705311000000LL},          // winter time, UTC+1
      {At(2024, 3, 31, 3, 30), 1711848600000LL},           // just after the spring change
      {At(1970, 1, 1, 1, 0), 0},
  };
  for (const Case& c : cases) {
    TAPIDateTime t;
    t.SetFromDateTime(c.Local, true);
    // One millisecond is 10000 steps of 100 ns.
    EXPECT_EQ(t.AsInt64, c.UnixMs * 10000 + UnixEpoch);
    // The tolerance is half a millisecond as a fraction of a day, since TDateTime counts days in
    // floating point.
    EXPECT_NEAR(t.GetAsDateTime(), c.Local, 0.5 / 86400000.0);  // back to the millisecond
  }
  TAPIDateTime utc;
  // With false the value is taken as UTC, but GetAsString writes local time, so 10:30 comes out as
  // 12:30 in July.
  utc.SetFromDateTime(At(2024, 7, 15, 10, 30), false);
  EXPECT_EQ(utc.AsInt64, 1721039400000LL * 10000 + UnixEpoch);
  EXPECT_EQ(utc.GetAsString(), QStringLiteral("15/07/2024 12:30:00"));
  // One of the two spaces belongs to the time pattern; GetAsString puts the other between date and
  // time.
  EXPECT_EQ(utc.GetAsString(QStringLiteral("dd/mm/yyyy"), QStringLiteral(" hh:nn")),
            QStringLiteral("15/07/2024  12:30"));
  utc.SetFromDateTime(At(2024, 7, 15, 22, 0), false);  // local midnight: no time part
  EXPECT_EQ(utc.GetAsString(), QStringLiteral("16/07/2024"));

  const int64_t before = TAPIDateTime::GetNowAsMKTimeUTC();
  const int64_t wall = static_cast<int64_t>(std::time(nullptr));
  // The two clock readings may fall on either side of a full second, hence the difference of 1.
  EXPECT_LE(std::llabs(before - wall), 1);
}

TEST(DateTimeFormat, Patterns) {
  const TDateTime dt = At(2024, 3, 5, 14, 7, 9, 45);
  TFormatSettings dots;
  dots.DateSeparator = u'.';
  struct Case {
    const char* Format;
    const char* Text;
  };
  // All rows format Tuesday 5 March 2024, 14:07:09.045. An am/pm mark turns hour 14 into 2, quoted
  // text is copied without its quotes, and an empty pattern works like "c", the date followed by
  // the time.
  const Case cases[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"d/m/yy", "5/3/24"},
      {" hh:nn", " 14:07"},
      {"hh:mm:ss.zzz", "14:07:09.045"},  // "mm" after the hour is the minutes
      {"h:n:s z", "14:7:9 45"},
      {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh AM/PM", "02 PM"},
      {"'dd' \"at\" hh", "dd at 14"},
      {"c", "05/03/2024 14:07:09"},
      {"", "05/03/2024 14:07:09"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Format), dt), QString::fromUtf8(c.Text));
  // The slash in a pattern stands for the DateSeparator of the settings, not for itself.
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), dt, dots), QStringLiteral("05.03.2024"));
  // At midnight "c" leaves the time out.
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), At(2024, 3, 5)), QStringLiteral("05/03/2024"));
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), std::numeric_limits<double>::quiet_NaN()), QString());
  TFormatSettings loop;
  loop.ShortDateFormat = QStringLiteral("c");  // a setting that names itself ends instead of recursing for ever
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), dt, loop).size() < 200, true);
}

TEST(LogText, ControlCharactersOfOutsideTextAreWrittenVisibly) {
  struct Case {
    QString In;
    QString Out;
  };
  const Case cases[] = {
      {QStringLiteral("plain text, no change"), QStringLiteral("plain text, no change")},
      {QStringLiteral("a\r\n[ERROR] forged"), QStringLiteral("a\\r\\n[ERROR] forged")},
      {QStringLiteral("tab\there"), QStringLiteral("tab\\there")},
      {QString(QChar(0x01)) + QStringLiteral("x") + QChar(0x7F), QStringLiteral("\\x01x\\x7F")},
      {QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029), QStringLiteral("\\x85\\u2028\\u2029")},
      {QStringLiteral("àé \\ unchanged"), QStringLiteral("àé \\ unchanged")},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeLogText(c.In), c.Out) << c.In.toStdString();
}
