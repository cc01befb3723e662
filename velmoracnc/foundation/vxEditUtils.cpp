/*
 * Converts numbers to decimal text for entry fields and checks typed values against bounds. Board
 * integers are kept scaled by a power of ten, so 1500 with 3 decimals reads 1.5. An entry is
 * converted on its digits rather than through a double, which avoids binary rounding; the bounds
 * are in the same scaled units and become decimals only for the message. A refused entry shows a
 * box, and the caller's value is written only on success.
 */
#include "vxEditUtils.h"

#include "vxDialogUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"

#include <cmath>
#include <cstdlib>

namespace {

QString FormatFixed(double Value, int Decimals) {
  return QString::asprintf("%.*f", Decimals < 0 ? 0 : Decimals, Value);
}

}  // namespace

bool ReadIntegerBound(const QString& Text, int64_t Fallback, int64_t& Out) {
  const QString t = Text.trimmed();
  if (t.isEmpty()) {
    Out = Fallback;
    return true;
  }
  bool ok = false;
  // toInt also refuses numbers beyond 32 bits; Out then stays as it was.
  const int v = t.toInt(&ok);
  if (!ok) return false;
  Out = v;
  return true;
}

QString FloatToStrDec(double Value, int Decimals, bool Trim) {
  if (Decimals <= 0) return QString::number(std::trunc(Value) + 0.0, 'f', 0);  // + 0.0: a negative zero is written "0"
  const QString text = FormatFixed(Value, Decimals);
  return Trim ? TrimDecimals(text, Decimals) : text;
}

QString ScaledIntToStr(int64_t Value, int Decimals, bool Trim) {
  if (Decimals < 1) return QString::number(Value);
  if (Decimals > 18) Decimals = 18;
  uint64_t scale = 1;
  for (int i = 0; i < Decimals; ++i) scale *= 10;
  const bool negative = Value < 0;
  // Negating in unsigned arithmetic is defined even for the smallest int64_t. The sign is written
  // separately because the whole part may be 0: -5 with 3 decimals splits into 0 and 005, giving
  // -0.005.
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
  const QString text = QStringLiteral("%1%2.%3")
                           .arg(negative ? QStringLiteral("-") : QString())
                           .arg(magnitude / scale)
                           .arg(magnitude % scale, Decimals, 10, QLatin1Char('0'));
  return Trim ? TrimDecimals(text, Decimals) : text;
}

QString FloatToStrTrim(double Value, int Decimals) {
  QString text = FormatFixed(Value, Decimals);
  // Without this test the zeros of a whole number would go too: 100 would become 1.
  if (!text.contains(u'.')) return text;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

QString TrimDecimals(const QString& S, int N) {
  const int dot = static_cast<int>(S.indexOf(u'.'));
  if (dot < 0) return S;
  QString text = S;
  const int count = static_cast<int>(text.size()) - dot - 1;
  // For 1.2345 and N = 3, dot is 1 and count is 4, so five characters remain: 1.234. An N of 0 or
  // less skips the cut, but trailing zeros still go.
  if (N > 0 && N < count) text.truncate(dot + 1 + N);
  while (text.size() > dot + 2) {
    const QChar last = text.back();
    if (last >= u'1' && last <= u'9') break;
    text.chop(1);
  }
  return text;
}

int64_t GetTypeLetterMin(QChar Letter) {
  switch (Letter.unicode()) {
    case u'B': return -128;
    case u'F': return 0;
    case u'W': return -32768;
    default: return -2147483648LL;
  }
}

int64_t GetTypeLetterMax(QChar Letter) {
  switch (Letter.unicode()) {
    case u'B': return 127;
    case u'F': return 1;
    case u'W': return 32767;
    default: return 2147483647LL;
  }
}

void ShowValueOutOfBounds(const QString& EnteredText, const QString& MinText, const QString& MaxText) {
  ShowErrorMessage(_("Entered value out of bounds"), _("Press OK button to continue"),
                   Format(_("The entered value ' %s ' is out of bounds !"), {EnteredText}),
                   Format(_("Valid data range is from %s to %s."), {MinText, MaxText}));
}

void ShowInvalidDataFormat(const QString& EnteredText) {
  ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                   Format(_("The entered value ' %s ' is not in a valid data format !"), {EnteredText}), QString());
}

bool ValidateScaledIntEntry(int32_t& Value, const QString& Text, QChar Letter, const QString& MinText,
                            const QString& MaxText, int Decimals) {
  const QString t = Text.trimmed();
  bool ok = false;
  const double asFloat = t.toDouble(&ok);
  if (!ok || !std::isfinite(asFloat)) {
    ShowInvalidDataFormat(Text);
    return false;
  }
  if (Decimals < 0) Decimals = 0;
  QString digits = TrimDecimals(t, Decimals);
  const int dot = static_cast<int>(digits.indexOf(u'.'));
  if (dot < 0) {
    digits += QString(Decimals, u'0');
  } else {
    // Cuts or pads the fraction to exactly Decimals digits, so that dropping the point multiplies
    // by 10^Decimals: 1.5 with 3 decimals becomes 1 and 500, thus 1500.
    QString fraction = digits.mid(dot + 1).left(Decimals);
    fraction = fraction.leftJustified(Decimals, u'0');
    digits = digits.left(dot) + fraction;
  }
  const int64_t entered = digits.toLongLong(&ok);
  int64_t lo = 0;
  int64_t hi = 0;
  if (!ok || !ReadIntegerBound(MinText, GetTypeLetterMin(Letter), lo) ||
      !ReadIntegerBound(MaxText, GetTypeLetterMax(Letter), hi)) {
    ShowInvalidDataFormat(Text);
    return false;
  }
  if (entered < lo || entered > hi) {
    ShowValueOutOfBounds(Text, ScaledIntToStr(lo, Decimals, true), ScaledIntToStr(hi, Decimals, true));
    return false;
  }
  // Both bounds lie within 32 bits, whether parsed by toInt or taken from the letter, so the cast
  // loses nothing.
  Value = static_cast<int32_t>(entered);
  return true;
}
