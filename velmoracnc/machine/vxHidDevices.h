// The HID devices of the system, as the operator accessory's manager needs them: a list of the devices of one vendor
// and product id, and one opened device to read input reports from. The system's form is hidapi (hidraw backend);
// tests put a device of their own in its place.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct THidDeviceInfo {
  std::string Path;  // the device node, e.g. /dev/hidraw3
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  // USB interface of the device; -1 for a device without one (a virtual uhid device).
  int32_t InterfaceNumber = -1;
  QString SerialNumber;
};

class IHidDevice {
 public:
  virtual ~IHidDevice() = default;
  // Waits up to TimeoutMs for one input report and copies it to Buffer (at most Size bytes): its length, 0 when none
  // came, -1 when the device is gone or failed. A device with numbered reports puts the report id first.
  virtual int32_t Read(uint8_t* Buffer, size_t Size, int32_t TimeoutMs) = 0;
  // The device's reports carry a report id (its report descriptor names one).
  virtual bool NumberedReports() const = 0;
};

class IHidDevices {
 public:
  virtual ~IHidDevices() = default;
  // The attached devices with these ids.
  virtual std::vector<THidDeviceInfo> Enumerate(uint16_t VendorID, uint16_t ProductID) = 0;
  // The device opened for reading; nullptr when it cannot be opened.
  virtual std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& Info) = 0;
};

// The system's HID devices through hidapi.
std::unique_ptr<IHidDevices> CreateHidApiDevices();

// A HID report descriptor names a report id (a device whose reports are numbered); the items are walked with their
// sizes, so a truncated or malformed descriptor ends the walk without reading past Size.
bool ReportDescriptorUsesReportIDs(const uint8_t* Data, size_t Size);
