// The board configuration protocol's datagrams byte for byte, and the texts of the EtherCAT monitor.
#include "vxEtherCATDiagnosticView.h"
#include "vxKyronDiscoveryProtocol.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Each value is cut to one byte, so 0xE2 keeps its bit pattern and a 0 becomes a real byte instead
// of ending the data.
QByteArray Bytes(std::initializer_list<int> Values) {
  QByteArray b;
  for (int v : Values) b.append(char(v));
  return b;
}

// The answer of board 300 (MAC E2 40 00 00 01 2C) at 192.168.0.10/24, gateway 192.168.0.1, ports 0, 5001, 5002.
QByteArray Answer300(int Version = 1) {
  // Offsets the tests below rely on: version at 6, MAC at 8, serial number at 14 (high byte first,
  // 0x012C = 300), IP address at 33, two-byte ports from 45 to 60, END at 61 to 63. The explicit
  // length 8 keeps the zero byte after the name.
  return QByteArray("VEKETH") + Bytes({Version, 'F', 0xE2, 0x40, 0x00, 0x00, 0x01, 0x2C, 0, 0, 1, 0x2C}) +
         QByteArray("KYRONOS\0", 8) +
         Bytes({5, 2, -7 & 0xFF, 0,    0,    0,    0x21, 192, 168, 0, 10, 255, 255, 255, 0, 192, 168, 0,
                1, 0, 0,         0x13, 0x89, 0x13, 0x8A, 0,   0,   0, 0,  0,   0,   0,   0, 0,   0}) +
         QByteArray("END");
}

TEST(DiscoveryCodec, WriteRequestAndTargetedFindOfTheWorkedExample) {
  TKyronInfo info;
  ASSERT_EQ(ParseKyronAnswer(Answer300(), info), kar_Accepted);
  EXPECT_EQ(info.Raw.size(), 64);
  EXPECT_EQ(info.SerialNumber, 300);
  EXPECT_EQ(info.FirmwareName, "KYRONOS");
  EXPECT_EQ(info.FirmwareMinorRelease, "-7") << "release bytes are signed";
  EXPECT_EQ(info.HardwareID, 0x21);
  EXPECT_EQ(KyronAddressText(info.Gateway), "192.168.0.1");
  EXPECT_EQ(KyronListLine(info), "E2400000012C :: 300");
  EXPECT_EQ(KyronMACText(info), "E2 40 00 00 01 2C");

  // The request carries no name, release or hardware bytes, so the address starts at 18, the ports
  // at 30 and END at 46.
  const QByteArray write = QByteArray("VEKETH") +
                           Bytes({0x01, 'W',  0xE2, 0x40, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x01, 0x2C, 0xC0, 0xA8,
                                  0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x00, 0x00, 0x13, 0x89,
                                  0x13, 0x8A, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0}) +
                           QByteArray("END");
  EXPECT_EQ(KyronWriteRequest(info).toHex(' ').toStdString(), write.toHex(' ').toStdString());
  EXPECT_EQ(KyronWriteRequest(info).size(), kyroneth::kWriteSize);
  // Only the serial number is passed in: 300 is 00 00 01 2C, which after E2 40 gives the board's
  // MAC.
  EXPECT_EQ(KyronTargetedFindRequest(300).toHex(' ').toStdString(),
            (QByteArray("VEKETH") + Bytes({0x01, 'F', 0xE2, 0x40, 0x00, 0x00, 0x01, 0x2C})).toHex(' ').toStdString());
  // The literal is split because F is a hex digit: written together, \x01F would be read as a
  // single escape.
  EXPECT_EQ(KyronFindRequest(), QByteArray("VEKETH\x01"
                                           "F"));
}

TEST(DiscoveryCodec, FramesThatParseAndFramesThatAreRefused) {
  QByteArray ports = Answer300();
  ports[47] = char(0xFF);  // socket 1 (entry 1): FF FF
  ports[48] = char(0xFF);
  QByteArray endInSerial = Answer300();
  // Bytes 14 to 17 are the serial number, so a parser that stopped at the first END would cut this
  // frame short. The end mark counts only at its fixed place.
  endInSerial.replace(14, 4, QByteArray("\0END", 4));
  // Refused means the marker was found but the version, length or end mark is wrong; NoFrame means
  // the marker itself is absent. Bytes before the marker and after the frame do no harm.
  const struct {
    const char* Name;
    QByteArray Datagram;
    TKyronAnswerResult Result;
  } cases[] = {
      {"port FF FF", ports, kar_Accepted},
      {"END inside the serial number", endInSerial, kar_Accepted},
      {"junk with END before the marker", QByteArray("END\0\xFF", 5) + Answer300() + QByteArray("tail"), kar_Accepted},
      {"version 2", Answer300(2), kar_Refused},
      {"63 bytes", Answer300().left(63), kar_Refused},
      {"no END at bytes 62-64", Answer300().left(61) + QByteArray("ENX"), kar_Refused},
      {"no marker", QByteArray("VEKET") + Answer300().mid(6), kar_NoFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKyronInfo info;
    EXPECT_EQ(ParseKyronAnswer(c.Datagram, info), c.Result);
  }
  TKyronInfo info;
  ASSERT_EQ(ParseKyronAnswer(ports, info), kar_Accepted);
  EXPECT_EQ(info.Sockets[1], 65535);
  // Ports start at byte 30 of the request, so entry 1 sits at 30 + 2 * 1 = 32.
  EXPECT_EQ(KyronWriteRequest(info).mid(32, 2), Bytes({0xFF, 0xFF})) << "written back as FF FF";
  ASSERT_EQ(ParseKyronAnswer(endInSerial, info), kar_Accepted);
  EXPECT_EQ(info.SerialNumber, 0x00454E44);
  EXPECT_EQ(KyronAddressText(info.IP), "192.168.0.10") << "fields after the END bytes are read";
}

TEST(DiscoveryCodec, AddressesAsTheOperatorTypesThem) {
  // Outer spaces are accepted, but an address needs exactly four decimal parts, none empty, signed
  // or as large as 256.
  const struct {
    const char* Text;
    bool Ok;
  } cases[] = {{" 10.0.0.1 ", true}, {"192.168.0.20", true}, {"256.1.1.1", false}, {"1.2.3", false},
               {"1.2.3.4.5", false}, {"a.b.c.d", false},     {"1..2.3", false},    {"+1.2.3.4", false}};
  for (const auto& c : cases) {
    TKyronInfo::TAddress a{};
    EXPECT_EQ(ParseKyronAddress(QString::fromLatin1(c.Text), a), c.Ok) << c.Text;
  }
}

TEST(EtherCATTexts, NetworkSlaveAndPortTexts) {
  // The name follows the low four bits while the text prints the whole byte: 0x18 still reads as
  // Operational.
  const struct {
    int NetState;
    const char* Text;
    bool Known;
  } states[] = {{8, "Operational (0x08)", true}, {0x18, "Operational (0x18)", true}, {3, "Init (0x03)", true},
                {6, "PreOp (0x06)", true},       {12, "SafeOp (0x0C)", true},        {5, "Unknown (0x05)", false}};
  for (const auto& s : states) {
    // Starts as the opposite of the expected value, so the check fails if the function leaves the
    // flag unwritten.
    bool known = !s.Known;
    EXPECT_EQ(EtherCATNetStateText(int8_t(s.NetState), &known), s.Text);
    EXPECT_EQ(known, s.Known) << s.Text;
  }
  // The upper 16 bits do not affect the name. Safe Operational is 4 here, whereas the network
  // state above uses 12.
  EXPECT_EQ(EtherCATSlaveStateText(0x00120004), "Safe Operational");
  EXPECT_EQ(EtherCATSlaveStateText(8), "Operational");
  EXPECT_EQ(EtherCATSlaveStateText(5), "Unknown");
  // Two bits per port, port 0 lowest, with binary 10 for connected: 0x5A is 01 01 10 10, so only
  // ports 0 and 1 are.
  EXPECT_EQ(EtherCATPortsText(0x5A), "Ports 0 and 1 connected");
  EXPECT_EQ(EtherCATPortsText(0xAA), "All ports connected");
  EXPECT_EQ(EtherCATPortsText(0x55), "Ports not connected properly");
}

}  // namespace
