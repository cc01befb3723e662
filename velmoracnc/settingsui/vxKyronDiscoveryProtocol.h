// The board configuration protocol over UDP: the find, targeted find and write requests and the board's answer, as
// bytes (big-endian numbers, addresses in network order, first octet first). Pure functions, no socket.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// One board as it answered.
struct TKyronInfo {
  static constexpr int kSocketCount = 8;
  using TAddress = std::array<uint8_t, 4>;

  QByteArray Raw;  // the answer frame, from "VEKETH" through "END"
  int32_t ProtocolVersion = 0;
  std::array<uint8_t, 6> MAC{};
  int32_t SerialNumber = 0;
  QString FirmwareName;
  QString FirmwareVersion;
  QString FirmwareMajorRelease;
  QString FirmwareMinorRelease;
  int32_t HardwareID = 0;
  TAddress IP{};
  TAddress Netmask{};
  TAddress Gateway{};
  std::array<int32_t, kSocketCount> Sockets{};
};

namespace kyroneth {
constexpr uint16_t kBoardPort = 1460;  // where boards listen
constexpr uint16_t kLocalPort = 5001;  // where the answers come back
constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr uint8_t kProtocolVersion = 1;
constexpr int kAnswerSize = 64;
constexpr int kWriteSize = 49;
}  // namespace kyroneth

// What became of a received datagram.
enum TKyronAnswerResult {
  kar_Accepted,  // a board's answer
  kar_NoFrame,   // no "VEKETH" in it: not an answer, ignored
  kar_Refused,   // an answer that cannot be taken (cut short, no "END" where it belongs, another version)
};

QByteArray KyronFindRequest();
// The find request followed by the MAC that a board with this serial number has.
QByteArray KyronTargetedFindRequest(int32_t SerialNumber);
QByteArray KyronWriteRequest(const TKyronInfo& Info);
// The MAC of the board with this serial number: E2 40 and the serial's four bytes, most significant first.
std::array<uint8_t, 6> KyronMACOfSerial(int32_t SerialNumber);

// Reads the 64-byte frame that starts at the first "VEKETH" of the datagram. The frame must be whole and end with
// "END" at its own bytes 62-64, so that "END" bytes inside a field (a MAC, a serial number, an address) never cut
// it short and a short answer is never listed with zeroed fields; bytes before and after the frame are ignored.
TKyronAnswerResult ParseKyronAnswer(const QByteArray& Datagram, TKyronInfo& Info, QString* Why = nullptr);

// "E2400000012C": the MAC as twelve upper-case hexadecimal digits.
QString KyronMACDigits(const TKyronInfo& Info);
// "E2 40 00 00 01 2C"
QString KyronMACText(const TKyronInfo& Info);
// The board list line: "E2400000012C :: 300".
QString KyronListLine(const TKyronInfo& Info);
QString KyronAddressText(const TKyronInfo::TAddress& Address);
// Four dot-separated decimal numbers 0..255 (blanks around them trimmed); false for anything else.
bool ParseKyronAddress(const QString& Text, TKyronInfo::TAddress& Address);
