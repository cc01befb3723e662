// A CNC manager started on a temporary user-data folder, its service-servers manager as the host of one request
// engine with both groups on, and, for the fixtures that need it, the board emulator connected over TCP.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTcpServer>

#include <memory>

#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "vxAPIRequestsManager.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxServiceServersManager.h"
#include "vxUnitsUtils.h"

namespace apitest {

using namespace mmtest;

// A free loopback port, released again.
inline uint16_t FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The machine with its servers manager, not connected.
class APIMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.Services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
      return std::make_unique<TServiceServersManager>(Manager);
    };
    ASSERT_EQ(Env.Start(CommandLine()), csur_Ok);
    // The program converts with the units of its settings (the service module installs this in the program).
    SetUnitsModeProvider([settings = M().ProgramSettings()]() { return settings->UnitsMode; });
    Engine = std::make_unique<TAPIRequestsManager>(&Servers());
    Engine->SetCmdCommandsBlockEnabled(true);
    Engine->SetSetCommandsBlockEnabled(true);
  }
  void TearDown() override {
    Engine.reset();
    SetUnitsModeProvider(nullptr);
    Env.Stop();
  }
  virtual QStringList CommandLine() { return {}; }

  TCNCManager& M() { return *Env.Manager; }
  TServiceServersManager& Servers() { return *dynamic_cast<TServiceServersManager*>(M().ServiceServersManager()); }

  // The whole answer line of one request, asked on the main thread (the handlers run there directly).
  QString AskLine(const QString& Request) { return Engine->EvaluateRequest(Request, QStringLiteral("127.0.0.1"), 1); }
  // The "res" member of the answer.
  QJsonValue Ask(const QString& Request) {
    return QJsonDocument::fromJson(AskLine(Request).toUtf8()).object().value(QStringLiteral("res"));
  }

  MachineEnv Env;
  std::unique_ptr<TAPIRequestsManager> Engine;
};

// The same machine connected to the board emulator (three linear axes, homed, idle).
class ConnectedAPIMachine : public APIMachine {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(Emu.Start(QStringList{"--homed"} + EmulatorArgs())) << Emu.Error().toStdString();
    APIMachine::SetUp();
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    ASSERT_EQ(M().ConnectionState(), cncs_Connected);
    M().SetActiveGCodeEditor(&Editor);
    Refresh();
  }
  void TearDown() override {
    APIMachine::TearDown();
    Emu.Stop();
  }
  virtual QStringList EmulatorArgs() { return {}; }

  // The monitor blocks from a fresh board read, and the available features computed from them.
  void Refresh() {
    TKyronDataMonitor& m = *M().KyronDataMonitor();
    m.UpdateBlockA(2);
    m.UpdateBlockB();
    m.UpdateBlockC();
    M().GetAndUpdateAvailableFeatures();
  }
  // A board symbol as the emulator holds it.
  QJsonValue BoardValue(const char* Symbol) {
    return Emu.Control(QJsonObject{{"cmd", "get"}, {"symbol", Symbol}}).value(QStringLiteral("value"));
  }

  EmulatorProcess Emu;
  TextEditor Editor;
};

}  // namespace apitest
