// HID devices played by the test: accessories attached and removed at will, each replaying the reports it is given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "vxHidDevices.h"
#include "vxPendixManager.h"

namespace mmtest {

// The devices attached to a fake bus and the reports they hold.
class FakeHidBus {
 public:
  struct Device {
    THidDeviceInfo Info;
    bool Numbered = false;
    // Set by Remove and not cleared here; the entry stays in the bus's list, so attaching again
    // makes a new device.
    bool Removed = false;
    std::deque<std::vector<uint8_t>> Reports;
    int32_t Opens = 0;
  };

  std::shared_ptr<Device> Attach(const QString& Serial, int32_t Interface = 0, bool Numbered = false,
                                 uint16_t Product = kPendixProductID) {
    auto d = std::make_shared<Device>();
    // The number is the count of devices so far, removed ones included: the first gets
    // /dev/fake-hidraw0, the next /dev/fake-hidraw1, even if the first is gone by then.
    d->Info.Path = "/dev/fake-hidraw" + std::to_string(FDevices.size());
    d->Info.VendorID = kPendixVendorID;
    d->Info.ProductID = Product;
    d->Info.InterfaceNumber = Interface;
    d->Info.SerialNumber = Serial;
    d->Numbered = Numbered;
    std::lock_guard<std::mutex> lock(Lock);
    FDevices.push_back(d);
    return d;
  }
  void Push(const std::shared_ptr<Device>& D, std::vector<uint8_t> Report) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      D->Reports.push_back(std::move(Report));
    }
    // Notified after the lock is released, so a woken reader can take it at once.
    Wake.notify_all();
  }
  void Remove(const std::shared_ptr<Device>& D) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      D->Removed = true;
    }
    // Ends a Read that is still waiting, which then returns -1 without sitting out its timeout.
    Wake.notify_all();
  }
  int32_t Opens(const std::shared_ptr<Device>& D) {
    std::lock_guard<std::mutex> lock(Lock);
    return D->Opens;
  }
  // Returns a copy, so a caller can loop over it without holding Lock.
  std::vector<std::shared_ptr<Device>> Devices() {
    std::lock_guard<std::mutex> lock(Lock);
    return FDevices;
  }

  std::mutex Lock;
  // Shared by the readers of all devices, hence notify_all: each reader wakes and checks its own
  // device.
  std::condition_variable Wake;

 private:
  std::vector<std::shared_ptr<Device>> FDevices;
};

class FakeHidDevice : public IHidDevice {
 public:
  FakeHidDevice(std::shared_ptr<FakeHidBus> Bus, std::shared_ptr<FakeHidBus::Device> D)
      : FBus(std::move(Bus)), FDevice(std::move(D)) {}
  int32_t Read(uint8_t* Buffer, size_t Size, int32_t TimeoutMs) override {
    std::unique_lock<std::mutex> lock(FBus->Lock);
    FBus->Wake.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                        [this]() { return FDevice->Removed || !FDevice->Reports.empty(); });
    // Removal is checked first, so reports still queued on a removed device are not delivered.
    if (FDevice->Removed) return -1;
    if (FDevice->Reports.empty()) return 0;
    std::vector<uint8_t> r = std::move(FDevice->Reports.front());
    FDevice->Reports.pop_front();
    // A report longer than the buffer is cut: 8 bytes read into a Size of 5 give 5, and the other
    // 3 are lost because the report has already left the queue.
    const size_t n = std::min(Size, r.size());
    std::copy_n(r.begin(), n, Buffer);
    return static_cast<int32_t>(n);
  }
  bool NumberedReports() const override { return FDevice->Numbered; }

 private:
  std::shared_ptr<FakeHidBus> FBus;
  std::shared_ptr<FakeHidBus::Device> FDevice;
};

class FakeHidDevices : public IHidDevices {
 public:
  explicit FakeHidDevices(std::shared_ptr<FakeHidBus> Bus) : FBus(std::move(Bus)) {}
  std::vector<THidDeviceInfo> Enumerate(uint16_t VendorID, uint16_t ProductID) override {
    std::vector<THidDeviceInfo> out;
    for (const auto& d : FBus->Devices()) {
      // Locked per device, after Devices() has released the same mutex; holding it around that
      // call would deadlock, as std::mutex is not recursive.
      std::lock_guard<std::mutex> lock(FBus->Lock);
      if (!d->Removed && d->Info.VendorID == VendorID && d->Info.ProductID == ProductID) out.push_back(d->Info);
    }
    return out;
  }
  std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& Info) override {
    for (const auto& d : FBus->Devices()) {
      std::lock_guard<std::mutex> lock(FBus->Lock);
      // Path alone identifies the device; a removed one no longer opens, and the caller gets null.
      if (d->Info.Path == Info.Path && !d->Removed) {
        ++d->Opens;
        return std::make_unique<FakeHidDevice>(FBus, d);
      }
    }
    return nullptr;
  }

 private:
  std::shared_ptr<FakeHidBus> FBus;
};

// A manager on a fake bus that looks for accessories every 10 ms.
inline std::unique_ptr<TPendixManager> FakePendixManager(const std::shared_ptr<FakeHidBus>& Bus) {
  return std::make_unique<TPendixManager>(std::make_unique<FakeHidDevices>(Bus), TPendixManagerTimings{10, 20});
}

}  // namespace mmtest
