// "get" requests of the machine state, settings, parameters, system, I/O and alarm lists against the machine manager
// and, where the board must answer, the board emulator: the ranges of "cnc.parameters", the I/O reads with their
// failures, the active work order, a compiled program's figures in both units, the program text without and with an
// editor, and the cleared identity. Exact reply lines where the bytes are the point.
#include "APIMachineTestSupport.h"

#include "vxNGCParameters.h"
#include "vxUnitsUtils.h"
#include "vxWorkOrderManager.h"
#include "vxWorkOrderTypes.h"

#include <QJsonArray>

#include <chrono>
#include <future>
#include <limits>

using namespace apitest;

namespace {

// A project manager whose program was compiled: a tool path with two tools, three start points, a stored path, a
// simulator in the middle of its playback and a message for the operator's head-up display.
class CompiledProjectManager : public FakeProjectManager {
 public:
  using FakeProjectManager::FakeProjectManager;
  // The figures are millimetres picked to give round inches: 254 / 25.4 = 10 and 25.4 / 25.4 = 1.
  // The extents not set here (the tool centre point in feed, the joints in fast) must come back as
  // zeros.
  TCNCToolPathInfo ToolPathInfo() override {
    TCNCToolPathInfo info;
    info.PathDistanceFast = 254;
    info.PathDistanceFeed = 12.5;
    info.PathDistanceTotal = 266.5;
    // Replies print this time in two ways: as "01:02:03", where the 4 ms are dropped, and as the
    // plain number 3723004 in the simulator part of "cnc.info".
    info.WorkPlannedTime = 3723004;  // 1 h 2 min 3.004 s
    // Number, fast distance, feed distance and their sum (25.4 + 50.8 = 76.2). The reply lists
    // only the first three.
    info.ToolInfosAdd({3, 25.4, 50.8, 76.2});
    info.ToolInfosAdd({12, 0, 1.27, 1.27});
    // The length is maximum minus minimum and is given, not computed: 254 - (-25.4) = 279.4 in X
    // and 0 - (-5) = 5 in Z. Keep the three lines consistent when one changes.
    info.MinTCPPositionFast.Init(-25.4, 0, -5);
    info.MaxTCPPositionFast.Init(254, 10, 0);
    info.LenTCPPositionFast.Init(279.4, 10, 5);
    // Six values in the order x, y, z, a, b, c. Linear and rotary axes are both non-zero, so the
    // inch reply can show that only the first three are divided.
    info.MinJointsPositionFeed.Init(0, 0, 0, -90, 0, 0);
    info.MaxJointsPositionFeed.Init(25.4, 0, 0, 90, 0, 45.5);
    info.LenJointsPositionFeed.Init(25.4, 0, 0, 180, 0, 45.5);
    return info;
  }
  std::vector<int32_t> StartResumePointLines() override { return {1, 17, 230}; }
  QString ToolPathStoreID() override { return QStringLiteral("{7E57ED00-0000-4000-8000-000000000001}"); }
  // The quotes and the line feed are there to be escaped; RunningQueries compares the escaped
  // form.
  QString HUDUserMessage() override { return QStringLiteral("Insert the \"B\" clamp\n"); }
  uint32_t SimulatorCurrentTime() override { return 1500; }
  int32_t SimulatorSpeedTrack() override { return -30; }
};

// The engine writes values in the units the program settings name, as the program's service module arranges it.
class UnitsFromTheSettings {
 public:
  // The lambda reads UnitsMode anew at each call, so a test can switch the units in mid-run by
  // assigning the setting, without installing the provider again.
  explicit UnitsFromTheSettings(TCNCManager& Manager) {
    SetUnitsModeProvider([settings = Manager.ProgramSettings()]() { return settings->UnitsMode; });
  }
  // The provider is set through a free function and would outlive this object. Left in place, it
  // would go on reading the settings of a machine whose test has ended.
  ~UnitsFromTheSettings() { SetUnitsModeProvider(nullptr); }
};

// Values is the size expected of both arrays in the reply, "values" and "descriptions".
struct ParametersCase {
  const char* Request;
  int Values;  // -1: refused
};

}  // namespace

class Queries : public APIMachine {
 protected:
  // The feature set is brought up to date before any query; the parameter test asserts that
  // cncf_CNCParameters is in it.
  void SetUp() override {
    APIMachine::SetUp();
    M().GetAndUpdateAvailableFeatures();
  }
};

// A range is answered whole or refused whole, never cut short. The last address is address +
// elements - 1: 495 with 5 elements ends at 499 and is read, with 6 it ends at 500 and is refused.
TEST_F(Queries, CNCParametersReadOneRangeOfTheReadableBlocks) {
  ASSERT_TRUE(M().AvailableFeatures().Contains(cncf_CNCParameters));
  // The large counts guard the arithmetic on the last address. 100 + 2147483647 - 1 exceeds the
  // 32-bit maximum and would turn negative, slipping under an upper limit. 4294967297 is 2^32 + 1,
  // which cut to 32 bits would be 1 and look like a plain read of address 4000.
  const ParametersCase cases[] = {
      {R"({"get":"cnc.parameters","address":495,"elements":5})", 5},
      {R"({"get":"cnc.parameters","address":100,"elements":1})", 1},
      {R"({"get":"cnc.parameters","address":4000,"elements":1000})", 1000},
      {R"({"get":"cnc.parameters","address":6999,"elements":1})", 1},
      {R"({"get":"cnc.parameters","address":495,"elements":6})", -1},   // 500 is not readable
      {R"({"get":"cnc.parameters","address":4999,"elements":2})", -1},  // crosses 4999
      {R"({"get":"cnc.parameters","address":5000,"elements":1})", -1},  // the system parameters
      {R"({"get":"cnc.parameters","address":99,"elements":1})", -1},
      {R"({"get":"cnc.parameters","address":7000,"elements":1})", -1},
      {R"({"get":"cnc.parameters","address":100,"elements":0})", -1},
      {R"({"get":"cnc.parameters","address":100,"elements":-1})", -1},
      {R"({"get":"cnc.parameters","elements":1})", -1},
      {R"({"get":"cnc.parameters","address":100})", -1},
      {R"({"get":"cnc.parameters","address":"100","elements":1})", -1},
      {R"({"get":"cnc.parameters","address":100.5,"elements":1})", -1},
      // The last number would wrap round in 32 bits into the readable range.
      {R"({"get":"cnc.parameters","address":100,"elements":2147483647})", -1},
      {R"({"get":"cnc.parameters","address":6000,"elements":2147483647})", -1},
      {R"({"get":"cnc.parameters","address":-2147483648,"elements":2147483647})", -1},
      {R"({"get":"cnc.parameters","address":4000,"elements":4294967297})", -1},
  };
  for (const ParametersCase& c : cases) {
    const QJsonValue res = Ask(QString::fromUtf8(c.Request));
    // A refusal is the bare value false, not an object with empty arrays.
    if (c.Values < 0) {
      EXPECT_EQ(res, false) << c.Request;
    } else {
      // If the request were refused, toObject() would give an empty object and the size 0, so the
      // check fails with the request text instead of crashing.
      EXPECT_EQ(res.toObject().value("values").toArray().size(), c.Values) << c.Request;
      EXPECT_EQ(res.toObject().value("descriptions").toArray().size(), c.Values) << c.Request;
    }
  }
  // Values in the general number text, descriptions escaped, in ascending order.
  TNGCParameters& p = *M().NGCParameters();
  // Address 496 stays untouched and must read as 0 with an empty description; 498 gets a value but
  // no description. The two arrays therefore have to stay in step by position.
  p.SetValue(497, 1.5);
  p.SetValue(498, -1e20);
  p.SetDescription(497, "say \"hi\"\\\n");
  // The raw line is compared because parsing would hide the number text (-1E20) and the escapes.
  EXPECT_EQ(AskLine(R"({"get":"cnc.parameters","address":496,"elements":3})"),
            R"({"res":{"values":[0,1.5,-1E20],"descriptions":["","say \"hi\"\\\n",""]}})");
}

// Unknown fields stay in the reply as empty strings rather than being left out, and the exact line
// also fixes their order.
TEST_F(Queries, TheClearedIdentityNamesOnlyTheAPIVersion) {
  EXPECT_EQ(AskLine(R"({"get":"system.info"})"),
            R"({"res":{"machine.name":"","control.software.version":"","core.version":"","api.server.version":"1.5.3",)"
            R"("firmware.version":"","firmware.version.tag":"","firmware.interface.level":"","order.code":"",)"
            R"("customer.id":"","serial.number":"","part.number":"","customization.number":"","hardware.version":"",)"
            R"("operative.system":"","operative.system.crc":"","pld.version":""}})");
}

TEST_F(Queries, WorkInfoFollowsTheActiveOrder) {
  // The same line is expected before an order is active and after it has stopped being active.
  const QString idle = R"({"res":{"work.mode":0,"active.work.order.code":"","active.work.order.file.index":-1,)"
                       R"("file.name":"","planned.time":"00:00:00","worked.time":"00:00:00"}})";
  EXPECT_EQ(AskLine(R"({"get":"work.info"})"), idle);
  TWorkOrderManager& orders = *M().WorkOrderManager()->Manager();
  ASSERT_TRUE(orders.Add("A-1"));
  // The order is moved one state at a time, and each step must be accepted before the next is
  // tried.
  for (TWorkOrderState state : {wost_Released, wost_Ready, wost_Active})
    ASSERT_TRUE(orders.SetValueOrderState("A-1", state));
  // Only the mode and the code change. The file index stays -1 because the order was added without
  // files.
  EXPECT_EQ(AskLine(R"({"get":"work.info"})"),
            R"({"res":{"work.mode":1,"active.work.order.code":"A-1","active.work.order.file.index":-1,)"
            R"("file.name":"","planned.time":"00:00:00","worked.time":"00:00:00"}})");
  // Leaving the active state is enough to bring back the idle reply; the order itself still
  // exists.
  ASSERT_TRUE(orders.SetValueOrderState("A-1", wost_Ready));
  EXPECT_EQ(AskLine(R"({"get":"work.info"})"), idle);
}

TEST_F(Queries, ProgramInfoWithoutAnEditorNeverWaitsForTheMainThread) {
  M().SetActiveGCodeEditor(nullptr);
  // Asked from a connection's thread while the main thread serves nothing: the answer comes all the same.
  auto answer = std::async(std::launch::async, [this]() { return AskLine(R"({"get":"program.info"})"); });
  // The main thread blocks here without serving events, so a request that needed it could not
  // finish. The ten seconds turn such a wait into a failed assertion.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), R"({"res":false})");

  TextEditor editor;
  // An ordinary literal: it holds a real carriage return, line feed, tab and one backslash, each
  // of which JSON must escape.
  editor.Text = "G0 X1 (\"a\\b\")\r\nM30\t";
  M().SetActiveGCodeEditor(&editor);
  auto text = std::async(std::launch::async, [this]() { return AskLine(R"({"get":"program.info"})"); });
  // Now the main thread keeps serving events while it polls the future with a zero wait, so work
  // handed over by the connection's thread can be done.
  ASSERT_TRUE(PumpUntil([&]() { return text.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  // In this raw literal \r, \n and \t are two characters each, the escapes as they travel in the
  // reply.
  EXPECT_EQ(text.get(), R"({"res":{"file.name":"","code":"G0 X1 (\"a\\b\")\r\nM30\t"}})");
  // The editor is a local variable, so the manager must let go of its pointer before the test
  // ends.
  M().SetActiveGCodeEditor(nullptr);
}

TEST_F(Queries, EveryIOReadNeedsAConnectedBoard) {
  ASSERT_NE(M().ConnectionState(), cncs_Connected);
  for (const char* name : {"analog.inputs", "analog.outputs", "digital.inputs", "digital.outputs"}) {
    // A new capture for each name, so the count of 1 belongs to a single request.
    TLogCapture log;
    EXPECT_EQ(AskLine(QStringLiteral(R"({"get":"%1"})").arg(name)), R"({"res":false})") << name;
    EXPECT_EQ(log.CountLinesWith("API request refused: the board is not connected"), 1) << log.Dump();
  }
}

// The same queries with the figures of a compiled program.
class CompiledQueries : public APIMachine {
 protected:
  // The factory has to be in place before the base SetUp brings up the machine. The units provider
  // comes after it, because it needs the settings of the finished M().
  void SetUp() override {
    Env.Services.CreateProjectManager = [](ICNCManager& Manager) -> std::unique_ptr<IProjectManagerLink> {
      return std::make_unique<CompiledProjectManager>(Manager);
    };
    APIMachine::SetUp();
    Units = std::make_unique<UnitsFromTheSettings>(M());
  }
  // The provider goes first, while the settings it reads still exist.
  void TearDown() override {
    Units.reset();
    APIMachine::TearDown();
  }
  std::unique_ptr<UnitsFromTheSettings> Units;
};

TEST_F(CompiledQueries, FiguresOfTheCompiledProgramInBothUnits) {
  EXPECT_EQ(AskLine(R"({"get":"programmed.points"})"), R"({"res":{"points":[1,17,230]}})");
  // Expected for the extents that the project manager leaves unset. Zero is the same in both
  // units, so both replies reuse these texts.
  const QString zero3 = R"("min.x":0.0,"min.y":0.0,"min.z":0.0,"max.x":0.0,"max.y":0.0,"max.z":0.0,)"
                        R"("length.x":0.0,"length.y":0.0,"length.z":0.0)";
  const QString zero6 = R"("min.x":0.0,"min.y":0.0,"min.z":0.0,"min.a":0.0,"min.b":0.0,"min.c":0.0,)"
                        R"("max.x":0.0,"max.y":0.0,"max.z":0.0,"max.a":0.0,"max.b":0.0,"max.c":0.0,)"
                        R"("length.x":0.0,"length.y":0.0,"length.z":0.0,"length.a":0.0,"length.b":0.0,"length.c":0.0)";
  EXPECT_EQ(AskLine(R"({"get":"machining.info"})"),
            R"({"res":{"tool.path":{"in.fast":254.0,"in.feed":12.5,"total.path":266.5,"planned.time":"01:02:03",)"
            R"("used.tool":[{"id":3,"in.fast":25.4,"in.feed":50.8},{"id":12,"in.fast":0.0,"in.feed":1.27}]},)"
            R"("tcp.extents.in.fast":{"min.x":-25.4,"min.y":0.0,"min.z":-5.0,"max.x":254.0,"max.y":10.0,"max.z":0.0,)"
            R"("length.x":279.4,"length.y":10.0,"length.z":5.0},"tcp.extents.in.feed":{)" +
                zero3 + R"(},"joints.in.fast":{)" + zero6 +
                R"(},"joints.in.feed":{"min.x":0.0,"min.y":0.0,"min.z":0.0,"min.a":-90.0,"min.b":0.0,"min.c":0.0,)"
                R"("max.x":25.4,"max.y":0.0,"max.z":0.0,"max.a":90.0,"max.b":0.0,"max.c":45.5,)"
                R"("length.x":25.4,"length.y":0.0,"length.z":0.0,"length.a":180.0,"length.b":0.0,"length.c":45.5}}})");
  // Inches: lengths and linear axes divided, rotary axes as they are.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  // Tool path distances are rounded to four decimals, 12.5 / 25.4 = 0.49212 giving 0.4921, and
  // extents to three, 5 / 25.4 = 0.19685 giving 0.197. The 90 and 45.5 of the rotary axes stay.
  EXPECT_EQ(AskLine(R"({"get":"machining.info"})"),
            R"({"res":{"tool.path":{"in.fast":10.0,"in.feed":0.4921,"total.path":10.4921,"planned.time":"01:02:03",)"
            R"("used.tool":[{"id":3,"in.fast":1.0,"in.feed":2.0},{"id":12,"in.fast":0.0,"in.feed":0.05}]},)"
            R"("tcp.extents.in.fast":{"min.x":-1.0,"min.y":0.0,"min.z":-0.197,"max.x":10.0,"max.y":0.394,"max.z":0.0,)"
            R"("length.x":11.0,"length.y":0.394,"length.z":0.197},"tcp.extents.in.feed":{)" +
                zero3 + R"(},"joints.in.fast":{)" + zero6 +
                R"(},"joints.in.feed":{"min.x":0.0,"min.y":0.0,"min.z":0.0,"min.a":-90.0,"min.b":0.0,"min.c":0.0,)"
                R"("max.x":1.0,"max.y":0.0,"max.z":0.0,"max.a":90.0,"max.b":0.0,"max.c":45.5,)"
                R"("length.x":1.0,"length.y":0.0,"length.z":0.0,"length.a":180.0,"length.b":0.0,"length.c":45.5}}})");
  const QJsonObject info = Ask(R"({"get":"cnc.info"})").toObject();
  EXPECT_EQ(info.value("planned.time"), "01:02:03");
  EXPECT_EQ(info.value("toolpath.id"), "{7E57ED00-0000-4000-8000-000000000001}");
  // Comparing whole objects ignores the order of the keys but fails on a missing or additional
  // one.
  EXPECT_EQ(info.value("simulator").toObject(),
            (QJsonObject{{"planned.time.ms", 3723004}, {"current.time.ms", 1500}, {"speed.track", -30}}));
  // No work order is active here, so the planned time comes from the compiled program.
  EXPECT_EQ(Ask(R"({"get":"work.info"})").toObject().value("planned.time"), "01:02:03");
  EXPECT_EQ(info.value("hud.user.message"), "");  // no job runs
}

TEST_F(CompiledQueries, TheLastCompileErrorWithItsTextsEscaped) {
  auto& project = dynamic_cast<CompiledProjectManager&>(*M().ProjectManager());
  // The callback must already be connected by the machine, since the test reports the error
  // through it.
  ASSERT_TRUE(project.Events.CompileMessage);
  project.Events.CompileMessage(12, 345, 10, R"(C:\jobs\part "B".ngc)", "missing \"]\"\tnear\x01");
  EXPECT_EQ(AskLine(R"({"get":"compile.info"})"),
            R"({"res":{"code":345,"code.line":12,"file.line":10,"file.name":"C:\\jobs\\part \"B\".ngc",)"
            R"("message":"missing \"]\"\tnear\u0001","state":1}})");
}

// The program runs headless: operator requests are taken.
class HeadlessQueries : public APIMachine {
 protected:
  QStringList CommandLine() override { return {"/raapis="}; }
};

TEST_F(HeadlessQueries, ThePendingOperatorRequestWithTenValues) {
  const QString none = Ask(R"({"get":"cnc.info"})").toObject().value("operator.request.id.pending").toString();
  EXPECT_EQ(none, "");
  TOperatorRequestInfo request;
  request.Init();
  request.RequestID = "{0A1B2C3D-0000-4000-8000-00000000000F}";
  request.RequestType = orqtUserMessageValuesOrStop;
  request.RequestMedia = "/media/a.png";
  request.RequestMessage = "Measure \"A\"\n";
  // The count is passed on as it is, although the reply carries only ten values, d01 to d10.
  request.RequestData.UserMediaMessageElements = 11;
  // D() counts from 1. Each slot gets its own number, so a shift by one would show: slot 4 must
  // come back as 4.5. Slots 11 to 20 must not appear.
  for (int i = 1; i <= 20; ++i) request.RequestData.D(i) = i + 0.5;
  // JSON has no number for NaN, so the reply must say null.
  request.RequestData.D(2) = std::numeric_limits<double>::quiet_NaN();
  request.RequestData.D(3) = -1e20;
  ASSERT_TRUE(M().OperatorRequestSet(request));
  EXPECT_EQ(AskLine(R"({"get":"operator.request"})"),
            R"({"res":{"id":"{0A1B2C3D-0000-4000-8000-00000000000F}","type":10,"media":"/media/a.png",)"
            R"("message":"Measure \"A\"\n","data":{"elements":11,"d01":1.5,"d02":null,"d03":-1E20,"d04":4.5,)"
            R"("d05":5.5,"d06":6.5,"d07":7.5,"d08":8.5,"d09":9.5,"d10":10.5},"external.continue.requested":false}})");
  EXPECT_EQ(Ask(R"({"get":"cnc.info"})").toObject().value("operator.request.id.pending"),
            "{0A1B2C3D-0000-4000-8000-00000000000F}");
}

// Against the board emulator.
class BoardQueries : public ConnectedAPIMachine {};

TEST_F(BoardQueries, IOArraysAreReadFromTheBoardWithThreeAttempts) {
  // The board counts in tenths and the reply prints two decimals: 123 gives 12.30, 0.04 gives
  // 0.004 and so 0.00, 0.05 gives 0.005 and so 0.01.
  QJsonArray analog{123, -5, 0.04, 0.05, 99999.5};
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "set"}, {"symbol", "I_O.AnalogInputsValue"}, {"values", analog}})
                  .value("ok")
                  .toBool());
  // The emulator's index counts from 1: 16 is the last analog output, after fifteen zeros in the
  // reply.
  ASSERT_TRUE(
      Emu
          .Control(QJsonObject{
              {"cmd", "set"}, {"symbol", "I_O.AnalogOutputsValue"}, {"index", 16}, {"values", QJsonArray{1000}}})
          .value("ok")
          .toBool());
  QJsonArray digital;
  // A period of three does not fit into groups of 8 or 16, so values swapped within or between
  // such groups would be noticed.
  for (int i = 0; i < 128; ++i) digital.append(i % 3 == 0 ? 1 : 0);
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"values", digital}})
                  .value("ok")
                  .toBool());
  // Elements 2 and 3 are set. The -1 must be read as an unsigned byte, 255.
  ASSERT_TRUE(
      Emu
          .Control(QJsonObject{
              {"cmd", "set"}, {"symbol", "I_O.DigitalOutputsState"}, {"index", 2}, {"values", QJsonArray{-1, 127}}})
          .value("ok")
          .toBool());

  // Five inputs were set and eleven stay zero, sixteen in all; chopped(1) below removes the last
  // comma.
  QString zeros11 = QStringLiteral("0.00,").repeated(11);
  EXPECT_EQ(AskLine(R"({"get":"analog.inputs"})"),
            R"({"res":{"value":[12.30,-0.50,0.00,0.01,9999.95,)" + zeros11.chopped(1) + "]}}");
  EXPECT_EQ(AskLine(R"({"get":"analog.outputs"})"),
            R"({"res":{"value":[)" + QStringLiteral("0.00,").repeated(15) + "100.00]}}");
  const QJsonArray inputs = Ask(R"({"get":"digital.inputs"})").toObject().value("value").toArray();
  EXPECT_EQ(inputs, digital);
  QString outputs = "0,255,127" + QStringLiteral(",0").repeated(125);
  EXPECT_EQ(AskLine(R"({"get":"digital.outputs"})"), R"({"res":{"value":[)" + outputs + "]}}");

  // Two failed reads: the third attempt answers. Three: refused.
  const auto failReads = [this](int Count) {
    // The fault hits the next Count reads of this symbol and is then used up.
    return Emu
        .Control(QJsonObject{
            {"cmd", "fault"}, {"name", "fail_reads"}, {"symbol", "I_O.DigitalOutputsState"}, {"count", Count}})
        .value("ok")
        .toBool();
  };
  ASSERT_TRUE(failReads(2));
  EXPECT_EQ(AskLine(R"({"get":"digital.outputs"})"), R"({"res":{"value":[)" + outputs + "]}}");
  // One request uses up all three faults. A fourth attempt would have succeeded, so the refusal
  // shows that there is none.
  ASSERT_TRUE(failReads(3));
  EXPECT_EQ(AskLine(R"({"get":"digital.outputs"})"), R"({"res":false})");
  // Two failures from the first request and three from the second. A total of 5 confirms that the
  // good reply above really came after two failed attempts.
  EXPECT_EQ(Emu.Control(QJsonObject{{"cmd", "status"}})
                .value("read_failures")
                .toObject()
                .value("I_O.DigitalOutputsState")
                .toInt(),
            5);
}

// A compiled program on a board whose state the emulator sets.
class RunningQueries : public ConnectedAPIMachine {
 protected:
  // As in CompiledQueries, the factory must be set before the base SetUp.
  void SetUp() override {
    Env.Services.CreateProjectManager = [](ICNCManager& Manager) -> std::unique_ptr<IProjectManagerLink> {
      return std::make_unique<CompiledProjectManager>(Manager);
    };
    ConnectedAPIMachine::SetUp();
  }
  // Holds the emulator in the given state, refreshes the machine's view of it and cuts the message
  // out of the raw reply with its quotes and escapes. The cut ends at the next comma, so the test
  // message must not contain one.
  QString HUDMessageIn(const char* State) {
    Emu.Control(QJsonObject{{"cmd", "state"}, {"state", State}, {"hold", true}});
    Refresh();
    return AskLine(R"({"get":"cnc.info"})").section(R"("hud.user.message":)", 1).section(',', 0, 0);
  }
};

// The project manager returns its message in every state; it is the reply that must blank it when
// idle or jogging. Pause and retract still count as a running job.
TEST_F(RunningQueries, TheHeadUpMessageShowsOnlyWhileAJobRuns) {
  const QString message = R"("Insert the \"B\" clamp\n")";
  EXPECT_EQ(HUDMessageIn("idle"), R"("")");
  EXPECT_EQ(HUDMessageIn("run"), message);
  EXPECT_EQ(HUDMessageIn("pause"), message);
  EXPECT_EQ(HUDMessageIn("retract"), message);
  EXPECT_EQ(HUDMessageIn("jog"), R"("")");
}
