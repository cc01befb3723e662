// The project manager against the board emulator over TCP: the compile entries that need an idle board, the take-over
// of an analysis for a run, the board values a compilation reads (positions, spindle and coolant, the RTCP feature
// bit) and what it writes into the process image.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ProjectBoardSupport.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

const QByteArray Program = "G21 G90\nG0 X0 Y0 Z5\nF600\nG1 X5 Z0\nG1 Y5\nM30\n";

class ProjectBoardTest : public ProjectBoardFixture {};

}  // namespace

TEST_F(ProjectBoardTest, ARunTakesOverAValidAnalysisAndCompilesOtherwise) {
  ASSERT_EQ(FMonitor->StateMachine(), smIdle);
  P().Load(H->WriteProgram(QStringLiteral("part.ngc"), Program));
  const int32_t tool = H->Tools.Add();
  H->Tools.SetToolID(tool, 1);
  H->Tools.SetDiameter(tool, 6);
  struct TCase {
    const char* Name;
    std::function<void()> Change;  // between the analysis and the run
    bool TakenOver;
  };
  // Whatever the compiler was given may have been edited since: the board gets a program made with the new values.
  const TCase cases[] = {
      {"nothing changed", [] {}, true},
      {"compilation invalidated", [this] { P().InvalidateCompilation(); }, false},
      {"block delete switched", [this] { H->Manager.Program.BlockDelete = !H->Manager.Program.BlockDelete; }, false},
      {"another program setting", [this] { H->Manager.Program.G92Persistent = !H->Manager.Program.G92Persistent; },
       false},
      {"tool edited", [this, tool] { H->Tools.SetDiameter(tool, H->Tools.GetDiameter(tool) + 1); }, false},
      {"tool added", [this] { H->Tools.SetToolID(H->Tools.Add(), 2); }, false},
      {"parameter edited", [this] { H->Parameters.SetValue(5221, H->Parameters.GetValue(5221) + 1); }, false},
      {"board setting edited",
       [this] {
         H->Manager.Settings.SetValueByName(QStringLiteral("XMaxVelocity"),
                                            H->Manager.Settings.GetValueByName(QStringLiteral("XMaxVelocity")) - 1);
       },
       false},
      {"nothing changed again", [] {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
    EXPECT_FALSE(QFileInfo::exists(H->Run("board.xci")));
    c.Change();
    H->ForgetEvents();
    ASSERT_TRUE(P().CompileProgram(tpmd_ModelTool)) << H->Messages.back().Msg.toStdString();
    EXPECT_EQ(H->HasText(QStringLiteral("Compiling g-code file...")), !c.TakenOver);
    EXPECT_EQ(H->Begins, std::vector<TCompileMode>{cmmd_Program});
    EXPECT_EQ(P().CompileMode(), cmmd_Program);
    EXPECT_TRUE(P().Compiled());
    // The program run leaves its compile info for a resume.
    TCompileInfoManager saved;
    ASSERT_TRUE(saved.LoadFromFile(H->Run("board.xci")));
    EXPECT_EQ(saved.Arguments().Mode, cmmd_Program);
    EXPECT_EQ(saved.Hashes().CRC, P().CompiledCRC());
    QFile::remove(H->Run("board.xci"));
  }
}

TEST_F(ProjectBoardTest, EntriesThatNeedAnIdleBoard) {
  P().Load(H->WriteProgram(QStringLiteral("part.ngc"), Program));
  H->Manager.Program.RestartMaxDistance = 1e6;  // a start from a line anywhere on this machine
  WriteBytes(H->Manager.MacrosPath + QStringLiteral("probe_z.ngc"), "G21\nG0 Z5\nM30\n");
  struct TCase {
    const char* Name;
    std::function<bool()> Entry;
    bool IdleRequired;
  };
  const TCase cases[] = {
      {"MDI", [this] { return P().CompileMDI(tpmd_ModelTool, QStringLiteral("G0 X1")); }, true},
      {"macro", [this] { return P().CompileMacro(tpmd_ModelTool, QStringLiteral("probe_z.ngc")); }, true},
      {"program", [this] { return P().CompileProgram(tpmd_ModelTool); }, true},
      {"from line", [this] { return P().CompileProgramFromLine(tpmd_ModelTool, 3); }, false},
      {"analysis", [this] { return P().CompileProgramForAnalysis(tpmd_ModelTool); }, false},
  };
  for (const char* state : {"run", "idle"}) {
    ASSERT_TRUE(State(state));
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(state) + " " + c.Name);
      H->ForgetEvents();
      const bool refused = c.IdleRequired && std::string(state) == "run";
      EXPECT_EQ(c.Entry(), !refused) << (H->Messages.empty() ? std::string() : H->Messages.back().Msg.toStdString());
      EXPECT_EQ(H->Begins.size(), 1u);
      EXPECT_EQ(H->Ends.size(), 1u);
      if (refused) {
        EXPECT_EQ(H->Codes(), std::vector<int32_t>{cec_WrongCNCState});
      }
    }
  }
  // The last MDI text went to the compiler with its closing M102; an MDI compilation removes the resume data.
  ASSERT_TRUE(P().CompileMDI(tpmd_ModelTool, QStringLiteral("G0 X2")));
  EXPECT_EQ(ReadFileBytes(H->Run("board.ngc")), QByteArray("G0 X2\r\nM102"));
  EXPECT_FALSE(QFileInfo::exists(H->Run("board.xci")));
  // A macro compiles a copy of its file; a name found nowhere reports 406 with the name as given.
  ASSERT_TRUE(P().CompileMacro(tpmd_ModelTool, QStringLiteral("probe_z.ngc")));
  EXPECT_EQ(ReadFileBytes(H->Run("board.ngc")), QByteArray("G21\nG0 Z5\nM30\n"));
  H->ForgetEvents();
  EXPECT_FALSE(P().CompileMacro(tpmd_ModelTool, QStringLiteral("nowhere.ngc")));
  ASSERT_FALSE(H->Messages.empty());
  EXPECT_EQ(H->Messages.back().Code, 0);
  EXPECT_TRUE(H->Messages.back().Msg.contains(QStringLiteral("' nowhere.ngc '")))
      << H->Messages.back().Msg.toStdString();
}

TEST_F(ProjectBoardTest, BoardValuesOfTheCompilation) {
  // Joint X 250.000 mm, spindle clockwise with mist, tool 7 in the spindle.
  ASSERT_TRUE(Monitor(4, 250000));
  ASSERT_TRUE(Monitor(44, (1ll << 28) | (1ll << 31)));
  ASSERT_TRUE(Monitor(32, 7));
  H->Editor = QString::fromLatin1(Program);
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  const TCompileInfoManager& info = TProjectManagerTestAccess::CompileInfo(P());
  EXPECT_EQ(info.Arguments().X, 250000) << "the board's thousandths, as they are";
  EXPECT_EQ(info.FirstToolIDInUse, 7);
  const QByteArray parameters = ReadFileBytes(H->Run("board.par"));
  EXPECT_TRUE(parameters.contains("5151 3.000000")) << parameters.toStdString();
  EXPECT_TRUE(parameters.contains("5153 7.000000"));
  EXPECT_TRUE(parameters.contains("5154 9.000000"));
  // The compile state and the program's name reach the process image.
  EXPECT_EQ(FMonitor->CompilingInternalPhase(), crtsFinished);
  EXPECT_EQ(FMonitor->ProgramName(), QStringLiteral("Unnamed"));
  EXPECT_GT(FMonitor->ProgramDuration(), 0);
}

// The machine state a compilation starts from, in "board.par": the program position (5001..) in a start from the
// beginning, the restart position (5081..) in a start from a line, never both; the plane by the enabled axes.
TEST_F(ProjectBoardTest, StartPositionsAndPlaneByModeAndEnabledAxes) {
  // The tool tip at X 12.5, Y -3, Z 40 mm; work offset X 2 mm.
  ASSERT_TRUE(Monitor(1, 12500) && Monitor(2, -3000) && Monitor(3, 40000));
  H->Parameters.SetValue(H->Parameters.GetCoordSystemIndex(1), 2);
  H->Manager.Program.RestartMaxDistance = 1e6;  // a start from a line anywhere on this machine
  P().Load(H->WriteProgram(QStringLiteral("part.ngc"), "G21 G90\nG0 Z5\nM30\n"));
  // A parameter of "board.par"; NaN when it holds none.
  auto written = [this](int Number) {
    for (const QByteArray& row : ReadFileBytes(H->Run("board.par")).split('\n')) {
      const QList<QByteArray> fields = row.trimmed().split(' ');
      if (fields.size() == 2 && fields[0].toInt() == Number) return fields[1].toDouble();
    }
    return std::nan("");
  };
  auto same = [](double A, double B) { return A == B || (std::isnan(A) && std::isnan(B)); };
  const double none = std::nan("");
  struct TMode {
    const char* Name;
    std::function<bool()> Entry;
    std::vector<std::pair<int, double>> Written;
  };
  const TMode modes[] = {
      {"analysis",
       [this] { return P().CompileProgramForAnalysis(tpmd_ModelTool); },
       {{5001, 10.5}, {5002, -3}, {5003, 40}, {5081, none}, {5083, none}}},
      {"from line",
       [this] { return P().CompileProgramFromLine(tpmd_ModelTool, 2); },
       {{5081, 12.5}, {5082, -3}, {5083, 40}, {5001, 99}}},  // 5001 as the machine left it
  };
  for (const TMode& m : modes) {
    SCOPED_TRACE(m.Name);
    H->Parameters.SetValue(5001, 99);
    H->Parameters.SetValue(5081, 99);
    QFile::remove(H->Run("board.par"));
    ASSERT_TRUE(m.Entry());
    for (const auto& [number, value] : m.Written) EXPECT_PRED2(same, written(number), value) << number;
  }
  struct TPlane {
    int32_t Axes;
    double Given, Written;
  } planes[] = {{0x07, 18, 18}, {0x07, 0, 17}, {0x03, 19, 17}, {0x05, 17, 18}, {0x06, 17, 19}, {0x01, 17, none}};
  for (const TPlane& c : planes) {
    SCOPED_TRACE(testing::Message() << "axes " << c.Axes << ", plane " << c.Given);
    H->Manager.EnabledMask = c.Axes;
    H->Parameters.SetValue(5102, c.Given);
    QFile::remove(H->Run("board.par"));
    P().CompileProgramForAnalysis(tpmd_ModelTool);  // the program itself need not fit the axes
    EXPECT_PRED2(same, written(5102), c.Written);
  }
  H->Manager.EnabledMask = 0x07;
}

// With "restart.ngc" in the machine's macros folder a start from a line runs it, and it reads the words of the arc
// before that line; without the file the start goes on without it.
TEST_F(ProjectBoardTest, AStartFromALineRunsTheMachinesRestartSubprogram) {
  H->Manager.Program.RestartMaxDistance = 1e6;
  P().Load(
      H->WriteProgram(QStringLiteral("arc.ngc"), "G21 G90 G17 F1000\nG0 X0 Y0\nG2 X10 Y0 I5 J0\nF800\nG1 X20\nM30\n"));
  const QString restart = H->Manager.MacrosPath + QStringLiteral("restart.ngc");
  WriteBytes(restart, "#4001 = #<_restart.arc.x>\n#4002 = #<_restart.arc.i>\nM99\n");
  ASSERT_TRUE(P().CompileProgramFromLine(tpmd_ModelTool, 4))
      << (H->Messages.empty() ? std::string() : H->Messages.back().Msg.toStdString());
  // The parameters the compiler wrote back: "number<TAB>value" lines.
  const QList<QByteArray> back = ReadFileBytes(H->Run("board.par.new")).split('\n');
  EXPECT_TRUE(back.contains("4001\t10")) << "X of the arc";
  EXPECT_TRUE(back.contains("4002\t5")) << "I of the arc";
  QFile::remove(restart);
  H->ForgetEvents();
  EXPECT_TRUE(P().CompileProgramFromLine(tpmd_ModelTool, 4))
      << (H->Messages.empty() ? std::string() : H->Messages.back().Msg.toStdString());
}

TEST_F(ProjectBoardTest, TheRTCPFeatureFollowsTheBoardsFeatureBit) {
  TForge::Get().Record = true;
  struct TCase {
    int32_t Model;
    bool Bit;
    const char* Expected;
  };
  const TCase cases[] = {{30, true, "1:1"}, {30, false, "1:0"}, {1, true, "1:0"}, {53, true, "1:1"}};
  H->Editor = QString::fromLatin1(Program);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Model) + (c.Bit ? " bit set" : " bit clear"));
    ASSERT_TRUE(Monitor(50 + 40, c.Bit ? (1 << 12) : 0));  // block B word 40: FeatureInfo1
    H->Manager.Settings.SetValueByName(QStringLiteral("KinematicsModel"), c.Model);
    TForge::Get().CompilerParameters.clear();
    P().SetModified(true);
    P().CompileProgramForAnalysis(tpmd_ModelTool);  // the model may not suit the machine: only the setting counts
    EXPECT_EQ(Setting("feature:enable_rtcp"), c.Expected);
  }
}

TEST_F(ProjectBoardTest, ACompiledProgramReachesTheBoardAndItsContinuationFollows) {
  // A probe in the middle of a program long enough for several transfer blocks.
  QByteArray text = "G21 G90\nF600\n";
  for (int i = 0; i < 60; ++i) text += "G1 X" + QByteArray::number(i % 7) + " Y" + QByteArray::number(i % 5) + "\n";
  text += "G38.2 Z-10\nG0 Z5\n";
  for (int i = 0; i < 60; ++i) text += "G1 X" + QByteArray::number(i % 3) + " Y" + QByteArray::number(i % 4) + "\n";
  text += "M30\n";
  H->Editor = QString::fromLatin1(text);
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_EQ(P().CompileRuntimeState(), crtsWaitingForData);
  TTransferManager& transfer = P().TransferManager();
  const int32_t pause = transfer.PauseBlock();
  ASSERT_GT(pause, 1);
  const std::vector<int32_t> first = transfer.DataFull();

  // The cycle uses the local transfer: however the test ends, it leaves the board refresh before the transfer goes.
  FCycle = std::make_unique<livetest::ManagerCycle>(FHost, FMonitor.get(), &transfer);
  FAccess->SetOnRefreshDataDone(FCycle->Handler());
  const auto drop = qScopeGuard([this] { DropCycle(); });
  const qint64 since = FEmu.Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger();
  ASSERT_TRUE(FEmu.Control({{"cmd", "set"}, {"symbol", "IMED.SyncroState"}, {"index", 1}, {"values", QJsonArray{1}}})
                  .value("ok")
                  .toBool());
  // The board gets the blocks up to the pause block and waits for more.
  auto sent = [this]() { return FEmu.Control({{"cmd", "status"}}).value("transfer").toObject().value("out").toInt(); };
  ASSERT_TRUE(livetest::WaitUntil([&] { return sent() == pause; }, 10000)) << sent() << " of " << pause;
  ASSERT_TRUE(livetest::WaitCycles(*FAccess, 20));
  EXPECT_EQ(sent(), pause);

  TCNCRuntimeData answer;
  answer.Data[0] = 1;
  ASSERT_TRUE(P().AddCompileRuntimeData(answer, crdo_Board));
  ASSERT_TRUE(PumpUntil([&] { return P().CompileRuntimeState() == crtsFinished; }));
  ASSERT_TRUE(FEmu.Control({{"cmd", "wait"}, {"until", "transfer=done"}, {"timeout_ms", 10000}}).value("ok").toBool());
  DropCycle();

  std::vector<int32_t> received;
  for (const auto& r :
       FEmu.Control({{"cmd", "records"}, {"kind", "transfer"}, {"since", since}}).value("records").toArray()) {
    const QJsonObject o = r.toObject();
    if (o.value("event").toString() != "block") continue;
    for (const auto& w : o.value("words").toArray()) received.push_back(static_cast<int32_t>(w.toInteger()));
  }
  // Up to the pause block the board runs the first compilation's blocks (the probe's block among them); after it, the
  // blocks of the compilation that had the answer.
  std::vector<int32_t> expected(first.begin(), first.begin() + pause * 94);
  const std::vector<int32_t> final = transfer.DataFull();
  ASSERT_GT(final.size(), expected.size());
  expected.insert(expected.end(), final.begin() + pause * 94, final.end());
  expected.resize((expected.size() + 93) / 94 * 94, 0);
  ASSERT_EQ(received.size(), expected.size());
  for (size_t i = 0; i < received.size(); ++i)
    if (received[i] != expected[i]) {
      ADD_FAILURE() << "word " << i << " (block " << i / 94 + 1 << " of pause " << pause << "): " << received[i]
                    << " instead of " << expected[i];
      break;
    }
}
