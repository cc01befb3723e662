/*
 * Searches for the accessory, reads its reports and passes them on, all in one loop on the reader
 * thread. Run takes a device when none is held, and Deliver publishes each decoded report before
 * calling the handler. A read error or an exception releases the device and the search resumes.
 * Data, handler and stop flag each have their own lock; the device itself needs none, as the
 * destructor touches it only after the thread has ended.
 */
#include "vxPendixManager.h"

#include "vxExceptionUtils.h"
#include "vxTThreadWrapper.h"

#include <QLoggingCategory>

#include <chrono>
#include <utility>

Q_LOGGING_CATEGORY(lcPendix, "vx.machine.pendix")

namespace {

// Room for the longest report a full-speed HID device sends, and a report id.
constexpr size_t kReportBufferSize = 256;

}  // namespace

TPendixManager::TPendixManager(std::unique_ptr<IHidDevices> Devices, TPendixManagerTimings Timings)
    : FDevices(std::move(Devices)), FTimings(Timings) {
  FDeviceInputData.Init();
  FThread = std::make_unique<TThreadWrapper>(true);
  FThread->MainEntryPoint = [this](TThreadWrapper*) { Run(); };
  // Started last, since Run uses the members set up above at once.
  FThread->Start();
}

TPendixManager::~TPendixManager() {
  {
    // Setting the flag under the lock keeps the wake from falling between a waiter's test of FStop
    // and its sleep, which would delay the end by a whole search period.
    std::lock_guard<std::mutex> lock(FStopLock);
    FStop = true;
  }
  FStopWake.notify_all();
  FThread->TerminateAndWait();
  FDevice.reset();
}

bool TPendixManager::IsAccessory(const THidDeviceInfo& Info) {
  return Info.VendorID == kPendixVendorID && Info.ProductID == kPendixProductID &&
         (Info.InterfaceNumber == 0 || Info.InterfaceNumber == -1);
}

TPendixInputData TPendixManager::DeviceInputData() const { return LockedValue(FDataLock, FDeviceInputData); }

TPendixDeviceState TPendixManager::DeviceState() const {
  if (!FDeviceHeld.load()) return pdxds_Disconnected;
  return FDeviceInputDataReceived.load() ? pdxds_ConnectedData : pdxds_ConnectedNoData;
}

void TPendixManager::SetOnDeviceInputData(TPendixOnDeviceInputData Handler) {
  std::lock_guard<std::mutex> lock(FHandlerLock);
  FOnDeviceInputData = std::move(Handler);
}

bool TPendixManager::WaitForStop(int32_t Ms) {
  std::unique_lock<std::mutex> lock(FStopLock);
  return FStopWake.wait_for(lock, std::chrono::milliseconds(Ms), [this]() { return FStop; });
}

bool TPendixManager::TakeDevice() {
  for (const THidDeviceInfo& info : FDevices->Enumerate(kPendixVendorID, kPendixProductID)) {
    if (!IsAccessory(info)) continue;
    std::unique_ptr<IHidDevice> device = FDevices->Open(info);
    if (!device) continue;
    FDevice = std::move(device);
    FSerialNumber = info.SerialNumber;
    // Cleared before the device counts as held, so that DeviceState does not report data from the
    // previous accessory.
    FDeviceInputDataReceived.store(false);
    FDeviceHeld.store(true);
    qCInfo(lcPendix) << "accessory taken:" << QString::fromStdString(info.Path) << FSerialNumber;
    return true;
  }
  return false;
}

void TPendixManager::ReleaseDevice() {
  FDeviceHeld.store(false);
  FDeviceInputDataReceived.store(false);
  {
    std::lock_guard<std::mutex> lock(FDataLock);
    FDeviceInputData.Init();
  }
  FDevice.reset();
  qCInfo(lcPendix) << "accessory released";
}

void TPendixManager::Deliver(const uint8_t* Report, int32_t Size) {
  int32_t reportID = 0;
  // A numbered report starts with its id; the decoder expects the data alone.
  if (FDevice->NumberedReports()) {
    reportID = Report[0];
    ++Report;
    --Size;
  }
  const TPendixInputData data =
      PendixInputDataFromRaw(FSerialNumber, PendixRawFromReport(Report, static_cast<size_t>(Size)));
  {
    std::lock_guard<std::mutex> lock(FDataLock);
    FDeviceInputData = data;
  }
  FDeviceInputDataReceived.store(true);
  // The data lock is already free, so the handler may call DeviceInputData. It must not call
  // SetOnDeviceInputData, which would block on this same lock.
  std::lock_guard<std::mutex> lock(FHandlerLock);
  if (FOnDeviceInputData) FOnDeviceInputData(reportID, data);
}

void TPendixManager::Run() {
  uint8_t buffer[kReportBufferSize];
  for (;;) {
    try {
      {
        std::lock_guard<std::mutex> lock(FStopLock);
        if (FStop) break;
      }
      if (!FDevice && !TakeDevice()) {
        if (WaitForStop(FTimings.EnumeratePeriodMs)) break;
        continue;
      }
      const int32_t n = FDevice->Read(buffer, sizeof buffer, FTimings.ReadTimeoutMs);
      // Negative means the device failed; 0 is a timeout, which just leads back to the stop test.
      if (n < 0) {
        ReleaseDevice();
      } else if (n > 0) {
        Deliver(buffer, n);
      }
    } catch (...) {
      // A failing device or handler must not end the search for the accessory.
      LogCaughtException(lcPendix, Q_FUNC_INFO);
      if (FDevice) ReleaseDevice();
      // The pause keeps a device that fails each time from spinning the loop.
      if (WaitForStop(FTimings.EnumeratePeriodMs)) break;
    }
  }
  if (FDevice) ReleaseDevice();
}
