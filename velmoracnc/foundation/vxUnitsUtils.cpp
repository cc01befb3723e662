#include "vxUnitsUtils.h"

#include "vxEditUtils.h"
#include "vxExprEval.h"
#include "vxGNUGetTextUtils.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

IAxisDataSource::~IAxisDataSource() = default;

namespace {

std::mutex gProviderLock;
std::function<TUnitsMode()>& Provider() {
  static std::function<TUnitsMode()> provider;
  return provider;
}

std::atomic<IAxisDataSource*> gAxisSource{nullptr};

bool IsConverted(TUnitsDataType dataType) { return dataType == udtpSpace || dataType == udtpSpeed; }

bool IsKnownType(TUnitsDataType dataType) {
  return dataType == udtpSpace || dataType == udtpSpeed || dataType == udtpAngle || dataType == udtpDummy;
}

bool NearlyEqual(double a, double b) {
  return std::fabs(a - b) <= std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
}

bool InRange(double x, double lower, double upper) {
  return (x >= lower || NearlyEqual(x, lower)) && (x <= upper || NearlyEqual(x, upper));
}

double Pow10(int n) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= 10.0;
  return p;
}

}  // namespace

void SetUnitsModeProvider(std::function<TUnitsMode()> provider) {
  std::lock_guard<std::mutex> guard(gProviderLock);
  Provider() = std::move(provider);
}

TUnitsMode GetCurrentUnitsMode() {
  std::function<TUnitsMode()> provider;
  {
    std::lock_guard<std::mutex> guard(gProviderLock);
    provider = Provider();
  }
  return provider ? provider() : unmdMM;
}

QString FormatFloatDecimals(double value, int decimals, int trimMode) {
  if (decimals < 0) return {};
  if (std::isnan(value)) return QStringLiteral("NaN");
  QString text = QString::asprintf("%.*f", decimals, value);
  if (trimMode == 0 || !text.contains(u'.') || !std::isfinite(value)) return text;
  const int dot = static_cast<int>(text.indexOf(u'.'));
  for (int i = static_cast<int>(text.size()) - 1; i > dot; --i) {
    if (text[i] != u'0') {
      text.truncate(i + 1);
      return text;
    }
  }
  switch (trimMode) {
    case 1: return text.left(dot) + QStringLiteral(".0");
    case 2: return text.left(dot + 1);
    default: return text.left(dot);
  }
}

QString GetUnitsDataTypeName(int dataType) {
  switch (dataType) {
    case udtpSpace: return _("Space");
    case udtpAngle: return _("Angle");
    case udtpSpeed: return _("Velocity");
    default: return _("Enumerator");
  }
}

QString ConvertUnitsLabel(TUnitsMode mode, const QString& label) {
  if (mode != unmdINCH) return label;
  if (label == QLatin1String("mm")) return QStringLiteral("in");
  if (label == QLatin1String("mm/s")) return QStringLiteral("in/s");
  if (label == QLatin1String("mm/min")) return QStringLiteral("in/min");
  if (label == QLatin1String("mm/s2")) return QStringLiteral("in/s2");
  return label;
}

QString GetUnitsLabel(const QString& label) { return ConvertUnitsLabel(GetCurrentUnitsMode(), label); }

int GetUnitsModeDecimals(TUnitsMode mode) { return mode == unmdINCH ? 4 : 3; }

int GetUnitsDecimals() { return GetUnitsModeDecimals(GetCurrentUnitsMode()); }

QString FormatUnitsValueEx(TUnitsMode mode, double value, TUnitsDataType dataType, int trimMode, int decimals) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (decimals == -1) decimals = GetUnitsModeDecimals(mode);
  if (mode == unmdINCH && IsConverted(dataType)) value /= MillimetresPerInch;
  return FormatFloatDecimals(value, decimals, trimMode);
}

QString FormatUnitsValue(double value, TUnitsDataType dataType, int trimMode, int decimals) {
  return FormatUnitsValueEx(GetCurrentUnitsMode(), value, dataType, trimMode, decimals);
}

bool ParseUnitsValueEx(TUnitsMode mode, const QString& text, double min, double max, TUnitsDataType dataType,
                       double& value, int decimals, bool allowUnset) {
  if (decimals == -1) decimals = GetUnitsModeDecimals(mode);
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
    if (!allowUnset) {
      ShowInvalidDataFormat(text);
      return false;
    }
    value = std::nan("");
    return true;
  }
  const auto evaluated = EvaluateExpression(t);
  if (!evaluated || !IsKnownType(dataType)) {
    ShowInvalidDataFormat(text);
    return false;
  }
  const double x = *evaluated;
  double lower = std::isnan(min) ? -DBL_MAX : min;
  double upper = std::isnan(max) ? DBL_MAX : max;
  const bool convert = IsConverted(dataType) && mode == unmdINCH;
  if (convert) {
    lower /= MillimetresPerInch;
    upper /= MillimetresPerInch;
  }
  if (!InRange(x, lower, upper)) {
    ShowValueOutOfBounds(text, FloatToStrTrim(lower, decimals), FloatToStrTrim(upper, decimals));
    return false;
  }
  value = convert ? x * MillimetresPerInch : x;
  return true;
}

bool ParseUnitsValue(const QString& text, double min, double max, TUnitsDataType dataType, double& value, int decimals,
                     bool allowUnset) {
  return ParseUnitsValueEx(GetCurrentUnitsMode(), text, min, max, dataType, value, decimals, allowUnset);
}

QString FormatScaledUnitsValueEx(TUnitsMode mode, int64_t value, int decimals, TUnitsDataType dataType) {
  if (!IsKnownType(dataType)) return QString::number(value);
  double x = static_cast<double>(value);
  if (decimals > 0) x /= Pow10(decimals);
  int shown = decimals < 0 ? 0 : decimals;
  if (IsConverted(dataType) && mode == unmdINCH) {
    x /= MillimetresPerInch;
    ++shown;
  }
  return TrimDecimals(QString::asprintf("%.*f", shown, x), shown);
}

QString FormatScaledUnitsValue(int64_t value, int decimals, TUnitsDataType dataType) {
  return FormatScaledUnitsValueEx(GetCurrentUnitsMode(), value, decimals, dataType);
}

bool ParseScaledUnitsValueEx(TUnitsMode mode, const QString& text, QChar letter, const QString& minText,
                             const QString& maxText, int decimals, TUnitsDataType dataType, int64_t& value) {
  const auto evaluated = EvaluateExpression(text.trimmed());
  int64_t lo = 0;
  int64_t hi = 0;
  if (!evaluated || !IsKnownType(dataType) || !ReadIntegerBound(minText, GetTypeLetterMin(letter), lo) ||
      !ReadIntegerBound(maxText, GetTypeLetterMax(letter), hi)) {
    ShowInvalidDataFormat(text);
    return false;
  }
  const double scale = decimals >= 1 ? Pow10(decimals) : 1.0;
  const bool convert = IsConverted(dataType) && mode == unmdINCH;
  double lower = static_cast<double>(lo) / scale;
  double upper = static_cast<double>(hi) / scale;
  if (convert) {
    lower /= MillimetresPerInch;
    upper /= MillimetresPerInch;
  }
  double x = *evaluated;
  if (!InRange(x, lower, upper)) {
    const int shown = GetUnitsModeDecimals(mode);
    ShowValueOutOfBounds(text, FloatToStrTrim(lower, shown), FloatToStrTrim(upper, shown));
    return false;
  }
  if (convert) x *= MillimetresPerInch;
  if (decimals > 0) x *= Pow10(decimals);
  // The default rounding mode sends halves to the even neighbour.
  value = static_cast<int64_t>(std::nearbyint(x));
  return true;
}

bool ParseScaledUnitsValue(const QString& text, QChar letter, const QString& minText, const QString& maxText,
                           int decimals, TUnitsDataType dataType, int64_t& value) {
  return ParseScaledUnitsValueEx(GetCurrentUnitsMode(), text, letter, minText, maxText, decimals, dataType, value);
}

bool ParseScaledUnitsValue32(const QString& text, QChar letter, const QString& minText, const QString& maxText,
                             int decimals, TUnitsDataType dataType, int32_t& value) {
  int64_t wide = 0;
  if (!ParseScaledUnitsValue(text, letter, minText, maxText, decimals, dataType, wide)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
  return true;
}

QString AxisPositionText(TUnitsMode mode, int axis, double position) {
  if (axis <= 0) position = 0.0;
  if (mode != unmdINCH) return QString::asprintf("%.3f", position);
  if (axis >= 4 && axis <= 6) return QString::asprintf("%.4f", position);
  return QString::asprintf("%.4f", position / MillimetresPerInch);
}

QString AxisVelocityText(TUnitsMode mode, double velocity) {
  if (mode != unmdINCH) return QString::number(static_cast<int64_t>(std::trunc(velocity)));
  return QString::asprintf("%.1f", velocity / MillimetresPerInch);
}

TValueWithUnit FeedValueText(TUnitsMode mode, double feed) {
  if (mode != unmdINCH) return {QString::number(static_cast<int64_t>(std::trunc(feed))), QStringLiteral("mm/min")};
  return {QString::asprintf("%.1f", feed / MillimetresPerInch), QStringLiteral("in/min")};
}

QString LengthValueText(TUnitsMode mode, double value) {
  if (mode != unmdINCH) return QString::asprintf("%.3f mm", value);
  return QString::asprintf("%.4f in", value / MillimetresPerInch);
}

QString AxisValueText(TUnitsMode mode, int axis, double value) {
  const bool rotary = axis >= 4 && axis <= 6;
  if (mode != unmdINCH) return rotary ? QString::asprintf("%.3f °", value) : QString::asprintf("%.3f mm", value);
  return rotary ? QString::asprintf("%.4f °", value) : QString::asprintf("%.4f in", value / MillimetresPerInch);
}

TValueWithUnit BrakingDistanceText(TUnitsMode mode, double feed, double acceleration) {
  double d = 0.0;
  if (feed != 0.0 && acceleration != 0.0) {
    const double v = feed / 60.0;
    d = v * v / (2.0 * acceleration);
  }
  if (mode != unmdINCH) return {QString::asprintf("%.3f", d), QStringLiteral("mm")};
  return {QString::asprintf("%.4f", d / MillimetresPerInch), QStringLiteral("in")};
}

void SetAxisDataSource(IAxisDataSource* source) { gAxisSource.store(source); }

IAxisDataSource* GetAxisDataSource() { return gAxisSource.load(); }
