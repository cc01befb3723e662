// Program positions and work offsets kept equal on the board ("SYS_DATR.ActiveOriginOffset<axis>") and in the G-code
// parameters: setting and zeroing positions, the G92 offsets folded into the work offset, the set-positions dialog,
// failed board accesses that leave the parameters untouched, and the conversions of joint and tool-centre positions.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ConnectedMachine.h"
#include "vxMachineUnits.h"
#include "vxNGCParameters.h"
#include "vxNGCPositions.h"

using namespace mmtest;

namespace {

// Parameters: active system, X..Z of systems 1 and 2, G92 X..Z.
constexpr int kActiveWCS = nspActiveWCS;
constexpr int kWCS1X = NGCWorkCoordinateParameter(1, 1), kWCS1Y = NGCWorkCoordinateParameter(1, 2),
              kWCS1Z = NGCWorkCoordinateParameter(1, 3);
constexpr int kWCS2X = NGCWorkCoordinateParameter(2, 1);
constexpr int kG92X = nspG92OffsetX, kG92Y = nspG92OffsetX + 1, kG92Z = nspG92OffsetX + 2;

TEST(MachineUnits, TypedValuesToThousandths) {
  const struct {
    double Value;
    int32_t Expected;
  } cases[] = {
      {1.001, 1001},
      {-1.001, -1001},
      {12.3456, 12345},
      {-12.3456, -12345},
      {0.0005, 0},
      {2.675, 2675},
      {0.1 + 0.2, 300},
      {0.0, 0},
      {1e12, INT32_MAX},
      {-1e12, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ThousandthsFromValue(c.Value), c.Expected) << c.Value;
}

class Positions : public IdleConnectedMachine {
 protected:
  void SetUp() override {
    Env.Services.SetPositionsDialog = [this](TSetPositionsDialogData& Data) {
      Shown.push_back(Data);
      Data.Axes = Answer;
      return AnswerOk;
    };
    IdleConnectedMachine::SetUp();
  }
  void WhenIdle() override {
    // X at 15 mm in the machine, 10 mm in the program (origin 5 mm); Y at 7 mm with origin 0; Z at -3 mm.
    Board({15000, 7000, -3000}, {5000, 0, 0});
    Parameters({{kActiveWCS, 1}, {kWCS1X, 5.0}, {kWCS1Y, 0.0}, {kWCS1Z, 0.0}, {kG92X, 0}, {kG92Y, 0}, {kG92Z, 0}});
  }
  // TCP and origin offsets X..Z in thousandths, on the board's monitor and its offset symbols.
  void Board(const std::vector<int>& Tcp, const std::vector<int>& Offset, int Origin = 1) {
    ASSERT_TRUE(Control({{"cmd", "machine"},
                         {"tcp", QJsonArray{Tcp[0], Tcp[1], Tcp[2]}},
                         {"offset", QJsonArray{Offset[0], Offset[1], Offset[2], 0, 0, 0}},
                         {"origin_id", Origin}})
                    .value("ok")
                    .toBool());
    for (int i = 0; i < 3; ++i) {
      const QString symbol = QStringLiteral("SYS_DATR.ActiveOriginOffset") + QChar("XYZ"[i]);
      ASSERT_TRUE(Control({{"cmd", "set"}, {"symbol", symbol}, {"value", Offset[static_cast<size_t>(i)]}})
                      .value("ok")
                      .toBool());
    }
    Sync();
  }
  void Parameters(const std::vector<std::pair<int, double>>& Values) {
    for (const auto& [id, v] : Values) M().NGCParameters()->SetValue(id, v);
  }
  double Param(int ID) { return M().NGCParameters()->GetValue(ID); }
  int64_t BoardOffset(char Axis) { return BoardValue((std::string("SYS_DATR.ActiveOriginOffset") + Axis).c_str()); }
  void Recover() {
    ASSERT_TRUE(PumpUntil([this]() { return M().ConnectionState() == cncs_Connected; }));
    Sync();
  }

  std::vector<TSetPositionsDialogData> Shown;
  std::array<double, 6> Answer{};
  bool AnswerOk = true;
};

TEST_F(Positions, SetMovesTheOriginOnTheBoardAndInTheParameters) {
  const struct {
    double Value;
    int64_t Delta;  // thousandths the origin moves by
  } cases[] = {{0.0, 10000}, {12.3456, -2345}, {1.001, 8999}, {-0.5, 10500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    Board({15000, 7000, -3000}, {5000, 0, 0});
    Parameters({{kWCS1X, 5.0}, {kG92X, 0}});
    const int invalidations = Project->Invalidations;
    ASSERT_TRUE(M().ProgramPositionSet(1, c.Value));
    EXPECT_EQ(BoardOffset('X'), 5000 + c.Delta);
    EXPECT_NEAR(Param(kWCS1X), 5.0 + c.Delta / 1000.0, 1e-9);
    EXPECT_EQ(Project->Invalidations, invalidations + 1);
    EXPECT_EQ(BoardOffset('Y'), 0);
  }
  // Saved to the machine's parameters library.
  TNGCParameters saved;
  ASSERT_TRUE(saved.LoadFromFile(M().MachinePath() + "velmoracnc1.cpf"));
  EXPECT_NEAR(saved.GetValue(kWCS1X), Param(kWCS1X), 1e-9);
}

TEST_F(Positions, G92OffsetsAreFoldedIntoTheWorkOffsetSoBoardAndTableAgree) {
  // The board's X origin (5 mm) holds work offset 3 and G92 offset 2; Y's (1 mm) work 0.5 and G92 0.5.
  Board({15000, 7000, -3000}, {5000, 1000, 0});
  Parameters({{kWCS1X, 3.0}, {kG92X, 2.0}, {kWCS1Y, 0.5}, {kG92Y, 0.5}, {kG92Z, 0}});
  ASSERT_TRUE(M().ProgramPositionSet(1, 0.0));
  EXPECT_EQ(BoardOffset('X'), 15000);
  EXPECT_NEAR(Param(kWCS1X), 15.0, 1e-9);
  EXPECT_NEAR(Param(kWCS1Y), 1.0, 1e-9);
  for (int g = kG92X; g <= 5216; ++g) EXPECT_EQ(Param(g), 0.0) << g;
  // Every axis: work offset + G92 offset = the board's origin.
  EXPECT_NEAR(Param(kWCS1Y) + Param(kG92Y), BoardOffset('Y') / 1000.0, 1e-9);
}

TEST_F(Positions, TheBoardsActiveSystemIsTheOneThatChanges) {
  Board({15000, 7000, -3000}, {5000, 0, 0}, 2);
  Parameters({{kWCS2X, 5.0}});
  ASSERT_TRUE(M().ProgramPositionZero(1));
  EXPECT_EQ(Param(kActiveWCS), 2.0);
  EXPECT_NEAR(Param(kWCS2X), 15.0, 1e-9);
  EXPECT_NEAR(Param(kWCS1X), 5.0, 1e-9);
  EXPECT_EQ(BoardOffset('X'), 15000);
}

TEST_F(Positions, AFailedBoardAccessLeavesTheParametersUntouched) {
  Parameters({{kG92X, 2.0}, {kWCS1X, 3.0}});
  const std::unique_ptr<TNGCParameters> before = M().NGCParameters()->Clone();
  struct Case {
    const char* Fault;
    std::function<bool(TCNCManager&)> Operation;
    QString Reason;  // logged once where the request ends
  };
  const Case cases[] = {
      {"fail_reads", [](TCNCManager& m) { return m.ProgramPositionSet(1, 0.0); },
       "position: reading SYS_DATR.ActiveOriginOffsetX from the board failed"},
      {"fail_writes", [](TCNCManager& m) { return m.ProgramPositionSet(1, 0.0); },
       "position: writing SYS_DATR.ActiveOriginOffsetX = "},
      {"fail_writes", [](TCNCManager& m) { return m.ProgramPositionZero(1); },
       "position: writing SYS_DATR.ActiveOriginOffsetX = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault);
    ASSERT_TRUE(Fault({{"name", c.Fault}, {"symbol", "SYS_DATR.ActiveOriginOffsetX"}, {"count", 3}}));
    TLogCapture log;
    EXPECT_FALSE(c.Operation(M()));
    EXPECT_EQ(log.CountLinesWith(c.Reason), 1) << log.Dump();
    EXPECT_TRUE(M().NGCParameters()->IsEqualTo(*before));
    EXPECT_EQ(BoardOffset('X'), 5000);
    Recover();
  }
}

TEST_F(Positions, AValueTheMachineCannotHoldIsRefusedBeforeAnythingChanges) {
  const std::unique_ptr<TNGCParameters> before = M().NGCParameters()->Clone();
  const auto savedFile = [this] {
    QFile file(M().MachinePath() + "velmoracnc1.cpf");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray saved = savedFile();
  const double max = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
  // Beyond 32-bit thousandths (which would be clamped), the infinities, and a work offset of 500 m, which the board
  // holds but no compile could hand to it.
  for (const double value : {1e10, max, -max, inf, -5e5}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(M().NGCPositions()->ProgramPositionFits(1, value));
    EXPECT_FALSE(M().ProgramPositionSet(1, value));
    EXPECT_TRUE(M().NGCParameters()->IsEqualTo(*before));
    EXPECT_EQ(BoardOffset('X'), 5000);
  }
  EXPECT_EQ(savedFile(), saved);
  // The dialog's values are all checked before the first axis moves.
  Answer = {1.0, 1e10, 3.0, 0, 0, 0};
  EXPECT_FALSE(M().SetAllPositions(0, 0));
  EXPECT_TRUE(M().NGCParameters()->IsEqualTo(*before));
  EXPECT_EQ(BoardOffset('X'), 5000);
  EXPECT_TRUE(M().NGCPositions()->ProgramPositionFits(1, 12.5));
}

TEST_F(Positions, ZeroAllSkipsDisabledAxesAndStopsAtTheFirstFailure) {
  SetSetting("ZAxisType", 0);
  Sync();
  ASSERT_TRUE(M().ProgramPositionZeroAll());
  EXPECT_EQ(BoardOffset('X'), 15000);
  EXPECT_EQ(BoardOffset('Y'), 7000);
  EXPECT_EQ(BoardOffset('Z'), 0);
  EXPECT_NEAR(Param(kWCS1Y), 7.0, 1e-9);
  EXPECT_NEAR(Param(kWCS1Z), 0.0, 1e-9);

  SetSetting("ZAxisType", 1);
  Board({20000, 8000, -3000}, {15000, 7000, 0});
  Parameters({{kWCS1X, 15.0}, {kWCS1Y, 7.0}});
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "SYS_DATR.ActiveOriginOffsetY"}, {"count", 3}}));
  EXPECT_FALSE(M().ProgramPositionZeroAll());
  EXPECT_EQ(BoardOffset('X'), 20000);  // zeroed before the failure
  EXPECT_NEAR(Param(kWCS1X), 20.0, 1e-9);
  EXPECT_EQ(BoardOffset('Y'), 7000);
  EXPECT_NEAR(Param(kWCS1Y), 7.0, 1e-9);
  EXPECT_EQ(BoardOffset('Z'), 0);
}

TEST_F(Positions, TheDialogAsksForAllOrOneAxis) {
  Answer = {1.0, 2.0, 3.0, 0, 0, 0};
  ASSERT_TRUE(M().SetAllPositions(100, 50));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Mode, spmd_AxisAll);
  EXPECT_EQ(Shown[0].AxesEnabledMask, 7);
  EXPECT_EQ(Shown[0].Left, 100);
  EXPECT_EQ(Shown[0].Top, 50);
  EXPECT_DOUBLE_EQ(Shown[0].Axes[0], 10.0);
  EXPECT_DOUBLE_EQ(Shown[0].Axes[1], 7.0);
  EXPECT_DOUBLE_EQ(Shown[0].Axes[2], -3.0);
  EXPECT_EQ(BoardOffset('X'), 14000);
  EXPECT_EQ(BoardOffset('Y'), 5000);
  EXPECT_EQ(BoardOffset('Z'), -6000);
  EXPECT_NEAR(Param(kWCS1Z), -6.0, 1e-9);

  // One axis: only its value is asked; a cancelled dialog changes nothing and is no failure.
  Board({15000, 7000, -3000}, {5000, 0, 0});
  Parameters({{kWCS1X, 5.0}, {kWCS1Y, 0.0}, {kWCS1Z, 0.0}});
  AnswerOk = false;
  Answer = {9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(M().SetPosition(2, 0, 0));
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].Mode, spmd_AxisSingle);
  EXPECT_EQ(Shown[1].AxesEnabledMask, 2);
  EXPECT_DOUBLE_EQ(Shown[1].Axes[1], 7.0);
  EXPECT_EQ(BoardOffset('Y'), 0);
  EXPECT_EQ(Param(kWCS1Y), 0.0);
  AnswerOk = true;
  EXPECT_TRUE(M().SetPosition(2, 0, 0));
  EXPECT_EQ(BoardOffset('Y'), -2000);

  // Without an enabled axis there is nothing to ask.
  for (const char* s : {"XAxisType", "YAxisType", "ZAxisType"}) SetSetting(s, 0);
  EXPECT_FALSE(M().SetAllPositions(0, 0));
  EXPECT_EQ(Shown.size(), 3u);
}

TEST_F(Positions, AxesOutsideOneToSixAreRefusedAndReadZero) {
  const std::unique_ptr<TNGCParameters> before = M().NGCParameters()->Clone();
  const int64_t since = LastSeq();
  for (int axis : {0, 7, -1}) {
    TLogCapture log;
    EXPECT_FALSE(M().ProgramPositionSet(axis, 1.0));
    EXPECT_EQ(log.CountLinesWith(QStringLiteral("position: axis %1 is not one of 1 .. 6").arg(axis)), 1) << log.Dump();
    EXPECT_FALSE(M().ProgramPositionZero(axis));
    EXPECT_FALSE(M().SetPosition(axis, 0, 0));
    EXPECT_EQ(M().NGCPositions()->GetTCPMachinePosition(axis), 0.0);
    EXPECT_EQ(M().NGCPositions()->GetTCPProgramPosition(axis), 0.0);
    // The board's origin: no offset for such an axis, the position stays.
    EXPECT_EQ(M().NGCPositions()->GetJointMachinePosition(axis, 4.5), 4.5);
  }
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(M().NGCParameters()->IsEqualTo(*before));
  EXPECT_TRUE(Writes("SYS_DATR.ActiveOriginOffsetX", since).empty());
}

TEST_F(Positions, JointAndToolCentrePositionsFromTheBoard) {
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"tool_offset", QJsonArray{100, 0, -250}}}).value("ok").toBool());
  Sync();
  TNGCPositions& p = *M().NGCPositions();
  EXPECT_DOUBLE_EQ(p.GetTCPMachinePosition(1), 15.0);
  EXPECT_DOUBLE_EQ(p.GetTCPProgramPosition(1), 10.0);
  EXPECT_DOUBLE_EQ(p.GetJointMachinePosition(1, 10.0), 15.1);
  EXPECT_DOUBLE_EQ(p.GetJointProgramPosition(1, 15.1), 10.0);
  EXPECT_DOUBLE_EQ(p.GetJointMachinePosition(3, 1.0), 0.75);
  // The position read-outs of the user interface read the same.
  ASSERT_EQ(GetAxisDataSource(), &p);
  EXPECT_DOUBLE_EQ(GetAxisDataSource()->GetTCPProgramPosition(2), 7.0);
}

TEST(PositionsDisconnected, TheParametersAreTheSourceAndNothingIsSet) {
  MachineEnv env;
  ASSERT_EQ(env.Start(), csur_Ok);
  TNGCParameters& params = *env.Manager->NGCParameters();
  params.SetValue(kActiveWCS, 2);
  params.SetValue(5242, 4.0);  // Y of system 2
  params.SetValue(kG92Y, 1.5);
  const std::unique_ptr<TNGCParameters> before = params.Clone();
  TNGCPositions& p = *env.Manager->NGCPositions();
  EXPECT_DOUBLE_EQ(p.GetJointMachinePosition(2, 10.0), 15.5);
  EXPECT_DOUBLE_EQ(p.GetJointProgramPosition(2, 15.5), 10.0);
  EXPECT_EQ(p.GetJointMachinePosition(7, 10.0), 0.0);
  EXPECT_FALSE(env.Manager->ProgramPositionSet(2, 0.0));
  EXPECT_FALSE(env.Manager->ProgramPositionZero(2));
  EXPECT_FALSE(env.Manager->ProgramPositionZeroAll());
  EXPECT_FALSE(env.Manager->SetAllPositions(0, 0));  // and no dialog exists here
  EXPECT_TRUE(params.IsEqualTo(*before));
}

}  // namespace
