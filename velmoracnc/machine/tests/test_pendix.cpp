// The operator accessory: reports decoded from fixtures, the report descriptor's report ids, the manager holding one
// accessory on a bus played by the test (arrival, reports, numbered reports, a second accessory, removal), the CNC
// manager forwarding the last report to the board, and a virtual accessory through the kernel's uhid where the
// machine allows it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ConnectedMachine.h"
#include "PendixFakes.h"
#include "vxCNCManagerPrivate.h"
#include "vxHidDevices.h"
#include "vxPendixManager.h"
#include "vxPendixTypes.h"

using namespace mmtest;

namespace {

// The named reports of the fixture file.
std::map<std::string, std::vector<uint8_t>> ReportFixtures() {
  std::map<std::string, std::vector<uint8_t>> out;
  QFile f(QStringLiteral(MACHINE_TEST_FIXTURES_DIR "/pendix_reports.txt"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  while (!f.atEnd()) {
    const QString line = QString::fromLatin1(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
    std::vector<uint8_t> bytes;
    for (qsizetype i = 1; i < parts.size(); ++i) bytes.push_back(static_cast<uint8_t>(parts[i].toUInt(nullptr, 16)));
    out[parts[0].toStdString()] = bytes;
  }
  return out;
}

TPendixInputData Decode(const std::vector<uint8_t>& Report) {
  return PendixInputDataFromRaw("S1", PendixRawFromReport(Report.data(), Report.size()));
}

TEST(PendixReports, DecodedFromFixtures) {
  const auto r = ReportFixtures();
  ASSERT_EQ(r.size(), 8u) << "fixture file";
  EXPECT_EQ(Decode(r.at("analog_a1_500")).A1, 500);
  EXPECT_EQ(Decode(r.at("analog_a1_minus200")).A1, -200);
  const TPendixInputData p = Decode(r.at("phases_byte0_13"));
  EXPECT_TRUE(p.E1A && p.E1B && p.D01);
  EXPECT_FALSE(p.E2A || p.E2B || p.D02 || p.D03 || p.D04);
  const TPendixInputData b = Decode(r.at("buttons"));
  EXPECT_TRUE(b.D05 && b.D12 && b.D13 && b.D14 && b.D15 && b.D16 && b.D24);
  EXPECT_FALSE(b.D06 || b.D11 || b.D17 || b.D23 || b.E3A || b.E4B);
  const TPendixInputData e = Decode(r.at("encoders"));
  EXPECT_EQ(e.ENC1, 0x1234);
  EXPECT_EQ(e.ENC2, 7);
  EXPECT_EQ(e.ENC3, 0xFFF8);
  EXPECT_EQ(e.ENC4, 0xFFFF);
  EXPECT_TRUE(e.E4A && e.E4B && !e.E3A && !e.E3B);
  const TPendixInputData a = Decode(r.at("analog_all"));
  EXPECT_EQ((std::vector<int>{a.A1, a.A2, a.A3, a.A4, a.A5, a.A6, a.A7, a.A8}),
            (std::vector<int>{500, 600, -512, 511, 0, -1024, 32767, -32768}));
  EXPECT_EQ(a.SerialNumber, "S1");
  // A longer report: its first 28 bytes; a shorter one: the rest 0.
  const TPendixInputData l = Decode(r.at("long_report"));
  EXPECT_EQ(l.A1, 1);
  EXPECT_EQ(l.A8, 2);
  EXPECT_TRUE(l.E1A);
  const TPendixInputData s = Decode(r.at("short_report"));
  EXPECT_TRUE(s.D01);
  EXPECT_EQ(s.ENC1, 9);
  EXPECT_EQ(s.A1, 5);
  EXPECT_EQ(s.A2, 0);
  EXPECT_EQ(s.A8, 0);
}

TEST(PendixReports, AsTheBoardTakesThem) {
  const TPendixInputData a = PendixDataForBoard(Decode(ReportFixtures().at("analog_all")));
  // -512..511 spread over 0..32767; anything outside is held at the ends.
  EXPECT_EQ((std::vector<int>{a.A1, a.A2, a.A3, a.A4, a.A5, a.A6, a.A7, a.A8}),
            (std::vector<int>{32415, 32767, 0, 32767, 16400, 0, 32767, 0}));
  const TPendixInputData e = PendixDataForBoard(Decode(ReportFixtures().at("encoders")));
  // Counts divided by 4 toward zero, as signed values.
  EXPECT_EQ((std::vector<int>{e.ENC1, e.ENC2, e.ENC3, e.ENC4}), (std::vector<int>{0x048D, 1, 0xFFFE, 0}));
}

TEST(PendixReports, ReportIdsOfADescriptor) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Descriptor;
    bool Numbered;
  } cases[] = {
      {"vendor report without id",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
        0x00, 0x75, 0x08, 0x95, 0x1C, 0x09, 0x01, 0x81, 0x02, 0xC0},
       false},
      {"report id 1",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x1C, 0x81, 0x02, 0xC0},
       true},
      {"0x85 as the data of another item", {0x26, 0x85, 0x00, 0x16, 0x00, 0x85, 0x81, 0x02}, false},
      {"0x85 inside a long item", {0xFE, 0x03, 0x10, 0x85, 0x85, 0x85, 0x81, 0x02}, false},
      {"truncated item", {0x06, 0x00}, false},
      {"truncated long item", {0xFE}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportDescriptorUsesReportIDs(c.Descriptor.data(), c.Descriptor.size()), c.Numbered) << c.Name;
  EXPECT_FALSE(ReportDescriptorUsesReportIDs(nullptr, 10));
}

// A listener of the manager's reports.
struct Received {
  std::mutex Lock;
  std::vector<std::pair<int32_t, TPendixInputData>> Reports;
  size_t Count() {
    std::lock_guard<std::mutex> l(Lock);
    return Reports.size();
  }
  std::pair<int32_t, TPendixInputData> Last() {
    std::lock_guard<std::mutex> l(Lock);
    return Reports.back();
  }
};

TEST(PendixManager, HoldsOneAccessoryFromArrivalToRemoval) {
  auto bus = std::make_shared<FakeHidBus>();
  // Devices that are not the accessory: another product, another interface of the same product.
  const auto other = bus->Attach("X", 0, false, 0x1234);
  const auto interface1 = bus->Attach("I1", 1);
  Received received;  // before the manager: its reader thread stops before the handler's record goes
  std::unique_ptr<TPendixManager> m = FakePendixManager(bus);
  m->SetOnDeviceInputData([&received](int32_t Id, const TPendixInputData& Data) {
    std::lock_guard<std::mutex> l(received.Lock);
    received.Reports.emplace_back(Id, Data);
  });
  EXPECT_EQ(m->DeviceState(), pdxds_Disconnected);
  PumpUntil([]() { return false; }, 50);
  EXPECT_EQ(m->DeviceState(), pdxds_Disconnected);

  const auto first = bus->Attach("HB714-1");
  ASSERT_TRUE(PumpUntil([&]() { return m->DeviceState() == pdxds_ConnectedNoData; }));
  EXPECT_FALSE(m->ConnectedWithData());
  const auto second = bus->Attach("HB714-2");  // a second accessory: ignored while the first is held
  bus->Push(first, ReportFixtures().at("analog_a1_500"));
  ASSERT_TRUE(PumpUntil([&]() { return received.Count() == 1; }));
  EXPECT_EQ(m->DeviceState(), pdxds_ConnectedData);
  EXPECT_TRUE(m->ConnectedWithData());
  EXPECT_EQ(received.Last().first, 0);
  EXPECT_EQ(received.Last().second.A1, 500);
  EXPECT_EQ(m->DeviceInputData().SerialNumber, "HB714-1");
  EXPECT_EQ(bus->Opens(second), 0);
  EXPECT_EQ(bus->Opens(other), 0);
  EXPECT_EQ(bus->Opens(interface1), 0);

  // Removed: its data go, and the accessory still attached is taken.
  bus->Remove(first);
  ASSERT_TRUE(PumpUntil([&]() { return m->DeviceState() != pdxds_ConnectedData; }));
  EXPECT_EQ(m->DeviceInputData(), TPendixInputData{});
  ASSERT_TRUE(PumpUntil([&]() { return bus->Opens(second) == 1; }));
  bus->Push(second, ReportFixtures().at("analog_a1_minus200"));
  ASSERT_TRUE(PumpUntil([&]() { return received.Count() == 2; }));
  EXPECT_EQ(received.Last().second.SerialNumber, "HB714-2");
  EXPECT_EQ(received.Last().second.A1, -200);

  // Without a handler the reports are still decoded, nobody is called.
  m->SetOnDeviceInputData({});
  bus->Push(second, ReportFixtures().at("analog_a1_500"));
  ASSERT_TRUE(PumpUntil([&]() { return m->DeviceInputData().A1 == 500; }));
  EXPECT_EQ(received.Count(), 2u);
  bus->Remove(second);
  ASSERT_TRUE(PumpUntil([&]() { return m->DeviceState() == pdxds_Disconnected; }));
}

TEST(PendixManager, ANumberedReportLosesItsIdBeforeDecoding) {
  auto bus = std::make_shared<FakeHidBus>();
  const auto d = bus->Attach("N", -1, true);  // no interface: a virtual device
  Received received;  // before the manager: its reader thread stops before the handler's record goes
  std::unique_ptr<TPendixManager> m = FakePendixManager(bus);
  m->SetOnDeviceInputData([&received](int32_t Id, const TPendixInputData& Data) {
    std::lock_guard<std::mutex> l(received.Lock);
    received.Reports.emplace_back(Id, Data);
  });
  std::vector<uint8_t> report{0x05};
  const std::vector<uint8_t> body = ReportFixtures().at("analog_a1_500");
  report.insert(report.end(), body.begin(), body.end());
  ASSERT_TRUE(PumpUntil([&]() { return m->DeviceState() == pdxds_ConnectedNoData; }));
  bus->Push(d, report);
  ASSERT_TRUE(PumpUntil([&]() { return received.Count() == 1; }));
  EXPECT_EQ(received.Last().first, 5);
  EXPECT_EQ(received.Last().second.A1, 500);
}

// The CNC manager forwards the accessory's last report to the board with the process image.
class PendixToBoard : public ConnectedMachine {
 protected:
  void SetUp() override {
    ConnectedMachine::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetSetting("EnableHB714", 1);
  }
  // The board's last record of the accessory words: valid flag, then the seven data words.
  std::vector<int64_t> BoardAccessory() {
    const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
    if (r.isEmpty()) return {};
    const QJsonObject last = r.last().toObject();
    std::vector<int64_t> out{last.value("accessory_valid").toInteger()};
    for (const QJsonValue& v : last.value("accessory_data").toArray()) out.push_back(v.toInteger() & 0xFFFFFFFF);
    return out;
  }
};

TEST_F(PendixToBoard, TheLastReportReachesTheBoardScaled) {
  const auto d = Bus->Attach("HB714");
  Bus->Push(d, ReportFixtures().at("analog_all"));
  // Valid, no buttons, A1/A2, A3/A4, A5/A6, A7/A8, no encoders.
  const std::vector<int64_t> expected{1, 0, 32415 | (int64_t{32767} << 16), 0 | (int64_t{32767} << 16), 16400, 32767,
                                      0, 0};
  EXPECT_TRUE(PumpUntil([&]() { return BoardAccessory() == expected; }));
  // Not enabled by the board settings: marked invalid.
  SetSetting("EnableHB714", 0);
  EXPECT_TRUE(PumpUntil([&]() { return !BoardAccessory().empty() && BoardAccessory()[0] == 0; }));
  SetSetting("EnableHB714", 1);
  EXPECT_TRUE(PumpUntil([&]() { return !BoardAccessory().empty() && BoardAccessory()[0] == 1; }));
  // Removed: invalid again.
  Bus->Remove(d);
  EXPECT_TRUE(PumpUntil([&]() { return !BoardAccessory().empty() && BoardAccessory()[0] == 0; }));
}

// A virtual accessory made by the kernel's uhid: found by hidapi, its reports read through hidraw, its removal seen.
class UhidAccessory {
 public:
  ~UhidAccessory() { Destroy(); }
  bool Create(QString& Error) {
    FFd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (FFd < 0) {
      Error = QStringLiteral("/dev/uhid: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    // A vendor page report of 28 bytes, without a report id.
    static const uint8_t kDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                                          0x00, 0x75, 0x08, 0x95, 0x1C, 0x09, 0x01, 0x81, 0x02, 0xC0};
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "velmora test accessory");
    std::strcpy(reinterpret_cast<char*>(ev.u.create2.uniq), "HB714-UHID");
    std::memcpy(ev.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
    ev.u.create2.rd_size = sizeof kDescriptor;
    ev.u.create2.bus = BUS_USB;
    ev.u.create2.vendor = kPendixVendorID;
    ev.u.create2.product = kPendixProductID;
    if (!Write(ev)) {
      Error = QStringLiteral("UHID_CREATE2 refused");
      return false;
    }
    return true;
  }
  bool Input(const std::vector<uint8_t>& Report) {
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = static_cast<uint16_t>(Report.size());
    std::memcpy(ev.u.input2.data, Report.data(), Report.size());
    return Write(ev);
  }
  void Destroy() {
    if (FFd < 0) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    Write(ev);
    ::close(FFd);
    FFd = -1;
  }

 private:
  bool Write(const uhid_event& Ev) { return ::write(FFd, &Ev, sizeof Ev) == static_cast<ssize_t>(sizeof Ev); }
  int FFd = -1;
};

TEST(PendixUhid, AVirtualAccessoryIsFoundReadAndRemoved) {
  if (::access("/dev/uhid", R_OK | W_OK) != 0)
    GTEST_SKIP() << "/dev/uhid is not available here (it needs the uhid module and root)";
  UhidAccessory device;
  QString error;
  ASSERT_TRUE(device.Create(error)) << error.toStdString();
  Received received;  // before the manager: its reader thread stops before the handler's record goes
  TPendixManager m(CreateHidApiDevices(), TPendixManagerTimings{100, 50});
  m.SetOnDeviceInputData([&received](int32_t Id, const TPendixInputData& Data) {
    std::lock_guard<std::mutex> l(received.Lock);
    received.Reports.emplace_back(Id, Data);
  });
  ASSERT_TRUE(PumpUntil([&]() { return m.DeviceState() == pdxds_ConnectedNoData; }, 10000));
  ASSERT_TRUE(device.Input(ReportFixtures().at("analog_all")));
  ASSERT_TRUE(PumpUntil([&]() { return received.Count() >= 1; }, 5000));
  EXPECT_EQ(received.Last().first, 0);
  EXPECT_EQ(received.Last().second.A2, 600);
  EXPECT_EQ(received.Last().second.A8, -32768);
  EXPECT_EQ(received.Last().second.SerialNumber, "HB714-UHID");
  device.Destroy();
  EXPECT_TRUE(PumpUntil([&]() { return m.DeviceState() == pdxds_Disconnected; }, 5000));
}

}  // namespace
