// Test support for the live board data: a machine host that stands in for the machine
// manager, and the manager's per-cycle work (keep-alive, process image, transfer step)
// driven from the facade's refresh report.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "vxKyronDataMonitor.h"
#include "vxKyronMachineHost.h"
#include "vxNGCSystemParameters.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxTransferManager.h"

namespace livetest {

// A machine host whose answers the test sets. The connection state follows the board
// object's connection-state event when Follow() is used, as the machine manager's does.
class TestMachineHost : public IKyronMachineHost {
 public:
  std::atomic<TConnectionState> State{cncs_Disconnected};
  std::atomic<TTargetKyronAccess*> Access{nullptr};
  std::atomic<int32_t> EnabledAxes{63};
  std::atomic<int32_t> AuxCount{0};
  std::atomic<TCNCSimulatorState> Simulator{csst_Idle};
  std::atomic<int> StopCalls{0};

  void SetSettingsValue(const QString& Name, int32_t V) {
    std::lock_guard<std::mutex> l(FLock);
    FSettings[Name] = V;
  }
  void SetMAPD(int32_t Axis, double V) {
    std::lock_guard<std::mutex> l(FLock);
    FMAPD[Axis] = V;
  }
  void SetParameter(int32_t N, double V) {
    std::lock_guard<std::mutex> l(FLock);
    FParams[N] = V;
  }
  void SetSample(const TCNCSimulatorAxesInfo& S) {
    std::lock_guard<std::mutex> l(FLock);
    FSample = S;
  }

  // The state follows the board object's events, as the machine manager's does.
  void Follow(TTargetKyron& Target) {
    Target.SetOnConnectionStateChange([this](void*, TConnectionState s) { State.store(s); });
    State.store(Target.ConnectionState());
  }

  TConnectionState ConnectionState() override { return State.load(); }
  TTargetKyronAccess* TargetKyronAccess() override { return Access.load(); }
  bool IsAxisEnabled(int32_t Axis, int32_t Mask) override {
    return Axis >= 0 && Axis <= 5 && ((Mask >> Axis) & 1) != 0 && ((EnabledAxes.load() >> Axis) & 1) != 0;
  }
  int32_t ControllerSettingsValueByName(const QString& Name) override {
    std::lock_guard<std::mutex> l(FLock);
    auto it = FSettings.find(Name);
    return it == FSettings.end() ? 0 : it->second;
  }
  int32_t AUXParametersCount() override { return AuxCount.load(); }
  double MAPDAxis(int32_t Axis) override {
    std::lock_guard<std::mutex> l(FLock);
    auto it = FMAPD.find(Axis);
    return it == FMAPD.end() ? 0.0 : it->second;
  }
  int32_t GetCoordSystemIndex(int32_t AxisNumber) override {
    const int n = static_cast<int>(GetNGCParameterValue(nspActiveWCS) + 0.5);
    if (AxisNumber < 1 || AxisNumber > 6 || n < 1 || n > 9) throw std::out_of_range("coordinate system");
    return 5200 + 20 * n + AxisNumber;
  }
  double GetNGCParameterValue(int32_t N) override {
    std::lock_guard<std::mutex> l(FLock);
    auto it = FParams.find(N);
    return it == FParams.end() ? 0.0 : it->second;
  }
  TCNCSimulatorState SimulatorState() override { return Simulator.load(); }
  TCNCSimulatorAxesInfo SimulatorAxesInfo() override {
    std::lock_guard<std::mutex> l(FLock);
    return FSample;
  }
  void SimulatorProgramStop() override {
    ++StopCalls;
    Simulator.store(csst_Idle);
  }

 private:
  std::mutex FLock;
  std::map<QString, int32_t> FSettings;
  std::map<int32_t, double> FMAPD;
  std::map<int32_t, double> FParams;
  TCNCSimulatorAxesInfo FSample;
};

// The machine manager's refresh report: while connected, after every completed cycle, the
// keep-alive counter every 500 ms, the process image and one transfer step; while not
// connected, the process image is marked for a full resend.
class ManagerCycle {
 public:
  ManagerCycle(IKyronMachineHost& Host, TKyronDataMonitor* Monitor, TTransferManager* Transfer)
      : FHost(Host), FMonitor(Monitor), FTransfer(Transfer) {}

  TRefreshDataDoneEvent Handler() {
    return [this](void* sender, TConnectionState state, bool completed) {
      if (state == cncs_Error && !completed) ++ErrorReports;
      if (FHost.ConnectionState() != cncs_Connected) {
        if (FMonitor) FMonitor->ResetProcessMemoryState();
        return;
      }
      if (!completed) return;
      if (FMonitor) {
        const int64_t now = GetTickCount64();
        if (now - FLastKeepAlive >= 500) {
          FLastKeepAlive = now;
          FMonitor->SetKeepAlive(FMonitor->KeepAlive() + 1);
        }
        if (FMonitor->EvaluateProcessMemory(static_cast<TTargetKyronAccess*>(sender))) ++ImageWrites;
      }
      if (FTransfer) FTransfer->TransferToTarget();
      ++Cycles;
    };
  }

  std::atomic<int> Cycles{0};
  std::atomic<int> ImageWrites{0};
  std::atomic<int> ErrorReports{0};  // reports of an error recovery

 private:
  IKyronMachineHost& FHost;
  TKyronDataMonitor* FMonitor;
  TTransferManager* FTransfer;
  int64_t FLastKeepAlive = -1000000;
};

// Lets the transfer take its canon words from Words, as they stand whenever it asks (the
// vector must outlive the transfer's use of it).
inline void TransferFrom(TTransferManager& Transfer, const std::vector<uint32_t>& Words) {
  Transfer.SetCanonCmdBufferSource([&Words](uint64_t& n) {
    n = Words.size();
    return Words.data();
  });
}

// Polls until the predicate holds or about timeoutMs of wall time passed.
inline bool WaitUntil(const std::function<bool()>& Pred, int TimeoutMs = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (Pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Pred();
}

// Waits for n more completed (or invalidating) refresh cycles of the facade.
inline bool WaitCycles(TTargetKyronAccess& Access, uint32_t N, int TimeoutMs = 5000) {
  const uint32_t start = Access.ValuesUpdateCounter();
  return WaitUntil([&] { return Access.ValuesUpdateCounter() - start >= N; }, TimeoutMs);
}

}  // namespace livetest
