// A CNC manager started on a temporary user-data folder and connected to the board emulator over TCP, with the
// emulator's control channel to script the board's state and monitor words.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "PendixFakes.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"

namespace mmtest {

// Monitor words of the emulator's control channel: block A words 1..49, B 50..98, C 99..147, D 148..196.
constexpr int MonitorIndex(TKyronDataMonitor::TBlock Block, int Word) { return 1 + 49 * int(Block) + Word; }

class ConnectedMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(Emu.Start(EmulatorArgs())) << Emu.Error().toStdString();
    // The project and work-order managers and the accessory's bus are played by the test.
    Env.Services.CreateProjectManager = FakeProjectManagerFactory(Project);
    Env.Services.CreateWorkOrderManager = [this]() -> std::unique_ptr<IWorkOrderManagerLink> {
      auto w = std::make_unique<FakeWorkOrders>();
      Orders = w.get();
      return w;
    };
    Env.Services.CreatePendixManager = [this]() -> std::unique_ptr<IPendixManagerLink> {
      return FakePendixManager(Bus);
    };
    ASSERT_EQ(Env.Start(CommandLine()), csur_Ok);
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    // Three linear axes that home; no rotary axis.
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) SetSetting(name, 1);
    for (const char* name : {"AAxisType", "BAxisType", "CAxisType"}) SetSetting(name, 0);
    for (const char* name : {"XHomeMode", "YHomeMode", "ZHomeMode"}) SetSetting(name, 1);
    BeforeConnect();
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    ASSERT_EQ(M().ConnectionState(), cncs_Connected);
    M().SetActiveGCodeEditor(&Editor);
  }
  void TearDown() override {
    Env.Stop();
    Emu.Stop();
  }

  virtual QStringList EmulatorArgs() { return {}; }
  // Runs once the manager is up, before it connects to the board.
  virtual void BeforeConnect() {}
  virtual QStringList CommandLine() { return {}; }

  TCNCManager& M() { return *Env.Manager; }
  TKyronDataMonitor& Monitor() { return *M().KyronDataMonitor(); }
  void SetSetting(const char* Name, int32_t Value) { M().ControllerSettings()->SetValueByName(QString(Name), Value); }

  QJsonObject Control(const QJsonObject& Request) { return Emu.Control(Request); }
  bool BoardState(const char* Name) {
    return Control({{"cmd", "state"}, {"state", Name}, {"hold", true}}).value("ok").toBool();
  }
  bool MonitorBits(TKyronDataMonitor::TBlock Block, int Word, uint32_t Mask, uint32_t Value) {
    return Control({{"cmd", "monitor"},
                    {"index", MonitorIndex(Block, Word)},
                    {"mask", static_cast<qint64>(Mask)},
                    {"value", static_cast<qint64>(Value)}})
        .value("ok")
        .toBool();
  }
  bool ClearMonitorBits() { return Control({{"cmd", "monitor"}, {"op", "clear"}}).value("ok").toBool(); }
  bool StartAllowed(bool Value) { return Control({{"cmd", "machine"}, {"start_allowed", Value}}).value("ok").toBool(); }
  // Takes the blocks from the refresh cache once the board has been read twice since the last change.
  void Sync() {
    Monitor().UpdateBlockA(2);
    Monitor().UpdateBlockB();
    Monitor().UpdateBlockC();
    Monitor().UpdateBlockD();
  }
  // One tick of the update timer on fresh board data (tests that tick by hand stop the timer first).
  void Tick() {
    Sync();
    M().UpdateTimerTimer();
  }
  // Sequence number of the emulator's newest record: records after it belong to what follows.
  int64_t LastSeq() { return Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger(); }
  QJsonArray Records(const char* Kind, int64_t Since = 0) {
    return Control({{"cmd", "records"}, {"kind", Kind}, {"since", static_cast<qint64>(Since)}})
        .value("records")
        .toArray();
  }
  // The values the board accepted for Symbol since Since, in order (the first value of each write).
  std::vector<int64_t> Writes(const char* Symbol, int64_t Since) {
    std::vector<int64_t> out;
    for (const QJsonValue& r : Records("write", Since))
      if (r.toObject().value("symbol").toString() == QLatin1String(Symbol))
        out.push_back(r.toObject().value("values").toArray().at(0).toInteger());
    return out;
  }
  // A board symbol's value as the board holds it.
  int64_t BoardValue(const char* Symbol, int Index = 0) {
    QJsonObject request{{"cmd", "get"}, {"symbol", Symbol}};
    if (Index > 0) request.insert("index", Index);
    return Control(request).value("values").toArray().at(0).toInteger();
  }
  // The CNC log as written so far.
  QString Log() {
    M().CNCLogManager()->Flush();
    return QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  }
  bool Fault(QJsonObject Request) {
    Request.insert("cmd", "fault");
    return Control(Request).value("ok").toBool();
  }

  EmulatorProcess Emu;
  MachineEnv Env;
  TextEditor Editor;
  FakeProjectManager* Project = nullptr;
  FakeWorkOrders* Orders = nullptr;
  std::shared_ptr<FakeHidBus> Bus = std::make_shared<FakeHidBus>();
};

// The connected machine with its update timer stopped (the test ticks by hand) and the board held idle.
class IdleConnectedMachine : public ConnectedMachine {
 protected:
  void SetUp() override {
    ConnectedMachine::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    M().SetUpdateTimerEnabled(false);
    ASSERT_TRUE(BoardState("idle"));
    WhenIdle();
  }
  // The test's own preparations, once the board is idle.
  virtual void WhenIdle() {}
};

}  // namespace mmtest
