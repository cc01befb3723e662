/*
 * Turns lengths, speeds and angles into text for a unit mode and reads typed text back, with
 * lengths and speeds held in millimetres. Functions ending in Ex take the mode as an argument;
 * their namesakes without it ask the installed provider and pass the answer on. Parsing evaluates
 * the text as an expression, brings the limits into the typed unit, checks the number there and
 * only then converts it back, so the output is written on success alone. Repeated texts come from
 * tables kept per thread, which therefore need no lock.
 */
#include "vxUnitsUtils.h"

#include "vxEditUtils.h"
#include "vxExprEval.h"
#include "vxGNUGetTextUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

IAxisDataSource::~IAxisDataSource() = default;

namespace {

std::mutex gProviderLock;
std::function<TUnitsMode()>& Provider() {
  static std::function<TUnitsMode()> provider;
  return provider;
}

std::atomic<IAxisDataSource*> gAxisSource{nullptr};

// Only these two types are divided by or multiplied with the inch factor; angles and udtpDummy
// read the same in both modes.
bool IsConverted(TUnitsDataType DataType) { return DataType == udtpSpace || DataType == udtpSpeed; }

bool IsKnownType(TUnitsDataType DataType) {
  return DataType == udtpSpace || DataType == udtpSpeed || DataType == udtpAngle || DataType == udtpDummy;
}

// The tolerance is relative for large numbers but never below 1e-12: around 1000 it is 1e-9.
bool NearlyEqual(double A, double B) {
  return std::fabs(A - B) <= std::max(1e-12 * std::min(std::fabs(A), std::fabs(B)), 1e-12);
}

// Limits divided by the inch factor may be off in the last bits, so a number typed exactly at a
// limit must still pass. NaN fails each comparison and counts as out of range.
bool InRange(double X, double Lower, double Upper) {
  return (X >= Lower || NearlyEqual(X, Lower)) && (X <= Upper || NearlyEqual(X, Upper));
}

double Pow10(int N) {
  double p = 1.0;
  for (int i = 0; i < N; ++i) p *= 10.0;
  return p;
}

// TrimMode 0 keeps all decimals. Otherwise "2.500" becomes "2.5", while "2.000" becomes "2.0" in
// mode 1, "2." in mode 2 and "2" in the others.
QString FormatFloatDecimalsText(double Value, int Decimals, int TrimMode) {
  QString text = QString::asprintf("%.*f", Decimals, Value);
  if (TrimMode == 0 || !text.contains(u'.') || !std::isfinite(Value)) return text;
  const int dot = static_cast<int>(text.indexOf(u'.'));
  for (int i = static_cast<int>(text.size()) - 1; i > dot; --i) {
    if (text[i] != u'0') {
      text.truncate(i + 1);
      return text;
    }
  }
  // Reached only when each decimal is a zero.
  switch (TrimMode) {
    case 1: return text.left(dot) + QStringLiteral(".0");
    case 2: return text.left(dot + 1);
    default: return text.left(dot);
  }
}

// The windows' refresh formats the same values on every tick of its 1 ms timer, and the formatting is most of its
// work: the texts made last are kept by value (its exact bits), decimals and trim mode in a small table of each
// thread, so that an unchanged value costs one lookup and gives the very same text.
struct TFormattedValue {
  uint64_t Bits = 0;
  // -1 marks an unused slot. It can't match a request, since FormatFloatDecimals returns early for
  // negative decimals.
  int Decimals = -1;
  int TrimMode = 0;
  QString Text;
};
constexpr size_t kFormattedValueSlots = 256;

// Round numbers such as 1.0 and 2.0 differ only in their high bits, while the modulo by 256 looks
// at the low ones; the shifts and the multiplication bring the high bits down. Two keys in one
// slot merely replace each other, because the caller compares the full key.
size_t FormattedValueSlot(uint64_t Bits, int Decimals, int TrimMode) {
  uint64_t h = Bits ^ (uint64_t(uint32_t(Decimals)) << 8) ^ uint64_t(uint32_t(TrimMode));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return size_t(h % kFormattedValueSlots);
}

}  // namespace

void SetUnitsModeProvider(std::function<TUnitsMode()> provider) {
  std::lock_guard<std::mutex> guard(gProviderLock);
  Provider() = std::move(provider);
}

TUnitsMode GetCurrentUnitsMode() {
  // The provider is copied under the lock and called after its release, so it may itself use these
  // functions without a deadlock.
  std::function<TUnitsMode()> provider;
  {
    std::lock_guard<std::mutex> guard(gProviderLock);
    provider = Provider();
  }
  return provider ? provider() : unmdMM;
}

QString FormatFloatDecimals(double Value, int Decimals, int TrimMode) {
  if (Decimals < 0) return {};
  if (std::isnan(Value)) return QStringLiteral("NaN");
  thread_local std::array<TFormattedValue, kFormattedValueSlots> made;
  uint64_t bits = 0;
  std::memcpy(&bits, &Value, sizeof bits);
  TFormattedValue& slot = made[FormattedValueSlot(bits, Decimals, TrimMode)];
  if (slot.Decimals != Decimals || slot.Bits != bits || slot.TrimMode != TrimMode) {
    slot.Text = FormatFloatDecimalsText(Value, Decimals, TrimMode);
    slot.Bits = bits;
    slot.Decimals = Decimals;
    slot.TrimMode = TrimMode;
  }
  return slot.Text;
}

QString GetUnitsDataTypeName(int DataType) {
  switch (DataType) {
    case udtpSpace: return _("Space");
    case udtpAngle: return _("Angle");
    case udtpSpeed: return _("Velocity");
    default: return _("Enumerator");
  }
}

// Labels are matched exactly, and one that is not in this list comes back unchanged, even in inch
// mode.
QString ConvertUnitsLabel(TUnitsMode Mode, const QString& Label) {
  if (Mode != unmdINCH) return Label;
  if (Label == QLatin1String("mm")) return QStringLiteral("in");
  if (Label == QLatin1String("mm/s")) return QStringLiteral("in/s");
  if (Label == QLatin1String("mm/min")) return QStringLiteral("in/min");
  if (Label == QLatin1String("mm/s2")) return QStringLiteral("in/s2");
  return Label;
}

QString GetUnitsLabel(const QString& Label) { return ConvertUnitsLabel(GetCurrentUnitsMode(), Label); }

// Inches get one more digit because the unit is larger: 0.0001 in is 0.00254 mm. Callers reach
// this default by passing -1 as Decimals.
int GetUnitsModeDecimals(TUnitsMode Mode) { return Mode == unmdINCH ? 4 : 3; }

int GetUnitsDecimals() { return GetUnitsModeDecimals(GetCurrentUnitsMode()); }

QString FormatUnitsValueEx(TUnitsMode Mode, double Value, TUnitsDataType DataType, int TrimMode, int Decimals) {
  if (std::isnan(Value)) return QStringLiteral("NaN");
  if (Decimals == -1) Decimals = GetUnitsModeDecimals(Mode);
  // 50.8 mm becomes 2 here, so with four decimals and TrimMode 0 the text is "2.0000".
  if (Mode == unmdINCH && IsConverted(DataType)) Value /= MillimetresPerInch;
  return FormatFloatDecimals(Value, Decimals, TrimMode);
}

QString FormatUnitsValue(double Value, TUnitsDataType DataType, int TrimMode, int Decimals) {
  return FormatUnitsValueEx(GetCurrentUnitsMode(), Value, DataType, TrimMode, Decimals);
}

// In inch mode a Max of 254 mm is checked as 10 in: "11" is refused, while "2" is stored as 50.8.
bool ParseUnitsValueEx(TUnitsMode Mode, const QString& Text, double Min, double Max, TUnitsDataType DataType,
                       double& Value, int Decimals, bool AllowUnset) {
  if (Decimals == -1) Decimals = GetUnitsModeDecimals(Mode);
  const QString t = Text.trimmed();
  // This text stands for an unset value. It is handled before the expression and the limits, so
  // with AllowUnset it passes for each data type and range.
  if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
    if (!AllowUnset) {
      ShowInvalidDataFormat(Text);
      return false;
    }
    Value = std::nan("");
    return true;
  }
  const auto evaluated = EvaluateExpression(t);
  if (!evaluated || !IsKnownType(DataType)) {
    ShowInvalidDataFormat(Text);
    return false;
  }
  const double x = *evaluated;
  // A NaN limit leaves that side open.
  double lower = std::isnan(Min) ? -DBL_MAX : Min;
  double upper = std::isnan(Max) ? DBL_MAX : Max;
  const bool convert = IsConverted(DataType) && Mode == unmdINCH;
  if (convert) {
    // The limits are converted rather than the number, so that the out-of-bounds message quotes
    // them in the unit the user typed.
    lower /= MillimetresPerInch;
    upper /= MillimetresPerInch;
  }
  if (!InRange(x, lower, upper)) {
    ShowValueOutOfBounds(Text, FloatToStrTrim(lower, Decimals), FloatToStrTrim(upper, Decimals));
    return false;
  }
  Value = convert ? x * MillimetresPerInch : x;
  return true;
}

bool ParseUnitsValue(const QString& Text, double Min, double Max, TUnitsDataType DataType, double& Value, int Decimals,
                     bool AllowUnset) {
  return ParseUnitsValueEx(GetCurrentUnitsMode(), Text, Min, Max, DataType, Value, Decimals, AllowUnset);
}

// Value is an integer holding Decimals implied places: 12700 with 3 decimals is 12.7 mm, which is
// 0.5 in and is formatted with 4 places before trimming. An unknown type shows the raw integer,
// unscaled.
QString FormatScaledUnitsValueEx(TUnitsMode Mode, int64_t Value, int Decimals, TUnitsDataType DataType) {
  if (!IsKnownType(DataType)) return QString::number(Value);
  double x = static_cast<double>(Value);
  if (Decimals > 0) x /= Pow10(Decimals);
  int shown = Decimals < 0 ? 0 : Decimals;
  if (IsConverted(DataType) && Mode == unmdINCH) {
    x /= MillimetresPerInch;
    ++shown;
  }
  return TrimDecimals(QString::asprintf("%.*f", shown, x), shown);
}

QString FormatScaledUnitsValue(int64_t Value, int Decimals, TUnitsDataType DataType) {
  return FormatScaledUnitsValueEx(GetCurrentUnitsMode(), Value, Decimals, DataType);
}

// Reverse of FormatScaledUnitsValueEx: in inch mode "0.5" with 3 decimals becomes 12.7 mm and is
// stored as 12700.
bool ParseScaledUnitsValueEx(TUnitsMode Mode, const QString& Text, QChar Letter, const QString& MinText,
                             const QString& MaxText, int Decimals, TUnitsDataType DataType, int64_t& Value) {
  const auto evaluated = EvaluateExpression(Text.trimmed());
  int64_t lo = 0;
  int64_t hi = 0;
  if (!evaluated || !IsKnownType(DataType) || !ReadIntegerBound(MinText, GetTypeLetterMin(Letter), lo) ||
      !ReadIntegerBound(MaxText, GetTypeLetterMax(Letter), hi)) {
    ShowInvalidDataFormat(Text);
    return false;
  }
  const double scale = Decimals >= 1 ? Pow10(Decimals) : 1.0;
  const bool convert = IsConverted(DataType) && Mode == unmdINCH;
  // The limits are scaled integers like the stored value: 25400 with 3 decimals is 25.4 mm,
  // checked as 1 in.
  double lower = static_cast<double>(lo) / scale;
  double upper = static_cast<double>(hi) / scale;
  if (convert) {
    lower /= MillimetresPerInch;
    upper /= MillimetresPerInch;
  }
  double x = *evaluated;
  if (!InRange(x, lower, upper)) {
    const int shown = GetUnitsModeDecimals(Mode);
    ShowValueOutOfBounds(Text, FloatToStrTrim(lower, shown), FloatToStrTrim(upper, shown));
    return false;
  }
  // Unit and scale are applied in floating point first, so the value is rounded only once.
  if (convert) x *= MillimetresPerInch;
  if (Decimals > 0) x *= Pow10(Decimals);
  // The default rounding mode sends halves to the even neighbour.
  Value = static_cast<int64_t>(std::nearbyint(x));
  return true;
}

bool ParseScaledUnitsValue(const QString& Text, QChar Letter, const QString& MinText, const QString& MaxText,
                           int Decimals, TUnitsDataType DataType, int64_t& Value) {
  return ParseScaledUnitsValueEx(GetCurrentUnitsMode(), Text, Letter, MinText, MaxText, Decimals, DataType, Value);
}

bool ParseScaledUnitsValue32(const QString& Text, QChar Letter, const QString& MinText, const QString& MaxText,
                             int Decimals, TUnitsDataType DataType, int32_t& Value) {
  int64_t wide = 0;
  if (!ParseScaledUnitsValue(Text, Letter, MinText, MaxText, Decimals, DataType, wide)) return false;
  // Keeps the low 32 bits, so 4294967295 is stored as -1; an unsigned 32-bit value survives as its
  // bit pattern.
  Value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
  return true;
}

namespace {

QString FormatAxisPosition(TUnitsMode Mode, int Axis, double Position) {
  if (Mode != unmdINCH) return QString::asprintf("%.3f", Position);
  // Axes 4 to 6 are angles: they get the inch mode's fourth decimal but are not divided.
  if (Axis >= 4 && Axis <= 6) return QString::asprintf("%.4f", Position);
  return QString::asprintf("%.4f", Position / MillimetresPerInch);
}

}  // namespace

QString AxisPositionText(TUnitsMode Mode, int Axis, double Position) {
  // Without a real axis number the text shows zero, whatever position was passed.
  if (Axis <= 0) Position = 0.0;
  // The position column asks for every axis on every tick of the window's 1 ms refresh, mostly for the value it showed
  // last: the last text of each axis is kept, per thread, and the value compared bit for bit (-0 prints a sign).
  struct TLast {
    bool Valid = false;
    TUnitsMode Mode = unmdMM;
    int Axis = 0;
    uint64_t Bits = 0;
    QString Text;
  };
  // Axes above 6 share the last slot, so the axis number is compared as well.
  thread_local std::array<TLast, 7> last;
  TLast& l = last[size_t(std::clamp(Axis, 0, int(last.size()) - 1))];
  const uint64_t bits = std::bit_cast<uint64_t>(Position);
  if (!l.Valid || l.Mode != Mode || l.Axis != Axis || l.Bits != bits)
    l = {true, Mode, Axis, bits, FormatAxisPosition(Mode, Axis, Position)};
  return l.Text;
}

QString AxisVelocityText(TUnitsMode Mode, double Velocity) {
  // Truncates toward zero instead of rounding: 1234.9 shows as 1234.
  if (Mode != unmdINCH) return QString::number(static_cast<int64_t>(std::trunc(Velocity)));
  return QString::asprintf("%.1f", Velocity / MillimetresPerInch);
}

TValueWithUnit FeedValueText(TUnitsMode Mode, double Feed) {
  if (Mode != unmdINCH) return {QString::number(static_cast<int64_t>(std::trunc(Feed))), QStringLiteral("mm/min")};
  return {QString::asprintf("%.1f", Feed / MillimetresPerInch), QStringLiteral("in/min")};
}

QString LengthValueText(TUnitsMode Mode, double Value) {
  if (Mode != unmdINCH) return QString::asprintf("%.3f mm", Value);
  return QString::asprintf("%.4f in", Value / MillimetresPerInch);
}

QString AxisValueText(TUnitsMode Mode, int Axis, double Value) {
  const bool rotary = Axis >= 4 && Axis <= 6;
  if (Mode != unmdINCH) return rotary ? QString::asprintf("%.3f °", Value) : QString::asprintf("%.3f mm", Value);
  return rotary ? QString::asprintf("%.4f °", Value) : QString::asprintf("%.4f in", Value / MillimetresPerInch);
}

// Feed is per minute and Acceleration per second squared, so the distance is v * v / (2 * a): 6000
// mm/min is 100 mm/s, and with 500 mm/s2 it gives 10 mm. A zero acceleration yields 0 instead of a
// division by zero.
TValueWithUnit BrakingDistanceText(TUnitsMode Mode, double Feed, double Acceleration) {
  double d = 0.0;
  if (Feed != 0.0 && Acceleration != 0.0) {
    const double v = Feed / 60.0;
    d = v * v / (2.0 * Acceleration);
  }
  if (Mode != unmdINCH) return {QString::asprintf("%.3f", d), QStringLiteral("mm")};
  return {QString::asprintf("%.4f", d / MillimetresPerInch), QStringLiteral("in")};
}

// Stores the pointer without taking ownership. Null removes the source, and GetAxisDataSource also
// answers null until one is set.
void SetAxisDataSource(IAxisDataSource* Source) { gAxisSource.store(Source); }

IAxisDataSource* GetAxisDataSource() { return gAxisSource.load(); }
