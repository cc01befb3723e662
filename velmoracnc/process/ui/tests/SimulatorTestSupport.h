// A CNC manager on a temporary folder with a compiled program, the simulator's windows' context over its project
// manager (machine state, switch, units, editor lines and run folder set by the test), and synthetic fills of the
// simulator.
#pragma once

#include "MachineTestSupport.h"
#include "vxCNCSimulatorManager.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxSimulatorFramesContext.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace simtest {

// A sample program: two feeds and a rapid, a few hundred samples.
inline const char* const kProgram = "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nG1 X10 Y5 F600\nG0 Z5\nM30\n";

class SimulatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Env.Start(), csur_Ok);
    const QString file = M().MachinePath() + "part.ngc";
    ASSERT_TRUE(WriteBytes(file, kProgram));
    Link().Load(file);
    ASSERT_TRUE(Link().CompileProgramForAnalysis(tpmd_ModelTool));
    ASSERT_TRUE(Link().SimulatorHasData());
  }

  TCNCManager& M() { return *Env.Manager; }
  TProjectManagerLink& Link() { return dynamic_cast<TProjectManagerLink&>(*M().ProjectManager()); }
  TCNCSimulatorManager& Sim() { return Link().ProjectManager().SimulatorManager(); }

  TSimulatorFramesContext Context() {
    TSimulatorFramesContext c;
    c.Simulator = &Link();
    c.Program = &Link();
    c.MachineState = [this]() { return State; };
    c.ShowSimulatorPlot = [this]() { return ShowPlot; };
    c.FloatPanelsBorderColor = []() { return uint32_t(0xA1684A); };
    c.UnitsMode = [this]() { return Units; };
    c.ProgramLines = [this]() { return Lines; };
    c.MachineRunPath = [this]() { return RunPath; };
    return c;
  }

  // Replaces the samples: one per entry, made by Make(index, sample fields through Add's arguments).
  struct TSampleSpec {
    int32_t Line = 1;
    TCNCAxesData Position, Velocity, Acceleration;
    double TCPVelocity = 0;
    double Feed = 100;
  };
  void Fill(int64_t Count, const std::function<TSampleSpec(int64_t)>& Make) {
    Sim().AddBegin();
    Sim().Clear();
    for (int64_t i = 0; i < Count; ++i) {
      const TSampleSpec s = Make(i);
      ASSERT_TRUE(
          Sim().Add(s.Line, 1, 0, 0, 0, 1, s.Position, {}, s.Velocity, s.Acceleration, {}, s.TCPVelocity, s.Feed));
    }
    Sim().AddEnd();
  }

  mmtest::MachineEnv Env;
  TStateMachine State = smDisconnected;
  bool ShowPlot = true;
  TUnitsMode Units = unmdMM;
  std::optional<QStringList> Lines;
  QString RunPath;
};

}  // namespace simtest
