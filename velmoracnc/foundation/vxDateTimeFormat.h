// Date-time texts written with the pattern letters of the program's settings and pages ("dd/mm/yyyy", " hh:nn").
//
// Qt's own patterns read "mm" as minutes and "nn" not at all, so the stored patterns are interpreted here:
//   d dd ddd dddd   day, two-digit day, short and long English day name
//   m mm mmm mmmm   month (minutes when it follows an hour letter), short and long English month name
//   yy yyyy         two- and four-digit year
//   h hh n nn s ss  hour, minute, second (one or two digits)
//   z zzz           milliseconds
//   am/pm a/p       12-hour clock with that marker
//   c               short date, then a blank and the long time unless the time is exactly midnight
//   t tt            short time ("hh:nn") and long time
//   / :             the date and time separators of the settings
//   '...' "..."     literal text; any other character is copied.
#pragma once

#include "vxTimeUtils.h"

#include <QChar>
#include <QString>

struct TFormatSettings {
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QChar DateSeparator = u'/';
  QChar TimeSeparator = u':';
};

// The program-wide settings: the defaults above (day first, 24-hour clock), whatever the system locale says, so that
// texts read the same on every machine.
const TFormatSettings& DefaultFormatSettings();

// The date-time number (days since 30 December 1899, fraction = time of day) as text. An empty pattern means "c".
QString FormatDateTime(const QString& Format, TDateTime Value,
                       const TFormatSettings& Settings = DefaultFormatSettings());
