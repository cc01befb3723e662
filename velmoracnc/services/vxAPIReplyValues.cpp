// EscapeJSONText is our own: the JSON library at hand writes \u escapes in lower-case hex and cannot be asked to
// escape exactly the characters above 127 on demand.
#include "vxAPIReplyValues.h"

#include "vxUnitsUtils.h"

#include <charconv>
#include <cmath>

namespace {

// Both bounds are inclusive, so axes 1, 2 and 3 are converted in inch mode, while 0, 4 or a
// negative number counts as rotary and passes through undivided.
constexpr int FirstLinearAxis = 1;
constexpr int LastLinearAxis = 3;
// The shortest general form of a double that reads back the same to 15 significant digits.
constexpr int FloatJSONPrecision = 15;

// Only X, Y and Z follow the units mode; rotary axes (and any other number) keep their value.
bool IsRotary(int axis) { return axis < FirstLinearAxis || axis > LastLinearAxis; }

// The finite test comes before formatting, because "nan" or "inf" would break the JSON reply. The
// unit functions below all end here, so they share this rule.
QString Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return QStringLiteral("null");
  return FormatFloatDecimals(value, decimals, 1);
}

void AppendHex4(QString& out, char16_t unit) {
  static const char digits[] = "0123456789ABCDEF";
  out += QLatin1String("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(digits[(unit >> shift) & 0xF]);
}

}  // namespace

QString EscapeJSONText(const QString& Text, bool UnicodeEscaped) {
  QString out;
  out.reserve(Text.size() + 8);
  for (QChar qc : Text) {
    const char16_t c = qc.unicode();
    switch (c) {
      case u'"': out += QLatin1String("\\\""); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'\b': out += QLatin1String("\\b"); break;
      case u'\f': out += QLatin1String("\\f"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default:
        // Control characters with a short form were handled by the cases above. 0x7F is copied as
        // it is, with or without UnicodeEscaped.
        if (c < 0x20 || (UnicodeEscaped && c > 0x7F))
          AppendHex4(out, c);
        else
          out += qc;
        break;
    }
  }
  return out;
}

QString BooleanToJSONText(bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); }

QString FloatToJSONText(double Value) {
  if (!std::isfinite(Value)) return QStringLiteral("null");
  // Sign, point, 15 digits, the few leading zeros of the general form and an exponent fit easily,
  // so the conversion cannot run out of room.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::general, FloatJSONPrecision);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  if (e == std::string_view::npos) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // "1.5e-05" -> "1.5E-5": no plus sign and no leading zeros in the exponent.
  QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(e)) + u'E';
  // For "1e+20" the plus sign is skipped and "20" is kept. For "1.5e-05" the minus is copied, then
  // the zero is skipped; the loop stops before the last digit, so the exponent is never left
  // empty.
  size_t i = e + 1;
  if (text[i] == '-') out += u'-';
  if (text[i] == '-' || text[i] == '+') ++i;
  while (i + 1 < text.size() && text[i] == '0') ++i;
  out += QString::fromLatin1(text.data() + i, static_cast<qsizetype>(text.size() - i));
  return out;
}

QString LengthToUnitsText(TUnitsMode Mode, double Value) {
  return Mode == unmdINCH ? Fixed(Value / MillimetresPerInch, 4) : Fixed(Value, 3);
}

QString MicronsToUnitsText(TUnitsMode Mode, int64_t Value) {
  return Mode == unmdINCH ? Fixed(static_cast<double>(Value) / 25400.0, 4)
                          : Fixed(static_cast<double>(Value) / 1000.0, 3);
}

QString AxisMicronsToUnitsText(TUnitsMode Mode, int Axis, int64_t Value) {
  const double v = static_cast<double>(Value);
  if (Mode != unmdINCH) return Fixed(v / 1000.0, 3);
  return IsRotary(Axis) ? Fixed(v / 1000.0, 4) : Fixed(v / 25400.0, 4);
}

// In inch mode 254000 on axis 1 gives 1.0, while 905000 on axis 4 gives 90.5.
QString AxisTenthMicronsToUnitsText(TUnitsMode Mode, int Axis, int64_t Value) {
  const double v = static_cast<double>(Value);
  if (Mode != unmdINCH) return Fixed(v / 10000.0, 4);
  return IsRotary(Axis) ? Fixed(v / 10000.0, 5) : Fixed(v / 254000.0, 5);
}

// Linear inches get 3 decimals here, against 4 in LengthToUnitsText: 10 mm reads 0.394 here and
// 0.3937 there.
QString AxisValueToUnitsText(TUnitsMode Mode, int Axis, double Value) {
  if (Mode != unmdINCH) return Fixed(Value, 3);
  return IsRotary(Axis) ? Fixed(Value, 4) : Fixed(Value / MillimetresPerInch, 3);
}

QString AxisValueToUnitsTextFine(TUnitsMode Mode, int Axis, double Value) {
  if (Mode != unmdINCH || IsRotary(Axis)) return Fixed(Value, 6);
  return Fixed(Value / MillimetresPerInch, 6);
}

QString AxisSpeedToUnitsText(TUnitsMode Mode, int Axis, int64_t Value) {
  const double v = static_cast<double>(Value);
  if (Mode != unmdINCH) return Fixed(v, 0);
  return IsRotary(Axis) ? Fixed(v, 1) : Fixed(v / MillimetresPerInch, 1);
}

// Reverses the division but not the rounding: 10 mm shown as 0.394 inch comes back as 10.0076 mm.
double UnitsValueToMM(TUnitsMode Mode, int Axis, double Value) {
  return Mode == unmdINCH && !IsRotary(Axis) ? Value * MillimetresPerInch : Value;
}
