// A CNC manager started on a temporary user-data folder and connected to the board emulator over TCP, with the
// emulator's control channel to script the board's state and monitor words.
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>

#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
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
    if (!EmulatorProcess::Available()) GTEST_SKIP() << "the board emulator is not built";
    ASSERT_TRUE(Emu.Start(EmulatorArgs())) << Emu.Error().toStdString();
    ASSERT_EQ(Env.Start(CommandLine()), csur_Ok);
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    // Three linear axes that home; no rotary axis.
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) SetSetting(name, 1);
    for (const char* name : {"AAxisType", "BAxisType", "CAxisType"}) SetSetting(name, 0);
    for (const char* name : {"XHomeMode", "YHomeMode", "ZHomeMode"}) SetSetting(name, 1);
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    ASSERT_EQ(M().ConnectionState(), cncs_Connected);
    M().SetActiveGCodeEditor(&Editor);
  }
  void TearDown() override {
    Env.Stop();
    Emu.Stop();
  }

  virtual QStringList EmulatorArgs() { return {}; }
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

  EmulatorProcess Emu;
  MachineEnv Env;
  TextEditor Editor;
};

}  // namespace mmtest
