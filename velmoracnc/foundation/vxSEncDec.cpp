/*
 * Converts text to hexadecimal digits and back, combining each UTF-8 byte with the high byte of a
 * 16-bit running key. Both directions feed the stored byte into NextKey, so decoding follows the
 * same keys when it starts from the same Key.
 */
#include "vxSEncDec.h"

#include <QByteArray>

namespace {

constexpr uint16_t Multiplier = 0xCE6D;
constexpr uint16_t Increment = 0x58BF;

uint16_t NextKey(uint8_t Stored, uint16_t Key) {
  // The sum is widened because the product can reach about 3.48 billion, too much for a signed
  // int.
  return static_cast<uint16_t>((static_cast<uint32_t>(Stored) + Key) * Multiplier + Increment);
}

int HexValue(QChar C) {
  if (C >= u'0' && C <= u'9') return C.unicode() - u'0';
  if (C >= u'A' && C <= u'F') return C.unicode() - u'A' + 10;
  return -1;
}

}  // namespace

QString EncodeText(const QString& Text, uint16_t Key) {
  const QByteArray bytes = Text.toUtf8();
  QString out;
  out.reserve(bytes.size() * 2);
  static const char digits[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    // With Key 0x1234, "A" (0x41) is stored as 0x41 ^ 0x12 = 0x53 and written "53".
    const auto stored = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (Key >> 8));
    out.append(QLatin1Char(digits[stored >> 4]));
    out.append(QLatin1Char(digits[stored & 0x0F]));
    Key = NextKey(stored, Key);
  }
  return out;
}

QString DecodeText(const QString& Text, uint16_t Key) {
  const QString upper = Text.toUpper();
  QByteArray plain;
  plain.reserve(upper.size() / 2);
  for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
    const int hi = HexValue(upper[i]);
    const int lo = HexValue(upper[i + 1]);
    // One bad digit voids the whole text; a single digit left over at the end is ignored.
    if (hi < 0 || lo < 0) return {};
    const auto stored = static_cast<uint8_t>(hi * 16 + lo);
    plain.append(static_cast<char>(stored ^ (Key >> 8)));
    Key = NextKey(stored, Key);
  }
  return QString::fromUtf8(plain);
}
