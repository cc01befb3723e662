// Queries with the program's tables and a host without a machine that hands out a chosen feature set:
// "enabled.commands" (every member, its name and its order) and the queries that need a machine.
#include "ServicesTestSupport.h"

#include "vxAPIEngineHost.h"
#include "vxAPIRequestsManager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Stands in for the program behind the engine: it has no log manager and answers with whatever
// Features holds, which is an empty set until a test fills it.
class FeaturesHost : public IAPIEngineHost {
 public:
  TCNCLogManager* APICNCLogManager() override { return nullptr; }
  TCNCAvailableFeatures APIAvailableFeatures() override { return Features; }
  // Public so that a test can change the set between two requests to the same engine, which must
  // show the new set in its next reply.
  TCNCAvailableFeatures Features;
};

// Passes the request text with a fixed loopback address and returns the reply text unparsed, so
// callers can compare it byte for byte.
QString Ask(TAPIRequestsManager& Engine, const char* Request) {
  return Engine.EvaluateRequest(QString::fromUtf8(Request), QStringLiteral("127.0.0.1"), 1);
}

}  // namespace

// With no features the reply is compared as text, because QJsonObject sorts its keys and would
// hide the wire order. It also fixes the kinds: four members are bit masks starting at 0, the
// others Booleans.
TEST(QueryReplies, EnabledCommandsNameEveryCommandInWireOrder) {
  TestApp();
  FeaturesHost host;
  TAPIRequestsManager engine(&host);
  EXPECT_EQ(
      Ask(engine, R"({"get":"enabled.commands"})"),
      R"({"res":{"cnc.csfm.aux":0,"cnc.csfm.cooler.flood":false,"cnc.csfm.cooler.mist":false,"cnc.csfm.jog.mode":false,)"
      R"("cnc.csfm.spindle.cw":false,"cnc.csfm.spindle.ccw":false,"cnc.csfm.thc.disabled":false,"cnc.csfm.torch":false,)"
      R"("cnc.connection.close":false,"cnc.connection.open":false,"cnc.continue":false,"cnc.homing":0,)"
      R"("cnc.jog.command":0,"cnc.mdi.command":false,"cnc.parameters":false,"cnc.pause":false,"cnc.resume":false,)"
      R"("cnc.resume.from.line":false,"cnc.resume.from.point":false,"cnc.start":false,"cnc.start.from.line":false,)"
      R"("cnc.start.from.point":false,"cnc.stop":false,"program.analysis":false,"program.analysis.abort":false,)"
      R"("program.gcode.add.text":false,"program.gcode.clear":false,"program.gcode.set.text":false,)"
      R"("program.load":false,"program.new":false,"program.save":false,"program.save.as":false,)"
      R"("reset.alarms":false,"reset.alarms.history":false,"reset.warnings":false,"reset.warnings.history":false,)"
      R"("set.program.position":0,"set.kinematics":false,"show.ui.dialog":false,"simulator.continue":false,)"
      R"("simulator.pause":false,"simulator.start":false,"simulator.step.backward":false,)"
      R"("simulator.step.forward":false,"simulator.stop":false,"tools.lib.write":false}})");

  // Every feature: every Boolean true, the auxiliary outputs 1-5, all six axes.
  for (int f = 0; f <= cncf_ToolsLibWrite; ++f) host.Features.Include(static_cast<TCNCAvailableFeature>(f));
  const QJsonObject all =
      QJsonDocument::fromJson(Ask(engine, R"({"get":"enabled.commands"})").toUtf8()).object().value("res").toObject();
  // The same 46 members as in the text above: a feature changes values and never adds or removes a
  // name.
  ASSERT_EQ(all.size(), 46);
  for (auto it = all.begin(); it != all.end(); ++it) {
    // The masks are 31 = 1+2+4+8+16 for five auxiliary outputs and 63 = 31+32 for six axes.
    if (it.value().isBool())
      EXPECT_TRUE(it.value().toBool()) << it.key().toStdString();
    else
      EXPECT_EQ(it.value(), it.key() == "cnc.csfm.aux" ? 31 : 63) << it.key().toStdString();
  }

  // Each axis feature sets its own bit: X bit 0 ... C bit 5.
  host.Features = {cncf_ExecuteHomingX,      cncf_ExecuteHomingC,      cncf_ExecuteJogY, cncf_ExecuteJogA,
                   cncf_SetProgramPositionZ, cncf_SetProgramPositionB, cncf_CFSM_Coolers};
  const QJsonObject some =
      QJsonDocument::fromJson(Ask(engine, R"({"get":"enabled.commands"})").toUtf8()).object().value("res").toObject();
  // X and C give 33, Y and A give 10, Z and B give 20. Two axes per command, different each time,
  // would reveal a swapped bit or a mask filled from another command's features.
  EXPECT_EQ(some.value("cnc.homing"), 1 + 32);
  EXPECT_EQ(some.value("cnc.jog.command"), 2 + 8);
  EXPECT_EQ(some.value("set.program.position"), 4 + 16);
  // One coolers feature enables both the flood and the mist command.
  EXPECT_EQ(some.value("cnc.csfm.cooler.flood"), true);
  EXPECT_EQ(some.value("cnc.csfm.cooler.mist"), true);
  // The assignment replaced the whole set, so nothing of the earlier 31 may remain.
  EXPECT_EQ(some.value("cnc.csfm.aux"), 0);
}

// The engine must answer these requests with a plain false although the host has no machine to
// ask. The parameters query carries its address and element count, so it is not refused for
// lacking them.
TEST(QueryReplies, QueriesOfTheMachineWithoutOneAnswerFalse) {
  TestApp();
  FeaturesHost host;
  TAPIRequestsManager engine(&host);
  for (const char* request :
       {R"({"get":"machine.settings"})", R"({"get":"system.info"})", R"({"get":"program.info"})",
        R"({"get":"programmed.points"})", R"({"get":"digital.inputs"})", R"({"get":"alarms.current.list"})",
        R"({"get":"cnc.parameters","address":100,"elements":1})"})
    EXPECT_EQ(Ask(engine, request), R"({"res":false})") << request;
}
