// The operator accessory (a HID device with analog inputs, 24 buttons and four encoder wheels; vendor id 04D8,
// product id F468, interface 0). The manager looks for it once a second (hidraw gives no arrival notice here), holds
// the first one it finds, reads its input reports on a thread of its own, decodes each into a TPendixInputData and
// hands it to its owner. A second accessory attached meanwhile is ignored; when the held one goes, its data are
// cleared and the search starts again.
//
// Threads: the reader thread reads, decodes and calls the handler (under the handler's lock, so that removing the
// handler waits for a call in progress). DeviceState and DeviceInputData may be read from any thread.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vxCNCManagerServices.h"
#include "vxHidDevices.h"
#include "vxPendixTypes.h"

class TThreadWrapper;

constexpr uint16_t kPendixVendorID = 0x04D8;
constexpr uint16_t kPendixProductID = 0xF468;

struct TPendixManagerTimings {
  int32_t EnumeratePeriodMs = 1000;  // search while no accessory is held
  int32_t ReadTimeoutMs = 100;       // longest wait for a report (and for the thread to notice its end)
};

class TPendixManager final : public IPendixManagerLink {
 public:
  // Starts the reader thread at once.
  explicit TPendixManager(std::unique_ptr<IHidDevices> Devices, TPendixManagerTimings Timings = {});
  // Stops the reader thread and releases the accessory.
  ~TPendixManager() override;
  TPendixManager(const TPendixManager&) = delete;
  TPendixManager& operator=(const TPendixManager&) = delete;

  // The last decoded report (cleared when the accessory goes).
  TPendixInputData DeviceInputData() const;
  TPendixDeviceState DeviceState() const;

  void SetOnDeviceInputData(TPendixOnDeviceInputData Handler) override;
  bool ConnectedWithData() override { return DeviceState() == pdxds_ConnectedData; }

  // An attached device is the accessory: its ids and interface 0, or no interface (a virtual uhid device).
  static bool IsAccessory(const THidDeviceInfo& Info);

 private:
  void Run();
  // Takes the first accessory found; false when none can be held.
  bool TakeDevice();
  void ReleaseDevice();
  void Deliver(const uint8_t* Report, int32_t Size);
  // Waits up to Ms or until the manager stops; true when it stops.
  bool WaitForStop(int32_t Ms);

  std::unique_ptr<IHidDevices> FDevices;
  const TPendixManagerTimings FTimings;

  // Reader thread only.
  std::unique_ptr<IHidDevice> FDevice;
  QString FSerialNumber;

  mutable std::mutex FDataLock;
  TPendixInputData FDeviceInputData;
  std::atomic<bool> FDeviceHeld{false};
  std::atomic<bool> FDeviceInputDataReceived{false};

  std::mutex FHandlerLock;
  TPendixOnDeviceInputData FOnDeviceInputData;

  std::mutex FStopLock;
  std::condition_variable FStopWake;
  bool FStop = false;
  std::unique_ptr<TThreadWrapper> FThread;
};
