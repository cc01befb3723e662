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

  TFormatArg(int V) : FKind(TKind::Integer), FInt(V) {}
  TFormatArg(unsigned V) : FKind(TKind::Integer), FInt(V) {}
  TFormatArg(long V) : FKind(TKind::Integer), FInt(V) {}
  TFormatArg(unsigned long V) : FKind(TKind::Integer), FInt(static_cast<int64_t>(V)) {}
  TFormatArg(long long V) : FKind(TKind::Integer), FInt(V) {}
  TFormatArg(unsigned long long V) : FKind(TKind::Integer), FInt(static_cast<int64_t>(V)) {}
  TFormatArg(double V) : FKind(TKind::Float), FFloat(V) {}
  TFormatArg(float V) : FKind(TKind::Float), FFloat(V) {}
  TFormatArg(bool V) : FKind(TKind::Boolean), FInt(V ? 1 : 0) {}
  TFormatArg(const QString& V) : FKind(TKind::Text), FText(V) {}
  TFormatArg(const char* V) : FKind(TKind::Text), FText(QString::fromUtf8(V)) {}
  TFormatArg(const char16_t* V) : FKind(TKind::Text), FText(QString::fromUtf16(V)) {}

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
std::optional<QString> TryFormat(const QString& Format, const TFormatArgs& Args);
// The formatted text; on a formatting error the format text itself.
QString Format(const QString& format, const TFormatArgs& Args);
