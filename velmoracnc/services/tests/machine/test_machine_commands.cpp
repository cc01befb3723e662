// The machine commands against the board emulator: what reaches the board for homing, jog, overrides, machine
// functions and job commands, whole-integer checks of their values, and the jog of a connection that ends.
#include "APIMachineTestSupport.h"

#include "vxJogManager.h"
#include "vxNGCParameters.h"

#include <QJsonArray>

using namespace apitest;

namespace {

struct CommandCase {
  const char* Request;
  const char* Answer;
};

// Values beyond their range are refused whole: none of these reaches the board.
const CommandCase kRefusedCommands[] = {
    {R"({"cmd":"cnc.homing","axes.mask":0})", R"({"res":false})"},
    {R"({"cmd":"cnc.homing","axes.mask":64})", R"({"res":false})"},
    {R"({"cmd":"cnc.homing","axes.mask":257})", R"({"res":false})"},  // would home X as its low byte
    {R"({"cmd":"cnc.homing"})", R"({"res":null})"},
    {R"({"cmd":"cnc.jog.command","command":13})", R"({"res":false})"},
    {R"({"cmd":"cnc.jog.command","command":257})", R"({"res":false})"},  // would jog X backward
    {R"({"cmd":"cnc.jog.command","command":-1})", R"({"res":false})"},
    {R"({"cmd":"cnc.jog.command","command":7})", R"({"res":false})"},           // A is not an axis of this machine
    {R"({"set":"override","name":"feed","value":65616})", R"({"res":false})"},  // would be 80 as 16 bits
    {R"({"set":"override","name":"feed","value":200})", R"({"res":false})"},    // above the board's maximum
    {R"({"set":"override","name":"rapid","value":50})", R"({"res":false})"},
    {R"({"set":"override","value":50})", R"({"res":false})"},
    {R"({"cmd":"cnc.change.function.state.mode","name":30,"mode":1})", R"({"res":false})"},   // jog mode takes 3..5
    {R"({"cmd":"cnc.change.function.state.mode","name":256,"mode":1})", R"({"res":false})"},  // would be 0: spindle
    {R"({"cmd":"cnc.change.function.state.mode","name":10,"mode":257})", R"({"res":false})"},
    {R"({"cmd":"cnc.change.function.state.mode","name":0})", R"({"res":false})"},
    {R"({"cmd":"cnc.mdi.command","command":"   "})", R"({"res":false})"},
    {R"({"cmd":"cnc.start.from.line","line":0})", R"({"res":false})"},
    {R"({"cmd":"cnc.start.from.line","line":-3})", R"({"res":false})"},
    {R"({"cmd":"cnc.start.from.line"})", R"({"res":null})"},
    {R"({"cmd":"cnc.resume.from.point","point":0})", R"({"res":false})"},
    {R"({"cmd":"cnc.resume"})", R"({"res":false})"},    // nothing to resume
    {R"({"cmd":"cnc.continue"})", R"({"res":false})"},  // nothing paused
};

}  // namespace

class MachineCommands : public ConnectedAPIMachine {
 protected:
  // The emulator's record of one kind, since the last Clear.
  QJsonArray Records(const char* Kind) { return Emu.Records(Kind); }
  void ClearRecords() { Emu.Control(QJsonObject{{"cmd", "records"}, {"op", "clear"}}); }
};

TEST_F(MachineCommands, OutOfRangeValuesAreRefusedWholeAndReachNothing) {
  ClearRecords();
  for (const CommandCase& c : kRefusedCommands) EXPECT_EQ(AskLine(QString::fromUtf8(c.Request)), c.Answer) << c.Request;
  EXPECT_TRUE(Records("homing").isEmpty());
  EXPECT_TRUE(Records("jog").isEmpty());
  EXPECT_TRUE(Records("override").isEmpty());
  EXPECT_TRUE(Records("spindle_write").isEmpty());
}

TEST_F(MachineCommands, HomingMaskReachesTheBoard) {
  ClearRecords();
  EXPECT_EQ(Ask(R"({"cmd":"cnc.homing","axes.mask":5})"), true);
  ASSERT_TRUE(PumpUntil([&]() { return !Records("homing").isEmpty(); }));
  const QJsonObject start = Records("homing").first().toObject();
  EXPECT_EQ(start.value("event"), "start");
  EXPECT_EQ(start.value("mask"), 5);
}

TEST_F(MachineCommands, JogCodesMoveOneAxisAndCodeZeroEndsTheJog) {
  ClearRecords();
  EXPECT_EQ(Ask(R"({"cmd":"cnc.jog.command","command":5})"), true);  // Z backward
  ASSERT_TRUE(PumpUntil([&]() { return !Records("jog").isEmpty(); }));
  const QJsonObject jog = Records("jog").first().toObject();
  EXPECT_EQ(jog.value("axis"), "Z");
  EXPECT_EQ(jog.value("direction"), -1);
  EXPECT_TRUE(M().JogManager()->JogCommands().Contains(jgcmZBw));
  EXPECT_EQ(Ask(R"({"cmd":"cnc.jog.command"})"), true);  // absent: code 0
  EXPECT_TRUE(M().JogManager()->JogCommands().IsEmpty());
}

// The operator's step mode of the screen would make a remote jog a step: the request switches it off first.
TEST_F(MachineCommands, ARemoteJogIsContinuousWhateverStepModeTheScreenChose) {
  TJogManager& jog = *M().JogManager();
  const auto jogRecord = [&]() {
    EXPECT_TRUE(PumpUntil([&]() { return !Records("jog").isEmpty(); }));
    return Records("jog").isEmpty() ? QJsonObject() : Records("jog").first().toObject();
  };
  // The fixture's step mode does make a step on the board.
  ClearRecords();
  jog.SetJogSpaceMode(jsmdStepA);
  jog.SetCommand(jgcmZBw);
  EXPECT_EQ(jogRecord().value("continuous"), false);
  jog.SetCommand(jgcmNone);
  // The step ends before the next jog can start.
  ASSERT_TRUE(PumpUntil([&]() {
    const QJsonArray states = Records("state");
    return !states.isEmpty() && states.last().toObject().value("to") == "idle";
  }));

  ClearRecords();
  jog.SetJogSpaceMode(jsmdStepA);
  EXPECT_EQ(Ask(R"({"cmd":"cnc.jog.command","command":5})"), true);
  EXPECT_EQ(jog.JogSpaceMode(), jsmdDisabled);
  EXPECT_EQ(jogRecord().value("continuous"), true);
  EXPECT_EQ(Ask(R"({"cmd":"cnc.jog.command"})"), true);
}

TEST_F(MachineCommands, AJogEndsWithTheConnectionThatStartedIt) {
  auto other = std::make_unique<TAPIRequestsManager>(&Servers());
  other->SetCmdCommandsBlockEnabled(true);
  ASSERT_EQ(other->EvaluateRequest(R"({"cmd":"cnc.jog.command","command":2})", "127.0.0.1", 2), R"({"res":true})");
  // Another connection's jog replaced it: that one's end stops nothing.
  EXPECT_EQ(Ask(R"({"cmd":"cnc.jog.command","command":4})"), true);
  other.reset();
  EXPECT_TRUE(M().JogManager()->JogCommands().Contains(jgcmYFw));
  // The connection whose jog is active ends: the jog ends with it.
  Engine.reset();
  EXPECT_TRUE(M().JogManager()->JogCommands().IsEmpty());
}

TEST_F(MachineCommands, OverrideValuesReachTheBoardWithTheirCounter) {
  ClearRecords();
  EXPECT_EQ(Ask(R"({"set":"override","name":" Feed ","value":80})"), true);
  EXPECT_EQ(Ask(R"({"set":"override","name":"feed","value":90})"), true);
  ASSERT_TRUE(PumpUntil([&]() { return Records("override").size() >= 2; }));
  const QJsonArray overrides = Records("override");
  EXPECT_TRUE(overrides[0].toObject().value("name").toString().contains("Feed"))
      << QJsonDocument(overrides).toJson().toStdString();
  EXPECT_EQ(overrides[0].toObject().value("value"), 80);
  EXPECT_EQ(overrides[1].toObject().value("value"), 90);
  // The board takes each new value on a change of the override's counter.
  EXPECT_EQ(overrides[1].toObject().value("counter").toInt(), overrides[0].toObject().value("counter").toInt() + 1);
}

TEST_F(MachineCommands, MachineFunctionsByTheirTable) {
  EXPECT_EQ(Ask(R"({"cmd":"cnc.change.function.state.mode","name":11,"mode":1})"), true);  // flood on
  EXPECT_EQ(BoardValue("INTFMON.Flood"), 1);
  EXPECT_EQ(Ask(R"({"cmd":"cnc.change.function.state.mode","name":11,"mode":2})"), true);  // toggled off
  EXPECT_EQ(BoardValue("INTFMON.Flood"), 0);
  EXPECT_EQ(Ask(R"({"cmd":"cnc.change.function.state.mode","name":45,"mode":1})"), true);  // auxiliary output 6
  const QJsonObject aux =
      Emu.Control(QJsonObject{{"cmd", "get"}, {"symbol", "INTFMON.AuxOutput"}, {"index", 6}, {"count", 1}});
  EXPECT_EQ(aux.value("values").toArray().first(), 1) << QJsonDocument(aux).toJson().toStdString();
}

TEST_F(MachineCommands, JobCommandsFollowTheBoardState) {
  ClearRecords();
  EXPECT_EQ(Ask(R"({"cmd":"cnc.start"})"), false);  // nothing compiled to start
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "state"}, {"state", "run"}, {"hold", true}}).value("ok").toBool());
  Refresh();
  EXPECT_EQ(Ask(R"({"cmd":"cnc.mdi.command","command":"G0 X1"})"), false);  // only while idle
  EXPECT_EQ(Ask(R"({"cmd":"cnc.pause"})"), true);
  EXPECT_EQ(Ask(R"({"cmd":"cnc.stop"})"), true);
  QStringList commands;
  for (const QJsonValue& r : Records("command")) commands << r.toObject().value("symbol").toString();
  EXPECT_TRUE(commands.contains("INTFMON.PauseJob")) << commands.join(",").toStdString();
  EXPECT_TRUE(commands.contains("INTFMON.StopJob")) << commands.join(",").toStdString();
}

TEST_F(MachineCommands, ProgramPositionsTakeTheClientsUnits) {
  EXPECT_EQ(Ask(R"({"set":"localization","units.mode":1})"), true);
  EXPECT_EQ(Ask(R"({"set":"program.position","data":{"x":1}})"), true);  // one inch
  EXPECT_EQ(Ask(R"({"set":"localization","units.mode":"0"})"), true);    // a text is no units mode: not given
  Refresh();
  const QJsonObject axes = Ask(R"({"get":"axes.info"})").toObject();
  EXPECT_EQ(axes.value("program.position").toArray().first().toDouble(), 1.0)
      << QJsonDocument(axes).toJson().toStdString();
  EXPECT_EQ(Ask(R"({"set":"localization","units.mode":0})"), true);
  EXPECT_DOUBLE_EQ(Ask(R"({"get":"axes.info"})").toObject().value("program.position").toArray().first().toDouble(),
                   25.4);
}
