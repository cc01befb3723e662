/*
 * Expands a format text in one pass from left to right, copying plain characters and replacing
 * each placeholder with one typed argument. TryFormat parses a placeholder, checks the argument's
 * kind, builds the field with the helpers and pads it last. A running argument position links the
 * placeholders, and an explicit index moves it for those that follow. The first error discards the
 * whole result, and Format then falls back to the unexpanded text.
 */
#include "vxFormatArgs.h"

#include <cmath>

namespace {

// Width is a minimum: longer text is returned whole, never cut.
QString Pad(const QString& Text, int Width, bool Left) {
  if (Width <= Text.size()) return Text;
  return Left ? Text.leftJustified(Width, u' ') : Text.rightJustified(Width, u' ');
}

// Scientific notation with an upper-case E, a sign and at least three exponent digits ("1.5E+002").
QString Scientific(double Value, int Precision) {
  // C prints at least two exponent digits, so 150 with precision 1 arrives as 1.5E+02 and leaves
  // as 1.5E+002.
  QString text = QString::asprintf("%.*E", Precision, Value);
  const int e = static_cast<int>(text.indexOf(u'E'));
  // Infinity and NaN have no exponent and are returned as printed.
  if (e < 0) return text;
  QString mantissa = text.left(e);
  QString exponent = text.mid(e + 1);
  QChar sign = u'+';
  if (!exponent.isEmpty() && (exponent[0] == u'+' || exponent[0] == u'-')) {
    sign = exponent[0];
    exponent = exponent.mid(1);
  }
  return mantissa + u'E' + sign + exponent.rightJustified(3, u'0');
}

QString WithThousands(const QString& Fixed) {
  const bool negative = Fixed.startsWith(u'-');
  QString body = negative ? Fixed.mid(1) : Fixed;
  const int dot = static_cast<int>(body.indexOf(u'.'));
  QString whole = dot < 0 ? body : body.left(dot);
  const QString rest = dot < 0 ? QString() : body.mid(dot);
  // Works from the right so that earlier insertions do not shift later positions: 1234567 gets
  // commas at 4 and 1, giving 1,234,567. Stopping at 0 avoids a leading comma in 123.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, u',');
  return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

}  // namespace

std::optional<QString> TryFormat(const QString& Format, const TFormatArgs& Args) {
  QString out;
  out.reserve(Format.size() + 32);
  size_t next = 0;
  const qsizetype n = Format.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Format[i];
    if (c != u'%') {
      out.append(c);
      continue;
    }
    // A lone percent sign at the end of the text is an error.
    if (++i >= n) return std::nullopt;
    if (Format[i] == u'%') {
      out.append(u'%');
      continue;
    }
    // [index:][-][width][.precision]type
    auto readNumber = [&](int& value) {
      bool any = false;
      value = 0;
      while (i < n && Format[i].isDigit()) {
        value = value * 10 + (Format[i].unicode() - u'0');
        // The limit prevents overflow. Parsing stops on the digit that exceeds it, which is later
        // taken as the type letter and fails the placeholder.
        if (value > 100000) return false;
        any = true;
        ++i;
      }
      return any;
    };
    int number = 0;
    const qsizetype start = i;
    // A number is an index only if a colon follows. In %5d the 5 is read here, then the position
    // goes back and it is read again as the width.
    if (readNumber(number) && i < n && Format[i] == u':') {
      // Indexes count from 0, and later placeholders continue from here: after %1:s a plain %s
      // takes argument 2.
      next = static_cast<size_t>(number);
      ++i;
    } else {
      i = start;
    }
    bool left = false;
    if (i < n && Format[i] == u'-') {
      left = true;
      ++i;
    }
    int width = 0;
    readNumber(width);
    int precision = -1;
    if (i < n && Format[i] == u'.') {
      ++i;
      // A dot without digits means precision 0, so %.f prints no decimals.
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= n || next >= Args.size()) return std::nullopt;
    const TFormatArg& arg = Args[next++];
    const QChar type = Format[i].toLower();
    QString field;
    switch (type.unicode()) {
      case u'd':
      case u'u': {
        // Booleans are a kind of their own, which no placeholder accepts.
        if (!arg.IsInteger()) return std::nullopt;
        int64_t v = arg.AsInteger();
        // Keeps the low 32 bits, so -1 prints as 4294967295.
        if (type == u'u') v = static_cast<int64_t>(static_cast<uint32_t>(v));
        const bool negative = v < 0;
        // Negating as unsigned also works for the smallest 64-bit value, which has no positive
        // counterpart. The sign is added after the zero padding, so %.4d turns -42 into -0042.
        const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        QString digits = QString::number(magnitude);
        if (precision > digits.size()) digits = digits.rightJustified(precision, u'0');
        field = negative ? QStringLiteral("-") + digits : digits;
        break;
      }
      case u'x': {
        if (!arg.IsInteger()) return std::nullopt;
        const int64_t v = arg.AsInteger();
        // Negative values that fit in 32 bits print as 32-bit patterns: -1 gives FFFFFFFF, not
        // sixteen digits.
        const uint64_t bits = (v < 0 && v >= INT32_MIN) ? uint64_t(uint32_t(v)) : uint64_t(v);
        QString digits = QString::number(bits, 16).toUpper();
        if (precision > digits.size()) digits = digits.rightJustified(precision, u'0');
        field = digits;
        break;
      }
      case u'f':
      case u'n':
        if (!arg.IsFloat()) return std::nullopt;
        field = QString::asprintf("%.*f", precision < 0 ? 2 : precision, arg.AsFloat());
        if (type == u'n') field = WithThousands(field);
        break;
      case u'e':
        if (!arg.IsFloat()) return std::nullopt;
        {
          // Precision counts the digit before the point too, so %.3e turns 150 into 1.50E+002.
          const int digits = precision < 1 ? 15 : precision;  // significant digits
          field = Scientific(arg.AsFloat(), digits - 1);
        }
        break;
      case u'g': {
        if (!arg.IsFloat()) return std::nullopt;
        field = QString::asprintf("%.*G", precision < 0 ? 15 : precision, arg.AsFloat());
        break;
      }
      case u's':
        if (!arg.IsText()) return std::nullopt;
        // Precision is a maximum length here: %.3s cuts abcdef to abc.
        field = precision >= 0 ? arg.AsText().left(precision) : arg.AsText();
        break;
      default: return std::nullopt;
    }
    out.append(Pad(field, width, left));
  }
  return out;
}

QString Format(const QString& format, const TFormatArgs& Args) { return TryFormat(format, Args).value_or(format); }
