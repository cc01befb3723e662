// The project manager against the board emulator over TCP: a board link to the emulator, the machine manager's monitor
// kept fresh on the main thread as its update timer does, and the fake CNC manager's job commands written to the board.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "EmulatorProcess.h"
#include "Interposer.h"
#include "LiveBoardSupport.h"
#include "ProjectManagerTestSupport.h"
#include "vxKyronDataMonitor.h"
#include "vxTargetKyronAccess.h"
#include "vxTransferManager.h"

class ProjectBoardFixture : public ::testing::Test {
 protected:
  // Extra arguments of the emulator.
  virtual QStringList EmulatorArgs() { return {}; }

  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(FEmu.Start(EmulatorArgs())) << FEmu.Error().toStdString();
    TForge::Reset();
    FHostScope = std::make_unique<TScopedKyronMachineHost>(FHost);
    FAccess = std::make_unique<TTargetKyronAccess>();
    FHost.Access = FAccess.get();
    TTargetKyron* t = FAccess->Lock();
    FEmu.Aim(*t, FCache.path());
    FHost.Follow(*t);
    t->Connect();
    const bool connected = t->Connected() && t->LoadSymbols("", true) == 0;
    FAccess->Unlock();
    ASSERT_TRUE(connected);
    FAccess->SetKeepAliveEnabled(false);
    FAccess->SetThreadSlotTime(0);
    FAccess->SetRefreshDataEnabled(true);
    FMonitor = std::make_unique<TKyronDataMonitor>();
    FMonitor->SetEnabledBlockA(true);
    FMonitor->SetEnabledBlockB(true);

    H = std::make_unique<TProjectHarness>(false);
    H->Manager.Monitor = FMonitor.get();
    H->Manager.Access = FAccess.get();
    H->Manager.Connection = [this]() { return FHost.State.load(); };
    H->Manager.OnJobStop = [this]() { return FAccess->WriteValue(1, "INTFMON.StopJob", 3); };
    H->Manager.OnJobContinue = [this]() { return FAccess->WriteValue(1, "INTFMON.ResumeJob", 3); };
    H->Create(true);
    ASSERT_TRUE(Refresh());
    // The machine manager takes block A on the main thread every 50 ms.
    FMonitorTimer.setInterval(20);
    QObject::connect(&FMonitorTimer, &QTimer::timeout, [this]() { FMonitor->UpdateBlockA(); });
    FMonitorTimer.start();
  }

  void TearDown() override {
    FMonitorTimer.stop();
    // The board thread may be inside the transfer step of the project manager about to go.
    if (FAccess) DropCycle();
    FCycle.reset();
    H.reset();
    TForge::Reset();
    if (FAccess) {
      FAccess->SetRefreshDataEnabled(false);
      FMonitor.reset();
      FAccess->Lock()->Disconnect();
      FAccess->Unlock();
      FHost.Access = nullptr;
      FAccess.reset();
    }
    FHostScope.reset();
  }

  QJsonObject Control(const QJsonObject& Request) { return FEmu.Control(Request); }
  bool Ok(const QJsonObject& Request) { return Control(Request).value("ok").toBool(); }
  bool State(const char* Name) { return Ok({{"cmd", "state"}, {"state", Name}, {"hold", true}}) && Refresh(); }
  // Monitor word Index (1-based: block A words 1..49, block B from 50).
  bool Monitor(int Index, int64_t Value) {
    return Ok({{"cmd", "monitor"}, {"index", Index}, {"value", static_cast<qint64>(Value)}}) && Refresh();
  }
  bool Fault(QJsonObject Spec) {
    Spec.insert("cmd", "fault");
    return Ok(Spec);
  }
  // The machine manager's monitor takes its blocks on the main thread, as the main window's timer does.
  bool Refresh() {
    return livetest::WaitCycles(*FAccess, 2) && IsValidValueState(FMonitor->UpdateBlockA()) &&
           IsValidValueState(FMonitor->UpdateBlockB());
  }
  TProjectManager& P() { return *H->Project; }
  std::string Setting(const std::string& Key) const {
    for (const auto& [key, value] : TForge::Get().CompilerParameters)
      if (key == Key) return value;
    return {};
  }
  // The last record number of the emulator, for records made after it.
  qint64 LastRecord() { return Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger(); }
  QJsonArray Records(const char* Kind, qint64 Since) {
    return Control({{"cmd", "records"}, {"kind", Kind}, {"since", Since}}).value("records").toArray();
  }
  // The board's job execution state (1 running, 2 aborted, 3 finished, 0 acknowledged).
  int JobExecution() {
    return Control({{"cmd", "get"}, {"symbol", "INTFMON.JobExecutionState"}}).value("value").toInt();
  }

  // Starts the compiled job as the machine manager does (execution state 0, then the start command), with the
  // manager's transfer step in every board refresh.
  bool StartJob() {
    DropCycle();
    FCycle = std::make_unique<livetest::ManagerCycle>(FHost, nullptr, &P().TransferManager());
    FAccess->SetOnRefreshDataDone(FCycle->Handler());
    return FAccess->WriteValue(0, "INTFMON.JobExecutionState", 3) && FAccess->WriteValue(1, "INTFMON.StartJob", 3);
  }
  // The transfer step leaves the board refresh; the cycle goes once the board thread's call in flight is over.
  void DropCycle() {
    if (!FCycle) return;
    FAccess->SetOnRefreshDataDone({});
    livetest::WaitCycles(*FAccess, 2);
    FCycle.reset();
  }
  // A new project manager on the same machine; the board refresh lets go of the old one's transfer manager first.
  void RecreateProject() {
    DropCycle();
    H->Create(true);
  }
  // Loads Text as the program, compiles it for a run and starts it.
  bool RunProgram(const QByteArray& Text) {
    P().Load(H->WriteProgram(QStringLiteral("job.ngc"), Text));
    if (!P().CompileProgram(tpmd_ModelTool)) {
      ADD_FAILURE() << (H->Messages.empty() ? std::string() : H->Messages.back().Msg.toStdString());
      return false;
    }
    return StartJob();
  }
  // Serves the main thread until the board has run the job to its end and the project manager has acknowledged it.
  bool WaitForJobEnd(int TimeoutMs = 20000) {
    return PumpUntil([this] { return !H->Manager.StopReasons().empty(); }, TimeoutMs);
  }

  EmulatorProcess FEmu;
  QTemporaryDir FCache;
  livetest::TestMachineHost FHost;
  std::unique_ptr<TScopedKyronMachineHost> FHostScope;
  std::unique_ptr<TTargetKyronAccess> FAccess;
  std::unique_ptr<TKyronDataMonitor> FMonitor;
  std::unique_ptr<TProjectHarness> H;
  std::unique_ptr<livetest::ManagerCycle> FCycle;
  QTimer FMonitorTimer;
};
