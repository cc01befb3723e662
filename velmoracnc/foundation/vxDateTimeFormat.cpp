/*
 * Turns a date-time number into text by walking a pattern from left to right. FormatDateTime
 * checks the range, converts the number to a QDateTime and hands the pattern to Format, which
 * calls itself for the patterns that the letters c, t and a long run of d stand for. The settings
 * are passed down unchanged, so nested patterns use the same separators.
 */
#include "vxDateTimeFormat.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace {

// English names, whatever the system locale: the texts must read the same on every machine.
constexpr std::array<const char*, 7> ShortDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Monday comes first because Qt numbers the weekdays from 1 for Monday; the lookups subtract 1.
constexpr std::array<const char*, 7> LongDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                        "May",       "June",     "July",     "August",
                                                        "September", "October",  "November", "December"};

// A setting's pattern may itself name another one ("c" inside the short date); a bound stops a loop.
constexpr int MaxNesting = 4;

// Pads with zeros but does not cut: 7 in two digits gives "07", while 2024 would stay "2024",
// hence the % 100 for a short year.
QString Number(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')); }

// mid() stops at the end of the text, so a pattern ending in a lone "a" simply compares unequal.
bool StartsWithNoCase(const QString& text, qsizetype at, QLatin1StringView what) {
  return text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Writes the marker of the 12-hour clock in the letter case of the pattern ("AM/PM" gives "PM", "am/pm" gives "pm").
QString Marker(const QString& pattern, bool pm) {
  // The first letter alone decides the case: "Am/pm" gives "PM".
  const QChar first = pattern[0];
  QString text = pattern.size() > 3 ? QString(pm ? QStringLiteral("pm") : QStringLiteral("am"))
                                    : QString(pm ? QStringLiteral("p") : QStringLiteral("a"));
  return first.isUpper() ? text.toUpper() : text;
}

// The caller's pattern has depth 0. Levels 1 to 4 are still expanded and a deeper one yields
// nothing, so a short date format of "c" comes to an end.
QString Format(const QString& format, const QDateTime& dt, const TFormatSettings& settings, int depth) {
  if (depth > MaxNesting) return {};
  const QDate date = dt.date();
  const QTime time = dt.time();
  // The whole pattern is searched beforehand because the marker normally follows the hour, as in
  // "hh:nn am/pm".
  const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                          format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
  QString out;
  bool afterHour = false;  // an "m" after an hour letter is the minutes
  qsizetype i = 0;
  while (i < format.size()) {
    const QChar c = format[i];
    if (c == u'"' || c == u'\'') {
      // Without a closing quote the rest of the pattern is literal, and i then lies past the end,
      // which ends the loop.
      const qsizetype end = format.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? format.size() : end;
      out += format.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    const QChar lower = c.toLower();
    // Letters count as one run whatever their case, so "Dd" is a two-digit day.
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run].toLower() == lower) ++run;
    switch (lower.unicode()) {
      case u'd':
        if (run == 1 || run == 2)
          out += Number(date.day(), static_cast<int>(run));
        else if (run == 3)
          out += QLatin1String(ShortDayNames[date.dayOfWeek() - 1]);
        else if (run == 4)
          out += QLatin1String(LongDayNames[date.dayOfWeek() - 1]);
        else
          out += Format(settings.ShortDateFormat, dt, settings, depth + 1);
        afterHour = false;
        break;
      case u'm':
        if (afterHour)
          out += Number(time.minute(), run >= 2 ? 2 : 1);
        else if (run <= 2)
          out += Number(date.month(), static_cast<int>(run));
        else if (run == 3)
          out += QLatin1String(ShortMonthNames[date.month() - 1]);
        else
          out += QLatin1String(LongMonthNames[date.month() - 1]);
        afterHour = false;
        break;
      case u'y':
        out += run <= 2 ? Number(date.year() % 100, 2) : Number(date.year(), 4);
        afterHour = false;
        break;
      case u'h': {
        int hour = time.hour();
        // Hours 0 and 12 both become 12, and 13 becomes 1.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += Number(hour, run >= 2 ? 2 : 1);
        afterHour = true;
        break;
      }
      case u'n':
        out += Number(time.minute(), run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case u's':
        out += Number(time.second(), run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case u'z':
        // 7 milliseconds give "7" for z or zz and "007" for zzz.
        out += run >= 3 ? Number(time.msec(), 3) : QString::number(time.msec());
        afterHour = false;
        break;
      case u't':
        // Even the fixed short time passes through Format, so its colon becomes the separator of
        // the settings.
        out += Format(run == 1 ? QStringLiteral("hh:nn") : settings.LongTimeFormat, dt, settings, depth + 1);
        afterHour = false;
        break;
      case u'c':
        out += Format(settings.ShortDateFormat, dt, settings, depth + 1);
        if (time.msecsSinceStartOfDay() != 0) out += u' ' + Format(settings.LongTimeFormat, dt, settings, depth + 1);
        afterHour = false;
        break;
      case u'a':
        if (StartsWithNoCase(format, i, QLatin1String("am/pm"))) {
          // The marker is stepped over as a whole; continue skips the advance by run, which counts
          // only the "a".
          out += Marker(format.mid(i, 5), time.hour() >= 12);
          i += 5;
          continue;
        }
        if (StartsWithNoCase(format, i, QLatin1String("a/p"))) {
          out += Marker(format.mid(i, 3), time.hour() >= 12);
          i += 3;
          continue;
        }
        out += c;
        run = 1;
        break;
      case u'/':
        out += settings.DateSeparator;
        run = 1;
        break;
      // Separators leave afterHour set, which is why the mm in "hh:mm" means minutes.
      case u':':
        out += settings.TimeSeparator;
        run = 1;
        break;
      default:
        out += c;
        // Only one character was copied, so the run is cut to 1; otherwise "--" would lose its
        // second dash.
        run = 1;
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace

// The settings are built once, on the first call, even if several threads make it together.
const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
  // 1 January 0001 to 31 December 9999: the range of the date-time number.
  if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return {};
  // Format needs a valid date: Qt reports weekday and month 0 for an invalid one, and the name
  // tables would be read before their start.
  const QDateTime dt = DateTimeToQDateTime(value);
  return Format(format.isEmpty() ? QStringLiteral("c") : format, dt, settings, 0);
}
