// The tools windows against a started CNC manager (with its real project manager, so MDI texts compile and run) on
// the board emulator: three linear homed axes, a tool changer with slot ids, and boxes answered by script.
#pragma once

#include <gtest/gtest.h>

#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "ToolsUiTestSupport.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxUnitsUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace toolstest {

class ToolsMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolsUiApp();
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(Emu.Start({"--homed"})) << Emu.Error().toStdString();
    ASSERT_EQ(Env.Start(), csur_Ok);
    SetUnitsModeProvider([settings = M().ProgramSettings()]() { return settings->UnitsMode; });
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) SetSetting(name, 1);
    for (const char* name : {"AAxisType", "BAxisType", "CAxisType"}) SetSetting(name, 0);
    SetSetting("ToolChangeType", 1);
    SetSetting("EnableSlotID", 1);
    BeforeConnect();
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    ASSERT_EQ(M().ConnectionState(), cncs_Connected);
    M().SetActiveGCodeEditor(&Editor);
    Refresh();
    // The start-up's own boxes (files a new machine folder lacks) are not the test's.
    Env.Boxes.Custom.clear();
    Env.Boxes.Errors.clear();
  }
  void TearDown() override {
    SetUnitsModeProvider(nullptr);
    Env.Stop();
    Emu.Stop();
  }
  virtual void BeforeConnect() {}

  TCNCManager& M() { return *Env.Manager; }
  TKyronDataMonitor& Monitor() { return *M().KyronDataMonitor(); }
  TNGCTools& Tools() { return *M().NGCTools(); }
  void SetSetting(const char* Name, int32_t Value) { M().ControllerSettings()->SetValueByName(QString(Name), Value); }
  QJsonObject Control(const QJsonObject& Request) { return Emu.Control(Request); }
  bool BoardState(const char* Name) {
    return Control({{"cmd", "state"}, {"state", Name}, {"hold", true}}).value("ok").toBool();
  }
  bool ReleaseState() { return Control({{"cmd", "state"}, {"state", "idle"}}).value("ok").toBool(); }
  bool Machine(const QJsonObject& Values) {
    QJsonObject request = Values;
    request.insert("cmd", "machine");
    return Control(request).value("ok").toBool();
  }
  // The monitor blocks from a fresh board read.
  void Refresh() {
    Monitor().UpdateBlockA(2);
    Monitor().UpdateBlockB();
    Monitor().UpdateBlockC();
    Monitor().UpdateBlockD();
  }
  // Serves events with fresh board data until Done holds.
  bool Until(const std::function<bool()>& Done, int TimeoutMs = 20000) {
    return PumpUntil(
        [&]() {
          Refresh();
          return Done();
        },
        TimeoutMs);
  }
  // The board takes a job and the compile-runtime thread is done with the last one.
  bool MDIReady() {
    const TCompileRuntimeState state = M().ProjectManager()->CompileRuntimeState();
    return M().CanExecuteMDI() && !M().InCompiling() && state != crtsFirstStepRunning &&
           state != crtsWaitingForDataRunning;
  }
  int64_t LastSeq() { return Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger(); }
  QJsonArray Records(const char* Kind, int64_t Since = 0) {
    return Control({{"cmd", "records"}, {"kind", Kind}, {"since", static_cast<qint64>(Since)}})
        .value("records")
        .toArray();
  }
  // A tool with an id and a slot.
  void AddTool(int32_t ToolID, int32_t SlotID) {
    const int32_t i = Tools().Add();
    Tools().SetToolID(i, ToolID);
    Tools().SetSlotID(i, SlotID);
  }
  bool WriteMacro(const QString& Name, const QByteArray& Text) {
    QFile f(M().MachineMacrosPath() + Name);
    return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size();
  }

  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  mmtest::TextEditor Editor;
};

}  // namespace toolstest
