/*
 * Builds the request datagrams for finding and configuring boards and decodes their answers.
 * Requests are put together byte by byte from the marker onwards, the targeted find being the
 * plain find plus a MAC. An answer is located by its marker, checked for length, end mark and
 * version, and only then decoded at fixed offsets into a TKyronInfo. The remaining functions turn
 * its fields into text and typed addresses back into bytes. Nothing is kept between calls.
 */
#include "vxKyronDiscoveryProtocol.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr char kMarker[] = "VEKETH";
constexpr char kEnd[] = "END";
constexpr char kFind = 'F', kWrite = 'W';
constexpr int kMarkerSize = 6, kEndSize = 3;
// Offsets in the answer frame (from 0).
constexpr int kAnswerVersion = 6, kAnswerMAC = 8, kAnswerSerial = 14, kAnswerFirmwareName = 18, kFirmwareNameSize = 8,
              kAnswerFirmwareVersion = 26, kAnswerHardwareID = 29, kAnswerIP = 33, kAnswerNetmask = 37,
              kAnswerGateway = 41, kAnswerSockets = 45, kAnswerEnd = 61;

// Most significant byte first: 300 goes out as 00 00 01 2C.
void PutBE32(QByteArray& Out, uint32_t Value) {
  for (int shift = 24; shift >= 0; shift -= 8) Out.append(char((Value >> shift) & 0xFF));
}

// The cast matters where char is signed: 0xE2 would otherwise read as -30, and its sign bits would
// spoil the shifts and ORs in BE32. The caller must have checked the frame's length.
uint8_t ByteAt(const QByteArray& Frame, int At) { return uint8_t(Frame.at(At)); }

uint32_t BE32(const QByteArray& Frame, int At) {
  return uint32_t(ByteAt(Frame, At)) << 24 | uint32_t(ByteAt(Frame, At + 1)) << 16 |
         uint32_t(ByteAt(Frame, At + 2)) << 8 | uint32_t(ByteAt(Frame, At + 3));
}

TKyronInfo::TAddress AddressAt(const QByteArray& Frame, int At) {
  return {ByteAt(Frame, At), ByteAt(Frame, At + 1), ByteAt(Frame, At + 2), ByteAt(Frame, At + 3)};
}

// Blanks and control characters (NUL included) at both ends removed.
QString TrimmedName(const QByteArray& Bytes) {
  // With nothing but blanks, first ends one past last, the length is 0 and the name is empty.
  // Bytes are compared unsigned, so Latin-1 letters from 0x80 up are not taken for control
  // characters.
  int first = 0;
  int last = int(Bytes.size()) - 1;
  while (first <= last && uint8_t(Bytes.at(first)) <= ' ') ++first;
  while (last >= first && uint8_t(Bytes.at(last)) <= ' ') --last;
  return QString::fromLatin1(Bytes.mid(first, last - first + 1));
}

TKyronAnswerResult Refuse(QString* Why, const QString& Text) {
  if (Why) *Why = Text;
  return kar_Refused;
}

}  // namespace

QByteArray KyronFindRequest() {
  QByteArray r(kMarker);
  r.append(char(kyroneth::kProtocolVersion));
  r.append(kFind);
  return r;
}

std::array<uint8_t, 6> KyronMACOfSerial(int32_t SerialNumber) {
  // Going through unsigned lets a negative serial number keep its bit pattern: -1 gives FF FF FF
  // FF.
  const uint32_t s = uint32_t(SerialNumber);
  return {0xE2, 0x40, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)};
}

QByteArray KyronTargetedFindRequest(int32_t SerialNumber) {
  QByteArray r = KyronFindRequest();
  for (uint8_t b : KyronMACOfSerial(SerialNumber)) r.append(char(b));
  return r;
}

// The length is 6 + 1 + 1 + 6 + 4 + 12 + 16 + 3 = 49 bytes, which is kWriteSize. The version byte
// comes from Info, not from the constant used in the find request.
QByteArray KyronWriteRequest(const TKyronInfo& Info) {
  QByteArray r(kMarker);
  r.append(char(Info.ProtocolVersion & 0xFF));
  r.append(kWrite);
  for (uint8_t b : Info.MAC) r.append(char(b));
  PutBE32(r, uint32_t(Info.SerialNumber));
  for (const auto* address : {&Info.IP, &Info.Netmask, &Info.Gateway})
    for (uint8_t b : *address) r.append(char(b));
  // Two bytes per port, high byte first: 1460 becomes 05 B4. Bits above the low 16 are dropped.
  for (int32_t port : Info.Sockets) {
    r.append(char((port >> 8) & 0xFF));
    r.append(char(port & 0xFF));
  }
  r.append(kEnd);
  return r;
}

TKyronAnswerResult ParseKyronAnswer(const QByteArray& Datagram, TKyronInfo& Info, QString* Why) {
  const qsizetype start = Datagram.indexOf(kMarker);
  if (start < 0) {
    if (Why) *Why = QStringLiteral("no VEKETH");
    return kar_NoFrame;
  }
  // mid returns fewer bytes when the datagram ends early, which the size check below catches
  // before a fixed offset is read.
  const QByteArray frame = Datagram.mid(start, kyroneth::kAnswerSize);
  if (frame.size() < kyroneth::kAnswerSize)
    return Refuse(Why, QStringLiteral("answer of %1 bytes, %2 expected").arg(frame.size()).arg(kyroneth::kAnswerSize));
  if (frame.mid(kAnswerEnd, kEndSize) != QByteArray(kEnd)) return Refuse(Why, QStringLiteral("no END at bytes 62-64"));
  if (ByteAt(frame, kAnswerVersion) != kyroneth::kProtocolVersion)
    return Refuse(Why, QStringLiteral("protocol version %1").arg(ByteAt(frame, kAnswerVersion)));
  // Decoding goes into a local record that is moved out at the end, so a refused datagram leaves
  // the caller's Info untouched.
  TKyronInfo info;
  info.Raw = frame;
  info.ProtocolVersion = ByteAt(frame, kAnswerVersion);
  for (int i = 0; i < int(info.MAC.size()); ++i) info.MAC[size_t(i)] = ByteAt(frame, kAnswerMAC + i);
  info.SerialNumber = int32_t(BE32(frame, kAnswerSerial));
  info.FirmwareName = TrimmedName(frame.mid(kAnswerFirmwareName, kFirmwareNameSize));
  // Version, major and minor release are signed bytes.
  info.FirmwareVersion = QString::number(int8_t(frame.at(kAnswerFirmwareVersion)));
  // Read as signed, a byte of 0xFF gives "-1", not "255".
  info.FirmwareMajorRelease = QString::number(int8_t(frame.at(kAnswerFirmwareVersion + 1)));
  info.FirmwareMinorRelease = QString::number(int8_t(frame.at(kAnswerFirmwareVersion + 2)));
  info.HardwareID = int32_t(BE32(frame, kAnswerHardwareID));
  info.IP = AddressAt(frame, kAnswerIP);
  info.Netmask = AddressAt(frame, kAnswerNetmask);
  info.Gateway = AddressAt(frame, kAnswerGateway);
  // Port i sits at offset 45 + 2 * i, so the eighth takes bytes 59 and 60, just before the end
  // mark.
  for (int i = 0; i < TKyronInfo::kSocketCount; ++i)
    info.Sockets[size_t(i)] = ByteAt(frame, kAnswerSockets + 2 * i) << 8 | ByteAt(frame, kAnswerSockets + 2 * i + 1);
  Info = std::move(info);
  return kar_Accepted;
}

QString KyronMACDigits(const TKyronInfo& Info) {
  QString text;
  for (uint8_t b : Info.MAC) text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
  return text;
}

QString KyronMACText(const TKyronInfo& Info) {
  QStringList pairs;
  for (uint8_t b : Info.MAC) pairs << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
  return pairs.join(QLatin1Char(' '));
}

QString KyronListLine(const TKyronInfo& Info) {
  return KyronMACDigits(Info) + QStringLiteral(" :: ") + QString::number(Info.SerialNumber);
}

QString KyronAddressText(const TKyronInfo::TAddress& Address) {
  return QStringLiteral("%1.%2.%3.%4").arg(Address[0]).arg(Address[1]).arg(Address[2]).arg(Address[3]);
}

bool ParseKyronAddress(const QString& Text, TKyronInfo::TAddress& Address) {
  // Empty parts are kept by the split, so "1..2.3" has four parts and fails on the empty one.
  const QStringList parts = Text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  TKyronInfo::TAddress result{};
  for (int i = 0; i < 4; ++i) {
    const QString& part = parts[i];
    bool ok = false;
    const int value = part.toInt(&ok);
    // toInt alone would take signs and blanks such as "+5", hence the digit test. Leading zeros
    // pass and stay decimal: "010" is 10.
    if (!ok || part.isEmpty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }) ||
        value > 255)
      return false;
    result[size_t(i)] = uint8_t(value);
  }
  Address = result;
  return true;
}
