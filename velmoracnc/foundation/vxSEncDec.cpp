#include "vxSEncDec.h"

#include <QByteArray>

namespace {

constexpr uint16_t Multiplier = 0xCE6D;
constexpr uint16_t Increment = 0x58BF;

uint16_t NextKey(uint8_t stored, uint16_t key) {
  return static_cast<uint16_t>((static_cast<uint32_t>(stored) + key) * Multiplier + Increment);
}

int HexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

}  // namespace

QString EncodeText(const QString& text, uint16_t key) {
  const QByteArray bytes = text.toUtf8();
  QString out;
  out.reserve(bytes.size() * 2);
  static const char digits[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto stored = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (key >> 8));
    out.append(QLatin1Char(digits[stored >> 4]));
    out.append(QLatin1Char(digits[stored & 0x0F]));
    key = NextKey(stored, key);
  }
  return out;
}

QString DecodeText(const QString& text, uint16_t key) {
  const QString upper = text.toUpper();
  QByteArray plain;
  plain.reserve(upper.size() / 2);
  for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
    const int hi = HexValue(upper[i]);
    const int lo = HexValue(upper[i + 1]);
    if (hi < 0 || lo < 0) return {};
    const auto stored = static_cast<uint8_t>(hi * 16 + lo);
    plain.append(static_cast<char>(stored ^ (key >> 8)));
    key = NextKey(stored, key);
  }
  return QString::fromUtf8(plain);
}
