// Machine functions, overrides, the tool in the spindle and the resets against the board emulator: what reaches the
// board, the spindle's reversal through both directions off (measured by the emulator's time stamps), the override
// counter, and refusals that write nothing.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <string>
#include <vector>

#include "ConnectedMachine.h"
#include "vxCNCLogManager.h"
#include "vxNGCTools.h"

using namespace mmtest;

namespace {

class Functions : public IdleConnectedMachine {
 protected:
  void BeforeConnect() override {
    SetSetting("KinematicsModel", 20);  // a machine whose jog mode the operator may switch
    SetSetting("JogModeInputNum", 0);
    SetSetting("ToolChangeType", 1);
    SetSetting("FeedOverrideControlMode", 8);  // the PC sets the feed override
    SetSetting("FastOverrideControlMode", 0);  // nobody sets the rapid override
    SetSetting("FeedOverrideMin", 10);
    SetSetting("FeedOverrideMax", 120);
    SetSetting("XFwOverrideControlMode", 1);
    SetSetting("XFwOverrideMin", 0);
    SetSetting("XFwOverrideMax", 200);
  }
  void WhenIdle() override {
    ASSERT_TRUE(StartAllowed(true));
    Sync();
  }
  // Writes of board symbols other than the process image since Since.
  int CommandWrites(int64_t Since) {
    int n = 0;
    for (const QJsonValue& r : Records("write", Since)) {
      const QString s = r.toObject().value("symbol").toString();
      if (s != "INTFMON.MonitorI" && s != "INTFMON.EstimatedProgramDuration" && s != "INTFMON.ProgramName") ++n;
    }
    return n;
  }
  QString Log() {
    M().CNCLogManager()->Flush();
    return QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  }
};

// One write of a spindle symbol as the board recorded it: which direction, on or off, and when.
struct SpindleWrite {
  bool Cw, On;
  int64_t Ms;
};

TEST_F(Functions, SpindleReversalPassesThroughBothOffFor50Ms) {
  auto spindle = [this](int64_t Since) {
    std::vector<SpindleWrite> out;
    for (const QJsonValue& v : Records("spindle_write", Since)) {
      const QJsonObject r = v.toObject();
      out.push_back({r.value("cw").toBool(), r.value("on").toBool(), r.value("mono_ms").toInteger()});
    }
    return out;
  };
  // Counter-clockwise on from rest: clockwise written off first, no pause needed.
  int64_t since = LastSeq();
  ASSERT_TRUE(M().ChangeFunctionStateMode(1, 1));
  std::vector<SpindleWrite> w = spindle(since);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_TRUE(w[0].Cw && !w[0].On);
  EXPECT_TRUE(!w[1].Cw && w[1].On);

  // One direction on while the other runs: the other off first, at least 50 ms with both off, then this one.
  for (uint8_t function : {0, 1}) {
    SCOPED_TRACE(int(function));
    const bool clockwise = function == 0;
    since = LastSeq();
    ASSERT_TRUE(M().ChangeFunctionStateMode(function, 1));
    w = spindle(since);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(w[0].Cw == !clockwise && !w[0].On);
    EXPECT_TRUE(w[1].Cw == clockwise && w[1].On);
    EXPECT_GE(w[1].Ms - w[0].Ms, 50);
  }
  EXPECT_EQ(BoardValue("INTFMON.SpindleCCW"), 1);

  // Toggle: counter-clockwise off, then on again; mode 0 switches off.
  ASSERT_TRUE(M().ChangeFunctionStateMode(1, 2));
  EXPECT_EQ(BoardValue("INTFMON.SpindleCCW"), 0);
  ASSERT_TRUE(M().ChangeFunctionStateMode(0, 2));
  EXPECT_EQ(BoardValue("INTFMON.SpindleCW"), 1);
  ASSERT_TRUE(M().ChangeFunctionStateMode(0, 0));
  EXPECT_EQ(BoardValue("INTFMON.SpindleCW"), 0);
  EXPECT_EQ(BoardValue("INTFMON.SpindleCCW"), 0);

  // When the other direction cannot be switched off, this one is not switched on.
  ASSERT_TRUE(M().ChangeFunctionStateMode(1, 1));
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "INTFMON.SpindleCCW"}, {"count", 1}}));
  TLogCapture log;
  EXPECT_FALSE(M().ChangeFunctionStateMode(0, 1));
  EXPECT_EQ(log.CountLinesWith("board write of INTFMON.SpindleCCW failed"), 1) << log.Dump();
  EXPECT_EQ(BoardValue("INTFMON.SpindleCW"), 0);
  EXPECT_EQ(BoardValue("INTFMON.SpindleCCW"), 1);
}

TEST_F(Functions, CoolantTorchAndAuxiliaryOutputs) {
  struct Case {
    uint8_t Function, Mode;
    const char* Symbol;
    int Index;
    int64_t Expected;
  };
  ASSERT_EQ(Control({{"cmd", "set"}, {"symbol", "INTFMON.AuxOutput"}, {"index", 6}, {"value", 1}}).value("ok"), true);
  const Case cases[] = {
      {10, 1, "INTFMON.Mist", 0, 1},       {10, 2, "INTFMON.Mist", 0, 0},        {11, 2, "INTFMON.Flood", 0, 1},
      {11, 0, "INTFMON.Flood", 0, 0},      {20, 1, "INTFMON.PlasmaTorch", 0, 1}, {21, 2, "INTFMON.THCDisable", 0, 1},
      {45, 2, "INTFMON.AuxOutput", 6, 0},  {45, 2, "INTFMON.AuxOutput", 6, 1},   {40, 1, "INTFMON.AuxOutput", 1, 1},
      {71, 1, "INTFMON.AuxOutput", 32, 1}, {71, 0, "INTFMON.AuxOutput", 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.Function).arg(c.Mode).toStdString());
    EXPECT_TRUE(M().ChangeFunctionStateMode(c.Function, c.Mode));
    EXPECT_EQ(BoardValue(c.Symbol, c.Index), c.Expected);
  }
}

TEST_F(Functions, JogModeTravelsInTheProcessImage) {
  auto active = [this]() {
    Sync();
    return Monitor().ActiveJogMode();
  };
  ASSERT_TRUE(M().ChangeFunctionStateMode(30, 4));
  EXPECT_TRUE(PumpUntil([&]() { return active() == 1; }));
  ASSERT_TRUE(M().ChangeFunctionStateMode(30, 5));
  EXPECT_EQ(Monitor().JogMode(), 0);
  EXPECT_TRUE(PumpUntil([&]() { return active() == 0; }));
  ASSERT_TRUE(M().ChangeFunctionStateMode(30, 5));
  EXPECT_EQ(Monitor().JogMode(), 1);
  // A jog mode other than 0 and 1 cannot be toggled.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbA, 43, 3u << 24, 2u << 24));
  Sync();
  EXPECT_FALSE(M().ChangeFunctionStateMode(30, 5));
  EXPECT_TRUE(M().ChangeFunctionStateMode(30, 3));
  EXPECT_EQ(Monitor().JogMode(), 0);
}

TEST_F(Functions, UnknownFunctionsModesAndMissingFeaturesWriteNothing) {
  struct Case {
    uint8_t Function, Mode;
  };
  // Unknown functions, modes a function does not have, and the jog modes for a switch.
  const Case refused[] = {{99, 1}, {2, 1},  {72, 1}, {39, 1}, {0, 7}, {1, 3},
                          {10, 5}, {45, 3}, {30, 0}, {30, 2}, {30, 6}};
  const int64_t since = LastSeq();
  for (const Case& c : refused) EXPECT_FALSE(M().ChangeFunctionStateMode(c.Function, c.Mode)) << int(c.Function);
  // The spindle only at rest or in jog, the torch only in idle.
  ASSERT_TRUE(BoardState("run"));
  Sync();
  EXPECT_FALSE(M().ChangeFunctionStateMode(0, 1));
  EXPECT_FALSE(M().ChangeFunctionStateMode(20, 1));
  // Safe mode switches nothing.
  ASSERT_TRUE(BoardState("idle"));
  Sync();
  M().SetUserControlMode(ucmdSafe);
  EXPECT_FALSE(M().ChangeFunctionStateMode(10, 1));
  EXPECT_EQ(CommandWrites(since), 0);
}

TEST_F(Functions, OverridesWithinTheirRangeAndTheChangeCounter) {
  auto overrides = [this](int64_t Since) {
    std::vector<std::pair<int64_t, int64_t>> out;  // value, counter the board took
    for (const QJsonValue& v : Records("override", Since)) {
      const QJsonObject r = v.toObject();
      if (r.value("name").toString() == "FeedOverride")
        out.emplace_back(r.value("value").toInteger(), r.value("counter").toInteger());
    }
    return out;
  };
  int64_t since = LastSeq();
  EXPECT_TRUE(M().SetOverrideValue(cnot_Feed, 120));  // the maximum itself
  EXPECT_FALSE(M().SetOverrideValue(cnot_Feed, 121));
  EXPECT_FALSE(M().SetOverrideValue(cnot_Feed, 9));
  EXPECT_TRUE(M().SetOverrideValue(cnot_Feed, 10));
  EXPECT_EQ(overrides(since), (std::vector<std::pair<int64_t, int64_t>>{{120, 1}, {10, 2}}));
  EXPECT_EQ(Writes("INTFMON.FeedOverride", since), (std::vector<int64_t>{120, 10}));

  // The counter at 255 goes round to 0.
  ASSERT_TRUE(
      Control({{"cmd", "set"}, {"symbol", "INTFMON.FeedOverrideChangeEvent"}, {"value", 255}}).value("ok").toBool());
  since = LastSeq();
  EXPECT_TRUE(M().SetOverrideValue(cnot_Feed, 50));
  EXPECT_EQ(Writes("INTFMON.FeedOverrideChangeEvent", since), (std::vector<int64_t>{0}));
  EXPECT_EQ(overrides(since), (std::vector<std::pair<int64_t, int64_t>>{{50, 0}}));

  // Another override by its own symbols.
  since = LastSeq();
  EXPECT_TRUE(M().SetOverrideValue(cnot_XForward, 150));
  EXPECT_EQ(Writes("INTFMON.XFwOverride", since), (std::vector<int64_t>{150}));
  EXPECT_EQ(Writes("INTFMON.XFwOverrideChangeEvent", since), (std::vector<int64_t>{1}));

  // Not enabled by the settings (fast override), or locked in safe mode: refused.
  since = LastSeq();
  EXPECT_FALSE(M().SetOverrideValue(cnot_Fast, 100));
  M().SetUserControlMode(ucmdSafe);
  for (TCNCOverrideType t : {cnot_Feed, cnot_XForward, cnot_Spindle, cnot_PlasmaPower}) {
    EXPECT_FALSE(M().SetOverrideValue(t, 100)) << int(t);
  }
  EXPECT_EQ(CommandWrites(since), 0);
}

TEST_F(Functions, AnOverrideWhoseWriteFailsIsAFailure) {
  // A refused access puts the link in error until the board thread's next exchange.
  auto recover = [this]() {
    ASSERT_TRUE(PumpUntil([this]() { return M().ConnectionState() == cncs_Connected; }));
    Sync();
  };
  // The value refused: false, and the counter left alone so the board never takes a value it did not get.
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "INTFMON.FeedOverride"}, {"count", 1}}));
  int64_t since = LastSeq();
  auto log = std::make_unique<TLogCapture>();
  EXPECT_FALSE(M().SetOverrideValue(cnot_Feed, 100));
  EXPECT_EQ(log->CountLinesWith("board write of INTFMON.FeedOverride failed"), 1) << log->Dump();
  EXPECT_TRUE(Writes("INTFMON.FeedOverrideChangeEvent", since).empty());
  recover();
  // The counter refused: false.
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "INTFMON.FeedOverrideChangeEvent"}, {"count", 1}}));
  since = LastSeq();
  log.reset();  // one capture at a time: each puts back the handler it found
  log = std::make_unique<TLogCapture>();
  EXPECT_FALSE(M().SetOverrideValue(cnot_Feed, 100));
  EXPECT_EQ(log->CountLinesWith("board write of INTFMON.FeedOverrideChangeEvent failed"), 1) << log->Dump();
  EXPECT_EQ(Writes("INTFMON.FeedOverride", since), (std::vector<int64_t>{100}));
  recover();
  // The counter unreadable: nothing written.
  ASSERT_TRUE(Fault({{"name", "fail_reads"}, {"symbol", "INTFMON.FeedOverrideChangeEvent"}, {"count", 1}}));
  since = LastSeq();
  log.reset();  // one capture at a time: each puts back the handler it found
  log = std::make_unique<TLogCapture>();
  EXPECT_FALSE(M().SetOverrideValue(cnot_Feed, 100));
  EXPECT_EQ(log->CountLinesWith("board read of INTFMON.FeedOverrideChangeEvent failed"), 1) << log->Dump();
  log.reset();
  EXPECT_EQ(CommandWrites(since), 0);
  recover();
  // Every fault spent: the next one goes through.
  for (const QJsonValue& f : Control({{"cmd", "fault"}, {"op", "list"}}).value("faults").toArray())
    EXPECT_EQ(f.toObject().value("fired").toInt(), 1) << f.toObject().value("name").toString().toStdString();
  EXPECT_TRUE(M().SetOverrideValue(cnot_Feed, 100));
}

TEST_F(Functions, ToolInSpindleRunsItsMDIText) {
  TNGCTools& tools = *M().NGCTools();
  tools.Clear();
  const int32_t i = tools.Add();
  tools.SetToolID(i, 5);
  EXPECT_TRUE(M().DefineToolInSpindle(5, true));
  EXPECT_TRUE(M().DefineToolInSpindle(5, false));
  EXPECT_TRUE(M().DefineToolInSpindle(0, true));
  const int64_t since = LastSeq();
  EXPECT_FALSE(M().DefineToolInSpindle(7, true));  // not in the library
  EXPECT_EQ(Project->CallsOf("CompileMDI"),
            (std::vector<QString>{"CompileMDI:G49\r\nM61 Q5\r\nG43 H5\r\n", "CompileMDI:G49\r\nM61 Q5",
                                  "CompileMDI:G49\r\nM61 Q0\r\n"}));
  EXPECT_TRUE(Writes("INTFMON.StartJob", since).empty());
  // Not while the board runs.
  ASSERT_TRUE(BoardState("run"));
  Sync();
  EXPECT_FALSE(M().DefineToolInSpindle(5, true));
  EXPECT_EQ(Project->CallsOf("CompileMDI").size(), 3u);
}

TEST_F(Functions, ResetsAreWrittenInAnyStateAndLogged) {
  ASSERT_TRUE(BoardState("run"));
  Sync();
  const int64_t since = LastSeq();
  EXPECT_TRUE(M().ResetAlarms());
  EXPECT_TRUE(M().ResetAlarmsHistory());
  EXPECT_TRUE(M().ResetWarnings());
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "INTFMON.ResetWarningsHistory"}, {"count", 3}}));
  EXPECT_FALSE(M().ResetWarningsHistory());
  for (const char* s : {"INTFMON.ResetAlarms", "INTFMON.ResetAlarmsHistory", "INTFMON.ResetWarnings"})
    EXPECT_EQ(Writes(s, since), (std::vector<int64_t>{1})) << s;
  EXPECT_TRUE(M().ResetExecutionTime());
  const QString log = Log();
  for (const char* line : {"Command \"reset.alarms\" [True]", "Command \"reset.alarms.history\" [True]",
                           "Command \"reset.warnings\" [True]", "Command \"reset.warnings.history\" [False]"})
    EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
}

}  // namespace
