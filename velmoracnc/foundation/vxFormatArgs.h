// printf-like formatting with typed arguments, with the placeholders the program's format texts use:
// %s, %d, %u, %x, %e, %f, %g, %n, %% with optional argument index ("%1:s"), "-" (left-justify), width and precision.
// %d takes integers (precision = minimum digits, "%.4d" -> 0042), %f/%e/%g/%n take floats (%f defaults to 2 decimals),
// %s takes texts. A placeholder whose argument is missing or of another kind is a formatting error.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

class TFormatArg {
 public:
  enum class TKind { Integer, Float, Text, Boolean };

  TFormatArg(int v) : FKind(TKind::Integer), FInt(v) {}
  TFormatArg(unsigned v) : FKind(TKind::Integer), FInt(v) {}
  TFormatArg(long v) : FKind(TKind::Integer), FInt(v) {}
  TFormatArg(unsigned long v) : FKind(TKind::Integer), FInt(static_cast<int64_t>(v)) {}
  TFormatArg(long long v) : FKind(TKind::Integer), FInt(v) {}
  TFormatArg(unsigned long long v) : FKind(TKind::Integer), FInt(static_cast<int64_t>(v)) {}
  TFormatArg(double v) : FKind(TKind::Float), FFloat(v) {}
  TFormatArg(float v) : FKind(TKind::Float), FFloat(v) {}
  TFormatArg(bool v) : FKind(TKind::Boolean), FInt(v ? 1 : 0) {}
  TFormatArg(const QString& v) : FKind(TKind::Text), FText(v) {}
  TFormatArg(const char* v) : FKind(TKind::Text), FText(QString::fromUtf8(v)) {}
  TFormatArg(const char16_t* v) : FKind(TKind::Text), FText(QString::fromUtf16(v)) {}

  TKind Kind() const { return FKind; }
  bool IsInteger() const { return FKind == TKind::Integer; }
  bool IsBoolean() const { return FKind == TKind::Boolean; }
  bool IsText() const { return FKind == TKind::Text; }
  bool IsFloat() const { return FKind == TKind::Float; }
  int64_t AsInteger() const { return FInt; }
  bool AsBoolean() const { return FInt != 0; }
  double AsFloat() const { return FFloat; }
  const QString& AsText() const { return FText; }

 private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0.0;
  QString FText;
};

using TFormatArgs = std::vector<TFormatArg>;

// The formatted text, or nullopt on a formatting error.
std::optional<QString> TryFormat(const QString& format, const TFormatArgs& args);
// The formatted text; on a formatting error the format text itself.
QString Format(const QString& format, const TFormatArgs& args);
