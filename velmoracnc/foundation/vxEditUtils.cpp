#include "vxEditUtils.h"

#include "vxDialogUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"

#include <cmath>
#include <cstdlib>

namespace {

QString FormatFixed(double value, int decimals) {
  return QString::asprintf("%.*f", decimals < 0 ? 0 : decimals, value);
}

}  // namespace

bool ReadIntegerBound(const QString& text, int64_t fallback, int64_t& out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    out = fallback;
    return true;
  }
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok) return false;
  out = v;
  return true;
}

QString FloatToStrDec(double value, int decimals, bool trim) {
  if (decimals <= 0) return QString::number(std::trunc(value) + 0.0, 'f', 0);  // + 0.0: a negative zero is written "0"
  const QString text = FormatFixed(value, decimals);
  return trim ? TrimDecimals(text, decimals) : text;
}

QString ScaledIntToStr(int64_t value, int decimals, bool trim) {
  if (decimals < 1) return QString::number(value);
  if (decimals > 18) decimals = 18;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  const QString text = QStringLiteral("%1%2.%3")
                           .arg(negative ? QStringLiteral("-") : QString())
                           .arg(magnitude / scale)
                           .arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
  return trim ? TrimDecimals(text, decimals) : text;
}

QString FloatToStrTrim(double value, int decimals) {
  QString text = FormatFixed(value, decimals);
  if (!text.contains(u'.')) return text;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

QString TrimDecimals(const QString& s, int n) {
  const int dot = static_cast<int>(s.indexOf(u'.'));
  if (dot < 0) return s;
  QString text = s;
  const int count = static_cast<int>(text.size()) - dot - 1;
  if (n > 0 && n < count) text.truncate(dot + 1 + n);
  while (text.size() > dot + 2) {
    const QChar last = text.back();
    if (last >= u'1' && last <= u'9') break;
    text.chop(1);
  }
  return text;
}

int64_t GetTypeLetterMin(QChar letter) {
  switch (letter.unicode()) {
    case u'B': return -128;
    case u'F': return 0;
    case u'W': return -32768;
    default: return -2147483648LL;
  }
}

int64_t GetTypeLetterMax(QChar letter) {
  switch (letter.unicode()) {
    case u'B': return 127;
    case u'F': return 1;
    case u'W': return 32767;
    default: return 2147483647LL;
  }
}

void ShowValueOutOfBounds(const QString& enteredText, const QString& minText, const QString& maxText) {
  ShowErrorMessage(_("Entered value out of bounds"), _("Press OK button to continue"),
                   Format(_("The entered value ' %s ' is out of bounds !"), {enteredText}),
                   Format(_("Valid data range is from %s to %s."), {minText, maxText}));
}

void ShowInvalidDataFormat(const QString& enteredText) {
  ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                   Format(_("The entered value ' %s ' is not in a valid data format !"), {enteredText}), QString());
}

bool ValidateScaledIntEntry(int32_t& value, const QString& text, QChar letter, const QString& minText,
                            const QString& maxText, int decimals) {
  const QString t = text.trimmed();
  bool ok = false;
  const double asFloat = t.toDouble(&ok);
  if (!ok || !std::isfinite(asFloat)) {
    ShowInvalidDataFormat(text);
    return false;
  }
  if (decimals < 0) decimals = 0;
  QString digits = TrimDecimals(t, decimals);
  const int dot = static_cast<int>(digits.indexOf(u'.'));
  if (dot < 0) {
    digits += QString(decimals, u'0');
  } else {
    QString fraction = digits.mid(dot + 1).left(decimals);
    fraction = fraction.leftJustified(decimals, u'0');
    digits = digits.left(dot) + fraction;
  }
  const int64_t entered = digits.toLongLong(&ok);
  int64_t lo = 0;
  int64_t hi = 0;
  if (!ok || !ReadIntegerBound(minText, GetTypeLetterMin(letter), lo) ||
      !ReadIntegerBound(maxText, GetTypeLetterMax(letter), hi)) {
    ShowInvalidDataFormat(text);
    return false;
  }
  if (entered < lo || entered > hi) {
    ShowValueOutOfBounds(text, ScaledIntToStr(lo, decimals, true), ScaledIntToStr(hi, decimals, true));
    return false;
  }
  value = static_cast<int32_t>(entered);
  return true;
}
