/*
 * Tests a key for all zero bytes and parses a four-part version text, filling the record only
 * after the last part has passed.
 */
#include "vxVelmoraCNC.h"

#include <algorithm>

bool TCNCEncryptionKey::IsEncryptionKeyEmpty() const {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t b) { return b == 0; });
}

namespace {

// A part of the version text: one or more decimal digits, nothing else.
bool ParseVersionPart(QStringView Text, uint32_t& Value) {
  if (Text.isEmpty()) return false;
  bool ok = false;
  // toUInt alone would also accept a leading plus sign or spaces.
  for (QChar c : Text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  Value = Text.toUInt(&ok);
  return ok;
}

}  // namespace

void TCNCVersion::Init(const QString& AVersion) {
  Init();
  QStringView s(AVersion);
  uint32_t parts[4] = {};
  for (int i = 0; i < 3; ++i) {
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    // Catches a missing dot (-1) and an empty part (0): "1.2.3" fails in the third round, with the
    // record still cleared.
    if (dot <= 0 || !ParseVersionPart(s.left(dot), parts[i])) return;
    s = s.mid(dot + 1);
  }
  if (!ParseVersionPart(s, parts[3])) return;
  Major = parts[0];
  Minor = parts[1];
  Release = parts[2];
  Build = parts[3];
  Version = AVersion;
}
