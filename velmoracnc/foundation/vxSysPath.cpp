/*
 * Fills in "%name%" places in paths and finds the per-user data folder. ExpandPath tries the
 * caller's macros first and turns to ExpandEnvironmentStrings only when none was replaced, so the
 * two sources do not mix in one result.
 */
#include "vxSysPath.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxSysUtils.h"

#include <QStandardPaths>

QString NormalizeDirectory(const QString& Path) { return PathWithDelimiter(Path); }

namespace {

// Macro names match ignoring ASCII case only: Qt's byte comparison folds ASCII letters and nothing else, and UTF-8
// keeps every other character apart.
bool AsciiEqualIgnoreCase(const QString& A, const QString& B) {
  return A.toUtf8().compare(B.toUtf8(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString ExpandEnvironmentStrings(const QString& Text) {
  QString r;
  r.reserve(Text.size());
  qsizetype i = 0;
  const qsizetype n = Text.size();
  while (i < n) {
    if (Text[i] != QLatin1Char('%')) {
      r.append(Text[i++]);
      continue;
    }
    const qsizetype close = Text.indexOf(QLatin1Char('%'), i + 1);
    if (close < 0) {
      // With no closing "%" left, the rest is plain text.
      r.append(Text.mid(i));
      break;
    }
    const QString name = Text.mid(i + 1, close - i - 1);
    if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
      r.append(qEnvironmentVariable(name.toLocal8Bit().constData()));
      i = close + 1;
    } else {
      // Not a variable: keep the "%" and look again from the closing one.
      r.append(Text.mid(i, close - i));
      // The closing "%" may open the next name: in "a%x%HOME%" with x unset, "%x" is copied and
      // %HOME% is still expanded.
      i = close;
    }
  }
  return r;
}

// Macros is a flat list of name, value, name, value; with an odd count no macro is replaced. With
// DIR set to /opt, "%%dir%%/x" collapses to "%dir%/x" and becomes "/opt/x". If an exception
// occurs, the text comes back as given.
QString ExpandPath(const QString& Text, const QStringList& Macros) {
  try {
    QString r = Text.trimmed();
    // Collapse every run of "%" into one.
    QString collapsed;
    collapsed.reserve(r.size());
    for (qsizetype i = 0; i < r.size(); ++i)
      if (!(r[i] == QLatin1Char('%') && i > 0 && r[i - 1] == QLatin1Char('%'))) collapsed.append(r[i]);
    r = collapsed;

    bool replaced = false;
    if (Macros.size() % 2 == 0) {
      qsizetype i = 0;
      while (i < r.size()) {
        if (r[i] != QLatin1Char('%')) {
          ++i;
          continue;
        }
        const qsizetype close = r.indexOf(QLatin1Char('%'), i + 1);
        if (close < 0) {
          ++i;
          continue;
        }
        const QString name = r.mid(i + 1, close - i - 1);
        bool matched = false;
        for (qsizetype k = 0; k + 1 < Macros.size(); k += 2) {
          // The first matching pair wins when a name is listed twice.
          if (AsciiEqualIgnoreCase(Macros[k], name)) {
            const QString& value = Macros[k + 1];
            // The length covers both percent signs. Moving on by the value's size also keeps a
            // value that contains its own macro from looping without end.
            r.replace(i, close - i + 1, value);
            i += value.size();  // a value is never scanned again
            replaced = matched = true;
            break;
          }
        }
        if (!matched) i = close + 1;
      }
    }
    if (replaced) return r.trimmed();
    if (r.trimmed().isEmpty()) return QString();
    return ExpandEnvironmentStrings(Text);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    return Text;
  }
}

QString GetLocalAppDataDirectory() {
  const QString p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // An empty location stays empty, so callers can tell that none was found.
  return p.isEmpty() ? QString() : NormalizeDirectory(p);
}

QString GetHomeDirectory() {
  const QString p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return p.isEmpty() ? QString() : NormalizeDirectory(p);
}
