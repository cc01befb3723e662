// The system's HID devices through hidapi's hidraw backend. hidapi 0.13 cannot hand out a report descriptor, so the
// descriptor is read from sysfs beside the hidraw node: hidraw puts the report id in front of a report only when the
// device numbers its reports, which the descriptor tells.
#include "vxHidDevices.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <hidapi/hidapi.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcHidDevices, "vx.machine.hid")

namespace {

// The longest report descriptor the kernel keeps.
constexpr qint64 kMaxReportDescriptorSize = 4096;

void InitHidApiOnce() {
  static std::once_flag once;
  std::call_once(once, []() {
    if (hid_init() != 0) qCWarning(lcHidDevices) << "hid_init failed";
  });
}

QString FromWide(const wchar_t* Text) { return Text != nullptr ? QString::fromWCharArray(Text) : QString(); }

// The report descriptor of a hidraw node, from sysfs; empty when it cannot be read.
QByteArray HidrawReportDescriptor(const std::string& Path) {
  const QString node = QFileInfo(QString::fromStdString(Path)).fileName();
  if (!node.startsWith(QLatin1String("hidraw"))) return {};
  QFile f(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(kMaxReportDescriptorSize);
}

class THidApiDevice final : public IHidDevice {
 public:
  THidApiDevice(hid_device* Device, bool Numbered) : FDevice(Device), FNumbered(Numbered) {}
  ~THidApiDevice() override { hid_close(FDevice); }
  THidApiDevice(const THidApiDevice&) = delete;
  THidApiDevice& operator=(const THidApiDevice&) = delete;

  int32_t Read(uint8_t* Buffer, size_t Size, int32_t TimeoutMs) override {
    const int n = hid_read_timeout(FDevice, Buffer, Size, TimeoutMs);
    return n < 0 ? -1 : n;
  }
  bool NumberedReports() const override { return FNumbered; }

 private:
  hid_device* FDevice;
  bool FNumbered;
};

class THidApiDevices final : public IHidDevices {
 public:
  THidApiDevices() { InitHidApiOnce(); }

  std::vector<THidDeviceInfo> Enumerate(uint16_t VendorID, uint16_t ProductID) override {
    std::vector<THidDeviceInfo> list;
    hid_device_info* all = hid_enumerate(VendorID, ProductID);
    for (const hid_device_info* d = all; d != nullptr; d = d->next) {
      THidDeviceInfo info;
      info.Path = d->path != nullptr ? d->path : "";
      info.VendorID = d->vendor_id;
      info.ProductID = d->product_id;
      info.InterfaceNumber = d->interface_number;
      info.SerialNumber = FromWide(d->serial_number);
      list.push_back(std::move(info));
    }
    hid_free_enumeration(all);
    return list;
  }

  std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& Info) override {
    hid_device* device = hid_open_path(Info.Path.c_str());
    if (device == nullptr) {
      qCInfo(lcHidDevices) << "cannot open" << QString::fromStdString(Info.Path);
      return nullptr;
    }
    const QByteArray descriptor = HidrawReportDescriptor(Info.Path);
    const bool numbered = ReportDescriptorUsesReportIDs(reinterpret_cast<const uint8_t*>(descriptor.constData()),
                                                        static_cast<size_t>(descriptor.size()));
    return std::make_unique<THidApiDevice>(device, numbered);
  }
};

}  // namespace

std::unique_ptr<IHidDevices> CreateHidApiDevices() { return std::make_unique<THidApiDevices>(); }

bool ReportDescriptorUsesReportIDs(const uint8_t* Data, size_t Size) {
  // Item prefixes: a long item is 0xFE, its data size and tag following; a short item carries 0, 1, 2 or 4 data
  // bytes (size code 0..3) and is a Report ID when its tag and type bits are 1000 01 (0x84).
  constexpr uint8_t kLongItem = 0xFE;
  constexpr uint8_t kReportIDItem = 0x84;
  size_t i = 0;
  while (Data != nullptr && i < Size) {
    const uint8_t prefix = Data[i];
    if (prefix == kLongItem) {
      if (i + 1 >= Size) return false;
      i += 3 + static_cast<size_t>(Data[i + 1]);
      continue;
    }
    if ((prefix & 0xFC) == kReportIDItem) return true;
    static constexpr size_t kDataSizes[4] = {0, 1, 2, 4};
    i += 1 + kDataSizes[prefix & 0x03];
  }
  return false;
}
