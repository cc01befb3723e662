// Free helper functions of vxSysUtils: numbers, text, files, shell actions, command line, colours, CRC-32.
#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxFoundationLog.h"
#include "vxSysUtils.h"

#include <algorithm>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <unistd.h>
#include <zlib.h>

// =====================================================================================================================
// General

QVariant IfThenVariant(bool Condition, const QVariant& TrueValue, const QVariant& FalseValue) {
  return Condition ? TrueValue : FalseValue;
}

int32_t IfThenInt(bool Condition, int32_t TrueValue, int32_t FalseValue) { return Condition ? TrueValue : FalseValue; }

QString BoolToBitStr(bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); }

// Serves decimal digits too: ParseInteger calls it for both bases and refuses a result at or above
// its base, so "a" gives 10 and fails in a decimal number.
int HexDigitValue(QChar C) {
  const ushort u = C.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

namespace {

bool IsBlank(QChar C) { return C == QLatin1Char(' ') || C == QLatin1Char('\t'); }

}  // namespace

namespace {

// Reads the text in one pass: blanks, sign, base mark, then digits to the very end, so a trailing
// blank makes it fail. Value is written only on success. Hex tells TryStrToInt that the digits
// were a bit pattern and not a decimal quantity.
bool ParseInteger(const QString& S, int64_t& Value, bool& Hex) {
  Hex = false;
  int i = 0;
  const int n = S.size();
  while (i < n && IsBlank(S[i])) ++i;
  bool negative = false;
  if (i < n && (S[i] == QLatin1Char('-') || S[i] == QLatin1Char('+'))) {
    negative = S[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < n && S[i] == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && S[i] == QLatin1Char('0') && (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // No digit is left after the sign or base mark: this refuses an empty text, "-", "$" and "0x".
  if (i >= n) return false;
  uint64_t acc = 0;
  // The negative side reaches one further than the positive one, so that "-9223372036854775808"
  // converts while the same digits without the sign do not.
  const uint64_t limit = negative ? (uint64_t(1) << 63) : uint64_t(std::numeric_limits<int64_t>::max());
  for (; i < n; ++i) {
    const int d = HexDigitValue(S[i]);
    if (d < 0 || d >= base) return false;
    if (base == 16) {
      // The top four bits must still be empty before the shift, or a digit would fall out. Sixteen
      // significant digits fit; leading zeros do not count against them.
      if (acc > (std::numeric_limits<uint64_t>::max() >> 4)) return false;
      acc = (acc << 4) | static_cast<uint64_t>(d);
    } else {
      // Tests before multiplying, so acc itself cannot overflow. With the positive limit and acc
      // at 922337203685477580, a next digit 7 passes (limit - 7 divided by 10 is the same number),
      // while 8 gives a bound one lower and is refused.
      if (acc > (limit - static_cast<uint64_t>(d)) / 10) return false;
      acc = acc * 10 + static_cast<uint64_t>(d);
    }
  }
  if (base == 16) {
    // Hexadecimal text gives the bit pattern.
    Hex = true;
    const int64_t v = static_cast<int64_t>(acc);
    // Negated as an unsigned number, which wraps instead of overflowing: "-$1" gives -1, and the
    // pattern $8000000000000000 stays what it is.
    Value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
    return true;
  }
  if (acc > limit) return false;
  // The unsigned subtraction also covers a magnitude of 2^63, which has no positive int64_t
  // counterpart to negate.
  Value = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

}  // namespace

bool TryStrToInt64(const QString& S, int64_t& Value) {
  bool hex = false;
  return ParseInteger(S, Value, hex);
}

// Value stays untouched when the text is refused.
bool TryStrToInt(const QString& S, int32_t& Value) {
  int64_t v = 0;
  bool hex = false;
  if (!ParseInteger(S, v, hex)) return false;
  // Hexadecimal text of up to 8 digits is a 32-bit pattern.
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
    // "$FFFFFFFF" becomes -1 here, while the decimal text "4294967295" goes on to the range check
    // below and is refused.
    Value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const QString& S) {
  int32_t v = 0;
  if (!TryStrToInt(S, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return v;
}

int64_t StrToInt64(const QString& S) {
  int64_t v = 0;
  if (!TryStrToInt64(S, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return v;
}

// Hexadecimal text of 16 digits with the top bit set arrives as a negative number and is refused,
// whereas "$FFFFFFFF" gives 4294967295.
bool TryStrToCardinal(const QString& S, uint32_t& Value) {
  int64_t v = 0;
  if (!TryStrToInt64(S, v) || v < 0 || v > 0xFFFFFFFFLL) return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

uint32_t StrToCardinal(const QString& S) {
  uint32_t v = 0;
  if (!TryStrToCardinal(S, v)) throw EConvertError(QStringLiteral("%1 is not a valid integer value").arg(S));
  return v;
}

// Checks the whole grammar by hand first, then converts by one of two ways: a single division for
// short numbers, from_chars for the rest. The check keeps out words such as "inf" and "nan", which
// from_chars would take. Value is written only on success.
bool TryAsciiToFloat(std::string_view S, double& Value) {
  // Accept only: sign, digits, one ".", exponent with sign and digits.
  size_t i = 0;
  const size_t n = S.size();
  bool negative = false;
  if (i < n && (S[i] == '+' || S[i] == '-')) {
    negative = S[i] == '-';
    ++i;
  }
  // The conversion starts behind the sign, because from_chars does not take a "+"; the sign is put
  // back at the end.
  const size_t numberStart = i;
  // Skips the decimal digits from i on; answers how many.
  auto skipDigits = [&] {
    const size_t first = i;
    while (i < n && S[i] >= '0' && S[i] <= '9') ++i;
    return i - first;
  };
  size_t mantissaDigits = skipDigits();
  if (i < n && S[i] == '.') {
    ++i;
    mantissaDigits += skipDigits();
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "e5" do not.
  if (mantissaDigits == 0) return false;
  // Marks the end of the mantissa; the out-of-range branch below splits the text here.
  const size_t ePos = i;
  const bool hasExponent = i < n && (S[i] == 'e' || S[i] == 'E');
  if (hasExponent) {
    ++i;
    if (i < n && (S[i] == '+' || S[i] == '-')) ++i;
    if (skipDigits() == 0) return false;
  }
  // Anything left over, a trailing blank included, refuses the text.
  if (i != n) return false;
  double v = 0;
  // At most 15 digits without exponent: the digits as an integer and the power of ten are both exact doubles, and
  // one division rounds correctly, to the same double from_chars gives.
  if (!hasExponent && mantissaDigits <= 15) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // For "12.34" the loop ends with digits = 1234 and fraction = 2, and the result is 1234 / 100.
    // With at most 15 digits, fraction is at most 15, the last index of the table.
    int64_t digits = 0;
    size_t fraction = 0;
    bool point = false;
    for (size_t k = numberStart; k < n; ++k) {
      if (S[k] == '.') {
        point = true;
        continue;
      }
      digits = digits * 10 + (S[k] - '0');
      fraction += point;
    }
    v = static_cast<double>(digits) / kPowersOfTen[fraction];
    // Negating the double and not the integer keeps the sign of "-0".
    Value = negative ? -v : v;
    return true;
  }
  // The text is checked: from_chars reads it as it stands (it takes "E" as "e"), without the sign.
  const std::string_view a = S.substr(numberStart);
  const auto res = std::from_chars(a.data(), a.data() + a.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow gives zero; overflow is not a number that can be stored. Tell them apart by the decimal
    // exponent of the first significant digit.
    const std::string_view mant = S.substr(numberStart, ePos - numberStart);
    // An exponent of many digits saturates at a million, which decides as well as any larger exponent and keeps
    // the sum below free of overflow.
    constexpr long kDecidingExponent = 1000000;
    long exp10 = 0;
    if (hasExponent) {
      size_t k = ePos + 1;
      const bool expNegative = S[k] == '-';
      if (S[k] == '+' || S[k] == '-') ++k;
      // The loop stops once the limit is reached, so exp10 is at most 9999999 before the cut in
      // the next line.
      for (; k < n && exp10 < kDecidingExponent; ++k) exp10 = exp10 * 10 + (S[k] - '0');
      exp10 = std::min(exp10, kDecidingExponent);
      if (expNegative) exp10 = -exp10;
    }
    const size_t dot = mant.find('.');
    const std::string_view intPart = dot == std::string_view::npos ? mant : mant.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : mant.substr(dot + 1);
    size_t lead = 0;
    while (lead < intPart.size() && intPart[lead] == '0') ++lead;
    long firstDigit;
    if (lead < intPart.size()) {
      // "123.4" has its first significant digit at the hundreds: 3 - 0 - 1 = 2.
      firstDigit = static_cast<long>(intPart.size() - lead - 1);
    } else {
      size_t zeros = 0;
      while (zeros < fracPart.size() && fracPart[zeros] == '0') ++zeros;
      // "0.005" has two zeros after the point, so the first significant digit stands at 10^-3.
      firstDigit = -static_cast<long>(zeros + 1);
    }
    // "1e400" gives 0 + 400 and is refused, "1e-400" gives -400 and becomes zero. The sign of the
    // sum is enough, since a result goes out of range only far from 10^0.
    if (firstDigit + exp10 > 0) return false;
    v = 0.0;
  } else if (res.ec != std::errc() || res.ptr != a.data() + a.size()) {
    // from_chars must have used the text to its last character.
    return false;
  }
  if (!std::isfinite(v)) return false;
  Value = negative ? -v : v;
  return true;
}

// Value stays untouched when the text is refused; blanks around the number are allowed here,
// unlike in TryAsciiToFloat.
bool TryStrToFloat(const QString& S, double& Value) {
  const QString t = S.trimmed();
  if (t.isEmpty()) return false;
  // The number grammar is ASCII: any other character refuses the text.
  for (const QChar c : t)
    if (c.unicode() >= 0x80) return false;
  // After the check above each character is exactly one byte, so nothing is replaced in the
  // conversion.
  const QByteArray a = t.toLatin1();
  return TryAsciiToFloat(std::string_view(a.constData(), static_cast<size_t>(a.size())), Value);
}

double StrToFloat(const QString& S) {
  double v = 0;
  if (!TryStrToFloat(S, v)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  return v;
}

QString NewGUIDString() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Comparing an array with itself skips the walk over its elements.
bool IsEqualIntegerArray(const std::vector<int32_t>& A, const std::vector<int32_t>& B) { return &A == &B || A == B; }

// The second field of statm is the resident size in pages, hence the page size below: 2560 pages
// of 4096 bytes give 10485760. From 4 GiB on the result wraps, as it keeps the low 32 bits.
uint32_t GetProcessWorkingSetSize() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) throw EOSError(errno, QStringLiteral("The working set size cannot be read"));
  const QList<QByteArray> parts = f.readAll().split(' ');
  bool ok = false;
  // When the second field is missing, ok stays false, so the check below covers a short file as
  // well as a bad number.
  const qulonglong pages = parts.size() > 1 ? parts[1].trimmed().toULongLong(&ok) : 0;
  if (!ok) throw EOSError(EIO, QStringLiteral("The working set size cannot be read"));
  const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return static_cast<uint32_t>(bytes & 0xFFFFFFFFu);
}

QString GetLocalComputerName() {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] { return QSysInfo::machineHostName(); });
}

void FlushMouseMessages() {
  static const QEvent::Type types[] = {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                       QEvent::MouseButtonDblClick, QEvent::Wheel};
  // A null receiver stands for all objects, so the events go whichever object they were posted to.
  // The call takes one type at a time, hence the loop.
  for (QEvent::Type t : types) QCoreApplication::removePostedEvents(nullptr, t);
}

// =====================================================================================================================
// Text

QString ExtractToken(QString& S, const QString& Sep) {
  // An empty Sep counts as not found. indexOf would report it at 0, and a caller taking tokens
  // until S is empty would get empty tokens without end.
  const int pos = Sep.isEmpty() ? -1 : S.indexOf(Sep);
  if (pos < 0) {
    const QString result = S.trimmed();
    S.clear();
    return result;
  }
  const QString result = S.left(pos).trimmed();
  // With ";" the text "a; b;c" returns "a" and leaves "b;c". A separator at the very end leaves S
  // empty, just as a last token without one does, so the caller cannot tell "a;" from "a".
  S = S.mid(pos + Sep.size()).trimmed();
  return result;
}

// Takes off a run of both characters in any order and stops at the first other one, so a blank
// before the line end stays.
void TrimTrailingCRLF(QString& S) {
  int n = S.size();
  while (n > 0 && (S[n - 1] == QLatin1Char('\r') || S[n - 1] == QLatin1Char('\n'))) --n;
  S.truncate(n);
}

QString ExcludeLeadingBackslashes(const QString& S) {
  int i = 0;
  while (i < S.size() && S[i] == QLatin1Char('\\')) ++i;
  return S.mid(i);
}

// The shifts fix the order whatever the byte order of the machine: 0x01020304 gives the bytes 01
// 02 03 04.
QByteArray IntToRawBigEndian(uint32_t Value) {
  QByteArray r(4, '\0');
  r[0] = static_cast<char>((Value >> 24) & 0xFF);
  r[1] = static_cast<char>((Value >> 16) & 0xFF);
  r[2] = static_cast<char>((Value >> 8) & 0xFF);
  r[3] = static_cast<char>(Value & 0xFF);
  return r;
}

QString HexToByteString(const QString& Hex) {
  QString r;
  const int pairs = Hex.size() / 2;
  r.reserve(pairs);
  for (int i = 0; i < pairs; ++i) {
    const int hi = HexDigitValue(Hex[2 * i]);
    const int lo = HexDigitValue(Hex[2 * i + 1]);
    if (hi < 0 || lo < 0)
      throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(Hex.mid(2 * i, 2)));
    // Each pair becomes the character of that number, 0 to 255, without any code page: "41E9"
    // gives U+0041 and U+00E9.
    r.append(QChar(static_cast<ushort>(hi * 16 + lo)));
  }
  return r;
}

namespace {

// Characters 0x80..0x9F of Windows-1252 (0 where the code page has none: those bytes keep their Latin-1 meaning).
constexpr ushort Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString Windows1252ToString(const QByteArray& Bytes) {
  QString r(Bytes.size(), Qt::Uninitialized);
  QChar* out = r.data();
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(Bytes[i]);
    ushort u = b;
    // Byte 0x80 becomes U+20AC; 0x81 has a 0 in the table and stays U+0081. Bytes outside
    // 0x80..0x9F equal their character number already.
    if (b >= 0x80 && b <= 0x9F && Cp1252High[b - 0x80]) u = Cp1252High[b - 0x80];
    out[i] = QChar(u);
  }
  return r;
}

QByteArray StringToWindows1252(const QString& Text) {
  QByteArray r;
  r.reserve(Text.size());
  for (QChar c : Text) {
    const ushort u = c.unicode();
    char b = '?';
    // The counterpart of the 0 entries in Windows1252ToString: U+0081 goes back to byte 0x81.
    // U+0080 is not such a case, because byte 0x80 means U+20AC, so it ends as "?".
    const bool unassigned = u >= 0x80 && u <= 0x9F && Cp1252High[u - 0x80] == 0;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || unassigned) {
      b = static_cast<char>(u);
    } else {
      // Searches the table backwards from character to byte. The 0 entries cannot match, since u
      // is at least 0x80 here. A character outside the 16-bit range is two units in a QString and
      // so gives two "?".
      for (int k = 0; k < 32; ++k)
        if (Cp1252High[k] == u) {
          b = static_cast<char>(0x80 + k);
          break;
        }
    }
    r.append(b);
  }
  return r;
}

QString DecodeTextWithBOM(const QByteArray& Bytes) {
  // The mark itself is left out of the text, here and in the UTF-16 branch.
  if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
  const bool le =
      Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF && static_cast<unsigned char>(Bytes[1]) == 0xFE;
  const bool be =
      Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFE && static_cast<unsigned char>(Bytes[1]) == 0xFF;
  if (le || be) {
    QString r;
    r.reserve((Bytes.size() - 2) / 2);
    // Starts behind the two bytes of the mark; an odd last byte is ignored.
    for (qsizetype i = 2; i + 1 < Bytes.size(); i += 2) {
      const unsigned char a = static_cast<unsigned char>(Bytes[i]);
      const unsigned char b = static_cast<unsigned char>(Bytes[i + 1]);
      // The bytes 41 00 give U+0041 in little-endian order, 00 41 in big-endian order. Units are
      // copied one by one, so surrogate pairs stay together.
      r.append(QChar(static_cast<ushort>(le ? (a | (b << 8)) : ((a << 8) | b))));
    }
    return r;
  }
  return Windows1252ToString(Bytes);
}

// Works in two passes: the format and the number of arguments are checked before any text is read,
// so a bad format changes no variable. A bad token found later leaves the variables before it
// already written. RaiseAbort must not return, as the lines after it rely on the checked
// condition.
int ScanText(const QString& Text, const QString& Format, const std::vector<TScanArg>& Args) {
  QString fmt = Format;
  // Without blanks each item is exactly two characters, so item k has its "%" at 2k and its letter
  // at 2k + 1.
  fmt.remove(QLatin1Char(' '));
  if (fmt.isEmpty() || fmt.size() % 2 != 0) RaiseAbort();
  const int items = static_cast<int>(fmt.size() / 2);
  for (int k = 0; k < items; ++k) {
    const QChar letter = fmt[2 * k + 1];
    if (fmt[2 * k] != QLatin1Char('%') ||
        !(letter == QLatin1Char('d') || letter == QLatin1Char('e') || letter == QLatin1Char('f') ||
          letter == QLatin1Char('i') || letter == QLatin1Char('s')))
      RaiseAbort();
  }
  // Also keeps the index into Args in range in the second pass.
  if (static_cast<size_t>(items) != Args.size()) RaiseAbort();

  int pos = 0;
  const int n = Text.size();
  for (int k = 0; k < items; ++k) {
    while (pos < n && Text[pos] == QLatin1Char(' ')) ++pos;
    // Tokens end at a space and at nothing else; a tab or line end stays part of its token.
    const int start = pos;
    while (pos < n && Text[pos] != QLatin1Char(' ')) ++pos;
    const QString token = Text.mid(start, pos - start);
    if (token.isEmpty()) RaiseAbort();
    const char letter = static_cast<char>(fmt[2 * k + 1].unicode());
    const TScanArg& arg = Args[static_cast<size_t>(k)];
    switch (letter) {
      case 'i': {
        auto p = std::get_if<int32_t*>(&arg);
        int32_t v = 0;
        // get_if gives null when the variable's type does not match the letter. Converting into a
        // local first leaves the caller's variable as it was on failure.
        if (!p || !*p || !TryStrToInt(token, v)) RaiseAbort();
        **p = v;
        break;
      }
      case 's': {
        auto p = std::get_if<QString*>(&arg);
        if (!p || !*p) RaiseAbort();
        **p = token;
        break;
      }
      case 'd':
      case 'e': {
        auto p = std::get_if<double*>(&arg);
        double v = 0;
        if (!p || !*p || !TryStrToFloat(token, v)) RaiseAbort();
        **p = v;
        break;
      }
      case 'f': {
        auto p = std::get_if<float*>(&arg);
        double v = 0;
        // The range is checked on the double, because a larger value cannot be converted to float
        // meaningfully.
        if (!p || !*p || !TryStrToFloat(token, v) || std::fabs(v) > FLT_MAX) RaiseAbort();
        **p = static_cast<float>(v);
        break;
      }
      default: RaiseAbort();
    }
  }
  return items;
}

// =====================================================================================================================
// Files, streams and paths

QString PathWithDelimiter(const QString& Path) { return PathWithoutDelimiter(Path) + QLatin1Char('/'); }

// Takes off all trailing delimiters, so the root "/" becomes empty; PathWithDelimiter turns that
// back into "/", and an empty path into "/" as well.
QString PathWithoutDelimiter(const QString& Path) {
  QString p = Path;
  while (p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

QByteArray StreamToBytes(QIODevice& Stream) {
  // A buffer gives its whole content directly, whatever its position, and the position does not
  // move.
  if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) return buffer->data();
  // The caller's position is put back after reading, so the device must allow seeking.
  const qint64 pos = Stream.pos();
  Stream.seek(0);
  QByteArray data = Stream.readAll();
  Stream.seek(pos);
  return data;
}

std::unique_ptr<QBuffer> RawStringToStream(const QByteArray& S) {
  auto buffer = std::make_unique<QBuffer>();
  // The data must be set before opening: QBuffer does not accept setData while it is open.
  buffer->setData(S);
  buffer->open(QIODevice::ReadWrite);
  buffer->seek(0);
  return buffer;
}

// Unlike StreamToBytes, this leaves the device at its end.
QByteArray StreamToRawString(QIODevice* Stream) {
  if (!Stream || Stream->size() == 0) return QByteArray();
  Stream->seek(0);
  return Stream->readAll();
}

bool SaveRawStringToFile(const QByteArray& S, const QString& FileName) { return WriteFileAtomic(FileName, S); }

QString LoadASCIITextFile(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EOSError(static_cast<int>(f.error()),
                   QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
  const QByteArray data = f.readAll();
  QString text(data.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < data.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    out[i] = QChar(b < 128 ? static_cast<ushort>(b) : static_cast<ushort>('?'));
  }
  return text;
}

QString GetWindowsTempDirectory() { return PathWithDelimiter(QDir::tempPath()); }

QString NewTempFileName(const QString& Extension) {
  QString name = PathWithDelimiter(GetWindowsTempDirectory()) + NewGUIDString();
  if (!Extension.isEmpty()) {
    // "tmp" and ".tmp" give the same name. The file itself is not created.
    if (!Extension.startsWith(QLatin1Char('.'))) name += QLatin1Char('.');
    name += Extension;
  }
  return name;
}

// Tries numbered names until one is free. The file is not created, so a second call gives the same
// name until the caller has created it. FileName is empty whenever the result is false.
bool GetUniqueFileName(const QString& Folder, const QString& BaseName, const QString& Extension, QString& FileName,
                       bool CreateFolder) {
  FileName.clear();
  try {
    const QString folder = PathWithDelimiter(Folder);
    if (!QFileInfo(folder).isDir()) {
      if (!CreateFolder || !QDir().mkpath(folder)) return false;
    }
    for (int c = 0; c <= 999999; ++c) {
      // Six digits with leading zeros: base name "part" and c = 7 give "part-000007".
      QString candidate = folder + BaseName + QLatin1Char('-') + QString::asprintf("%.6d", c);
      // The dot is added here in any case, so Extension comes without one, unlike in
      // NewTempFileName.
      if (!Extension.isEmpty()) candidate += QLatin1Char('.') + Extension;
      if (!QFileInfo::exists(candidate)) {
        FileName = candidate;
        return true;
      }
    }
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
  // Reached after an exception or when all the numbers are taken.
  FileName.clear();
  return false;
}

QString GetMIMEType(const QString& FileName) {
  const int dot = FileName.lastIndexOf(QLatin1Char('.'));
  const int slash = FileName.lastIndexOf(QLatin1Char('/'));
  // A dot before the last slash belongs to a folder: "/a.b/file" has its dot at 2 and its slash at
  // 4, so it has no extension.
  if (dot < 0 || dot < slash) return QString();
  const QString ext = FileName.mid(dot).toLower();
  if (ext == QLatin1String(".bmp")) return QStringLiteral("image/bmp");
  if (ext == QLatin1String(".gif")) return QStringLiteral("image/gif");
  if (ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpg")) return QStringLiteral("image/jpeg");
  if (ext == QLatin1String(".png")) return QStringLiteral("image/png");
  if (ext == QLatin1String(".svg")) return QStringLiteral("image/svg+xml");
  if (ext == QLatin1String(".tiff")) return QStringLiteral("image/tiff");
  if (ext == QLatin1String(".webp")) return QStringLiteral("image/webp");
  if (ext == QLatin1String(".lottie")) return QStringLiteral("video/lottie+json");
  return QString();
}

QString FileToDataURI(const QString& FileName) {
  const QString mime = GetMIMEType(FileName);
  // The type comes from the extension alone, so a file with an unlisted one is not read at all.
  if (mime.isEmpty() || !QFileInfo(FileName).isFile()) return QStringLiteral("data:none");
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("data:none");
  // The whole file is held in memory, and base64 makes four characters of every three bytes.
  return QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(f.readAll().toBase64()));
}

// =====================================================================================================================
// Shell actions

namespace {

// By the header's convention success is above 32, so the two failure codes below must stay at or
// under it.
constexpr intptr_t ShellOk = 42;
constexpr intptr_t ShellFileNotFound = 2;
constexpr intptr_t ShellNoAssociation = 31;

// The result tells whether xdg-open could be started, not whether it managed to open the target.
intptr_t OpenWithDesktop(const QString& Target) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), {Target}) ? ShellOk : ShellNoAssociation;
}

}  // namespace

intptr_t ExecuteFile(const QString& FileName, const QString& Params, int ShowMode) {
  Q_UNUSED(ShowMode);
  if (FileName.isEmpty()) return 0;
  try {
    const QFileInfo fi(FileName);
    // These two forms are not paths, so they must skip the file checks below, which would report
    // them as not found.
    const bool isUrl = FileName.contains(QStringLiteral("://")) || FileName.startsWith(QLatin1String("mailto:"));
    if (!isUrl && !fi.exists()) return ShellFileNotFound;
    // isFile is needed because folders usually carry the execute permission too; a folder goes to
    // the desktop instead.
    if (!isUrl && fi.isFile() && fi.isExecutable()) {
      // splitCommand keeps quoted parts together as one argument. Params is used for programs
      // alone; a document or address is opened without it.
      const QStringList args = Params.isEmpty() ? QStringList() : QProcess::splitCommand(Params);
      // The absolute path makes a bare name mean the file just checked, not a program of that name
      // found through PATH.
      return QProcess::startDetached(fi.absoluteFilePath(), args) ? ShellOk : ShellNoAssociation;
    }
    return OpenWithDesktop(FileName);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    return 0;
  }
}

intptr_t OpenInExplorer(const QString& Params) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QString p = Params.trimmed();
    bool select = false;
    if (p.startsWith(QLatin1String("/select,"), Qt::CaseInsensitive)) {
      select = true;
      // 8 is the length of "/select,". The file is not marked in the folder window:
      // /select,"/home/u/a.nc" just opens /home/u.
      p = p.mid(8).trimmed();
    }
    p.remove(QLatin1Char('"'));
    if (p.isEmpty()) p = QDir::homePath();
    const QFileInfo fi(p);
    // With /select the containing folder is opened even when the path is itself a folder.
    const QString folder = (select || fi.isFile()) ? fi.absolutePath() : fi.absoluteFilePath();
    return OpenWithDesktop(folder);
  });
}

intptr_t ShellOpen(const QString& Target) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] { return OpenWithDesktop(Target); });
}

intptr_t SendMail(const QString& Address, const QString& Subject, const QString& Body) {
  try {
    return OpenWithDesktop(QStringLiteral("mailto:") + Address + QStringLiteral("?subject=") + Subject +
                           QStringLiteral("&body=") + Body);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    return 0;
  }
}

// =====================================================================================================================
// Command line

namespace {

// Active is kept apart from Params so that an empty list can replace the process's own parameters.
// Lock guards both.
struct TCmdLineOverride {
  std::mutex Lock;
  bool Active = false;
  QStringList Params;
};

// Built on first use, so it also works when called during static initialisation.
TCmdLineOverride& CmdLineOverride() {
  static TCmdLineOverride o;
  return o;
}

QStringList ProcessParams() {
  // Qt's argument list needs the application object; before there is one, the parameters are read
  // from the system below.
  if (QCoreApplication::instance()) return QCoreApplication::arguments().mid(1);
  QFile f(QStringLiteral("/proc/self/cmdline"));
  QStringList list;
  if (f.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> parts = f.readAll().split('\0');
    // Each argument in the file ends with a zero byte, so the split yields one empty part at the
    // end: "prog", "-a", "". That part is dropped, while an empty argument in between is kept.
    // Index 0 is the program.
    for (int i = 1; i < parts.size(); ++i)
      if (!(i == parts.size() - 1 && parts[i].isEmpty())) list << QString::fromLocal8Bit(parts[i]);
  }
  return list;
}

}  // namespace

void SetCmdLineParams(const QStringList& Params) {
  auto& o = CmdLineOverride();
  std::lock_guard<std::mutex> lock(o.Lock);
  o.Active = true;
  o.Params = Params;
}

void ResetCmdLineParams() {
  auto& o = CmdLineOverride();
  std::lock_guard<std::mutex> lock(o.Lock);
  o.Active = false;
  o.Params.clear();
}

QStringList CmdLineParams() {
  auto& o = CmdLineOverride();
  {
    std::lock_guard<std::mutex> lock(o.Lock);
    // The copy to return is made under the lock; the process's own parameters are read after it is
    // released.
    if (o.Active) return o.Params;
  }
  return ProcessParams();
}

// The parameter is lowered but Switch is not, so Switch must be given in lower case. The whole
// parameter is compared: "-x=1" does not match "-x".
bool HasCmdLineSwitch(const QString& Switch) {
  for (const QString& p : CmdLineParams())
    if (p.toLower() == Switch) return true;
  return false;
}

// The first parameter with the name decides, later ones are not looked at. Name must be in lower
// case. When no parameter matches, Value keeps what it held.
bool GetCmdLineSwitchValue(const QString& Name, QString& Value, int Mode) {
  for (const QString& p : CmdLineParams()) {
    const int eq = p.indexOf(QLatin1Char('='));
    const QString namePart = (eq < 0 ? p : p.left(eq)).toLower();
    if (namePart != Name) continue;
    // The name without "=" counts as no value: the search stops and Value is emptied.
    if (eq < 0) {
      Value.clear();
      return false;
    }
    // Splits at the first "=", so "-o=a=b" gives "a=b".
    Value = p.mid(eq + 1);
    if (Mode == 1)
      Value = Value.toLower();
    else if (Mode == 2)
      Value = Value.toUpper();
    return true;
  }
  return false;
}

void GetCmdLineValue(const QString& Name, bool& Found, QString& Value) {
  // Needed because GetCmdLineSwitchValue leaves Value alone when the name does not occur.
  Value.clear();
  Found = GetCmdLineSwitchValue(Name, Value, 0);
}

void GetCmdLineInteger(const QString& Name, bool& Valid, int32_t& Value, int32_t Min, int32_t Max) {
  Valid = false;
  Value = 0;
  QString text;
  if (!GetCmdLineSwitchValue(Name, text, 0)) return;
  int32_t v = 0;
  // A number out of range is treated like bad text: Valid stays false and Value 0, without
  // clamping.
  if (TryStrToInt(text.trimmed(), v) && v >= Min && v <= Max) {
    Valid = true;
    Value = v;
  }
}

// Tries the names in order, and the first one given with "=" decides, even when its value is bad;
// then Found is false and Value is Default. A name without "=" is passed over like a missing one.
void GetCmdLineIntegerEx(const QStringList& Names, bool& Found, int32_t& Value, int32_t Min, int32_t Max,
                         int32_t Default) {
  Found = false;
  Value = Default;
  for (const QString& name : Names) {
    QString text;
    if (!GetCmdLineSwitchValue(name, text, 0)) continue;
    text = text.trimmed();
    // "name=" with nothing behind it counts as found and takes Default, which is not checked
    // against Min and Max.
    if (text.isEmpty()) {
      Found = true;
      return;
    }
    int32_t v = 0;
    if (TryStrToInt(text, v)) {
      Found = v >= Min && v <= Max;
      if (Found) Value = v;
    }
    return;
  }
}

// =====================================================================================================================
// Colours

namespace {

uint8_t ChannelBrightness(uint8_t V, float Factor) {
  const double target = Factor > 0 ? 255.0 : 0.0;
  double r = V + (target - V) * std::fabs(static_cast<double>(Factor));
  // A Factor beyond -1 or 1 overshoots: 100 with 2 gives 410, cut to 255 before the conversion to
  // a byte.
  if (r < 0) r = 0;
  if (r > 255) r = 255;
  return static_cast<uint8_t>(std::nearbyint(r));  // halves to even
}

// Usual desktop defaults of the system colours, as 0xRRGGBB.
constexpr uint32_t DefaultSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

std::mutex& ResolverLock() {
  static std::mutex m;
  return m;
}

// To be touched only while ResolverLock is held.
std::function<uint32_t(int)>& Resolver() {
  static std::function<uint32_t(int)> r;
  return r;
}

}  // namespace

// The top byte is dropped and a system colour is not resolved: clBtnFace would be taken as red 15,
// green 0, blue 0.
TColor ChangeColorBrightness(TColor Color, float Factor) {
  const uint32_t c = static_cast<uint32_t>(Color);
  const uint8_t r = ChannelBrightness(static_cast<uint8_t>(c & 0xFF), Factor);
  const uint8_t g = ChannelBrightness(static_cast<uint8_t>((c >> 8) & 0xFF), Factor);
  const uint8_t b = ChannelBrightness(static_cast<uint8_t>((c >> 16) & 0xFF), Factor);
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

void ChangeRGBBrightness(uint8_t R, uint8_t G, uint8_t B, float Factor, uint8_t& OutR, uint8_t& OutG, uint8_t& OutB) {
  OutR = ChannelBrightness(R, Factor);
  OutG = ChannelBrightness(G, Factor);
  OutB = ChannelBrightness(B, Factor);
}

// Exchanges red and blue and drops the top byte: 0x332211 gives 0x112233. System colours are not
// resolved here either.
int32_t ColorToRGBValue(TColor Color) {
  const uint32_t c = static_cast<uint32_t>(Color);
  return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// An empty function removes the resolver and brings the defaults back. Waits while ColorToRGB is
// running the old one on another thread.
void SetSystemColorResolver(std::function<uint32_t(int Index)> R) {
  std::lock_guard<std::mutex> lock(ResolverLock());
  Resolver() = std::move(R);
}

uint32_t ColorToRGB(TColor Color) {
  if (Color < 0) {
    const int index = static_cast<int>(static_cast<uint32_t>(Color) & 0xFF);
    {
      std::lock_guard<std::mutex> lock(ResolverLock());
      // The resolver runs under the lock, which is not re-entrant: it must not resolve a system
      // colour through ColorToRGB or call SetSystemColorResolver.
      if (Resolver()) return Resolver()(index) & 0xFFFFFF;
    }
    // An index beyond the table gives black.
    const uint32_t rgb = index < static_cast<int>(std::size(DefaultSystemColors)) ? DefaultSystemColors[index] : 0;
    // The table holds red highest and the result needs it lowest: 0x0078D7 becomes 0xD77800.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  // The special values lose their top byte: clNone gives 0xFFFFFF and clDefault gives 0, so a
  // caller must test for them beforehand.
  return static_cast<uint32_t>(Color) & 0xFFFFFF;
}

QString ColorToHexRGB(TColor Color) {
  const uint32_t c = ColorToRGB(Color);
  // Red is written first although it is the lowest byte: 0x0000FF gives "FF0000".
  return QString::asprintf("%.2X%.2X%.2X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int32_t SwapRedBlue(int32_t C) {
  const int64_t c = C;
  // For 0x332211 the three terms are 0x110000, 0x2200 and 0x33. Unlike in ColorToRGBValue the top
  // byte is not masked off but added in with the last term, so the exchange holds for 0 to
  // 0xFFFFFF.
  return static_cast<int32_t>((c % 256) * 65536 + ((c % 65536) / 256) * 256 + c / 65536);
}

// =====================================================================================================================
// CRC-32 (zlib's): the accumulator holds the inverted register, zlib's crc32 takes and gives the finished value.

void CRC32Init(uint32_t& Crc) { Crc = 0xFFFFFFFFu; }

void CRC32AddCardinal(uint32_t& Crc, uint32_t Value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(Value >> 24), static_cast<uint8_t>(Value >> 16),
                            static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
  CRC32AddBytes(Crc, bytes, sizeof bytes);
}

void CRC32AddBytes(uint32_t& Crc, const void* Data, size_t Len) {
  // More than a shortcut: given a null pointer, zlib's function returns its starting value, which
  // would throw away the sum so far.
  if (Len == 0) return;
  // After CRC32Init the inverted value is 0, zlib's starting value. Inverting on the way in and
  // out lets data be added in pieces with the same result as in one call.
  Crc = ~static_cast<uint32_t>(crc32_z(~Crc, static_cast<const Bytef*>(Data), Len));
}

// Ends the sequence of CRC32Init and the adding calls. Adding after it would start from a wrong
// register, and a second call undoes the first.
void CRC32Final(uint32_t& Crc) { Crc = ~Crc; }
