// The offline interpolator over programs compiled by the real library, headless.
#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>

#include "PipelineTestSupport.h"
#include "vxCNCInterpolator.h"
#include "vxInterpolatorBlockTypes.h"
#include "vxSpectraLibrary.h"
#include "vxToolPathManager.h"
#include "vxVelmoraCNCInterpolator.h"

namespace {

const char* const Program =
    "G21 G90 G17\n"       // 1
    "G0 X0 Y0 Z5\n"       // 2
    "F1000\n"             // 3
    "G100 P0\n"           // 4
    "G1 X10 Y0 Z0\n"      // 5
    "G1 X10 Y10\n"        // 6
    "G2 X0 Y10 I-5 J0\n"  // 7
    "G100 P0\n"           // 8
    "G100 P1\n"           // 9
    "G0 Z5\n"             // 10
    "M30\n";              // 11

class InterpolatorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PipelineTestApp();
    SetThreeAxisMachine(Manager.Settings);
    Words = CompileProgramText(QString::fromLatin1(Program));
    ASSERT_FALSE(Words.empty());
    ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  }
  bool Info() {
    return Interp.CalculateToolPathInfo(Words, 0, 0, 0, 0, 0, 0, TCNCInterpolator::FeedOverrideFull) &&
           Interp.UpdateInfoFields(TCNCToolPathInfoFields::FromByte(126));
  }

  TFakeCNCManager Manager;
  TScopedCNCManager Installed{Manager};
  TCNCInterpolator Interp{&Manager};
  std::vector<uint32_t> Words;
};

}  // namespace

TEST_F(InterpolatorRunTest, BoardFunctionZeroCallsAreThePoints) {
  ASSERT_TRUE(Interp.EvaluateProgrammedStartResumePoints(Words));
  EXPECT_EQ(Interp.StartResumePoints().Lines(), (std::vector<int32_t>{4, 8}));
  const TCNCStartResumePointDynArray p = Interp.StartResumePoints().Points();
  EXPECT_LT(p[0].BlockId, p[1].BlockId);
  EXPECT_EQ(Interp.StartResumePoints().GetCurrentPointIndexFromBlockId(p[1].BlockId + 1), 1);
}

TEST_F(InterpolatorRunTest, InformationRunPlansTimeAndExtents) {
  ASSERT_TRUE(Info());
  const TCNCToolPathInfo info = Interp.Info();
  EXPECT_GT(info.WorkPlannedTime, 0u);
  EXPECT_NEAR(info.MaxTCPPositionFeed.X, 10, 1e-6);
  EXPECT_NEAR(info.MaxTCPPositionFeed.Y, 10, 1e-6);
  EXPECT_NEAR(info.MaxTCPPositionFeed.Y - info.MinTCPPositionFeed.Y, info.LenTCPPositionFeed.Y, 1e-9);
  EXPECT_GT(info.MaxTCPVelocityFeed, 0);
  EXPECT_LE(info.MaxTCPVelocityFeed, 1000 + 1e-6);
  EXPECT_TRUE(info.FastExtentsOK);
  EXPECT_TRUE(info.FeedExtentsOK);
  EXPECT_EQ(info.AxisOutOfBounds, aoob_None);
  EXPECT_TRUE(info.ReachedSpeedOK);
  EXPECT_EQ(info.DynamicBlocks, 0);
}

TEST_F(InterpolatorRunTest, ToolPathInAllFiveModes) {
  ASSERT_TRUE(Info());
  TScopedSwitches store({QStringLiteral("/force_toolpath_store")});
  for (TToolPathMode mode : {tpmd_ModelTool, tpmd_RealTool, tpmd_RealFeed, tpmd_RealVelocity, tpmd_RealFeedZLevel}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TToolPathManager model;
    model.Clear();
    ASSERT_TRUE(Interp.GenerateToolPath(Words, 0, 0, 0, 0, 0, 0, TCNCInterpolator::FeedOverrideFull, mode, model));
    // Every vertex of the path sits in one of the sections' polylines.
    int64_t nodes = 0;
    for (int32_t i = 0; i < model.ToolPathInfoCount(); ++i)
      nodes += model.GetToolPathInfo(i)->GLLinesRoot()->TotalNodeCount();
    EXPECT_EQ(nodes, model.ToolPathVertexCount());
    EXPECT_EQ(model.CollectedLines()->TotalNodeCount(), nodes);
    // The store ends at the program's last point and holds one record per move plus the opened section.
    const QByteArray bytes = model.ToolPathStore().GetStoreDataBytes();
    ASSERT_FALSE(bytes.isEmpty());
    const char* last = bytes.constData() + bytes.size() - TToolPathStore::RecordSize;
    EXPECT_EQ(last[0], static_cast<char>(tpst_Fast));
    EXPECT_NEAR(qFromLittleEndian<double>(last + 1), 0, 1e-6);
    EXPECT_NEAR(qFromLittleEndian<double>(last + 9), 10, 1e-6);
    EXPECT_NEAR(qFromLittleEndian<double>(last + 17), 5, 1e-6);
    // The half circle of pi x 5 mm is sampled at points 1 mm apart or less; the interpolated modes sample the 20 mm
    // of straight feed too, the programmed path takes each straight move as one segment.
    const qsizetype records = bytes.size() / TToolPathStore::RecordSize;
    EXPECT_GE(records, mode == tpmd_ModelTool ? 15 + 4 : 20 + 15);
    EXPECT_LE(records, 20 + 16 + 10 + 10);
    // The stream's initial feed rate, then the program's F1000 (in thousandths) at line 3.
    ASSERT_GE(model.FeedRateInfoCount(), 1);
    const TFeedRateInfo programmed = *model.GetFeedRateInfo(model.FeedRateInfoCount() - 1);
    EXPECT_EQ(programmed.Feed, 1000000);
    EXPECT_EQ(programmed.Line, 3);
    const TCNCToolPathInfo info = Interp.Info();
    EXPECT_NEAR(info.PathDistanceFeed, std::sqrt(125.0) + 10 + M_PI * 5, 0.1);
    EXPECT_NEAR(info.PathDistanceFast, 5 + 5, 0.1);
    ASSERT_EQ(info.ToolInfosCount, 1);
    EXPECT_EQ(info.ToolInfos[0].ID, 0);
  }
}

TEST_F(InterpolatorRunTest, SimulationSamplesSpanThePlannedTime) {
  // Every canonical command may take a sample of its own and one of the library's "nothing to report" samples.
  ASSERT_EQ(InterpolatorLoadCanonArray(Interp.Handle(), Words), 0);
  int32_t commands = 0, line = 0, code = 0, id = 0, count = 0;
  std::vector<double> args;
  while (InterpolatorCanonGetNextCmd(Interp.Handle(), line, code, id, count, args) == 1) ++commands;
  ASSERT_TRUE(Info());
  const uint32_t planned = Interp.Info().WorkPlannedTime;
  ASSERT_TRUE(Interp.GenerateSimulatorData(Words, 0, 0, 0, 0, 0, 0, TCNCInterpolator::FeedOverrideFull));
  TCNCSimulatorManager& sim = Interp.SimulatorManager();
  const int64_t n = sim.PlotDataCount();
  ASSERT_GT(n, 0);
  // One sample per interpolation step of a move: their time covers the plan but for the samples of the other blocks.
  EXPECT_LE(static_cast<double>(n * Manager.SampleTime), planned);
  EXPECT_GE(static_cast<double>(n * Manager.SampleTime), planned - 2.0 * commands * Manager.SampleTime);
  EXPECT_GT(commands, 5);
  const TCNCSimulatorAxesInfo first = sim.PlotData(0);
  EXPECT_EQ(first.ProgrammedFeed, -1);  // the first move is a rapid
  EXPECT_TRUE(sim.HasLineSimlationInfo(6));
  EXPECT_FALSE(sim.HasLineSimlationInfo(4));
  bool sawFeed = false;
  for (int64_t i = 0; i < n; ++i)
    if (sim.PlotData(i).Line == 6) {
      EXPECT_EQ(sim.PlotData(i).ProgrammedFeed, 1000);
      sawFeed = true;
    }
  EXPECT_TRUE(sawFeed);
  const TCNCSimulatorAxesInfo last = sim.PlotData(n - 1);
  EXPECT_EQ(last.TCPPositionZ, 5000);
  EXPECT_EQ(last.JointPositionY, 10000);
}

TEST_F(InterpolatorRunTest, EmptyProgramFailsEveryRun) {
  TToolPathManager model;
  const std::vector<uint32_t> none;
  EXPECT_FALSE(Interp.EvaluateProgrammedStartResumePoints(none));
  EXPECT_FALSE(Interp.CalculateToolPathInfo(none, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_FALSE(Interp.AbortedByUser());
  EXPECT_FALSE(Interp.GenerateToolPath(none, 0, 0, 0, 0, 0, 0, 1000, tpmd_RealTool, model));
  // An invalid mode is refused as well, and the store is still marked complete.
  EXPECT_FALSE(Interp.GenerateToolPath(Words, 0, 0, 0, 0, 0, 0, 1000, static_cast<TToolPathMode>(5), model));
  ASSERT_TRUE(Interp.GenerateSimulatorData(Words, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_FALSE(Interp.GenerateSimulatorData(none, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_EQ(Interp.SimulatorManager().PlotDataCount(), 0);  // the failure drops every sample
}

TEST_F(InterpolatorRunTest, AbortRequestEndsTheRunAsAnOperatorAbort) {
  // Set the request from the first sample's event of the fill: the loop sees it before its next update.
  struct TAborter {
    TCNCInterpolator* Interp;
    void Begin(void*) { Interp->SetAbortRequired(true); }
  } aborter{&Interp};
  Interp.SetAbortRequired(true);  // cleared by the run's start
  Interp.SimulatorManager().OnSimulatorAddBegin = TCNCSimulatorAddBeginEvent(&aborter, &TAborter::Begin);
  EXPECT_FALSE(Interp.GenerateSimulatorData(Words, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_TRUE(Interp.AbortedByUser());
  EXPECT_EQ(Interp.ErrorCode(), 0);
  // The request the aborted run left behind does not stop the next run. The library's path stays in the aborted
  // run, so the axes are set up anew first, as every compilation does before its runs.
  EXPECT_TRUE(Interp.AbortRequired());
  Interp.SimulatorManager().OnSimulatorAddBegin = {};
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  EXPECT_TRUE(Interp.AbortRequired());
  EXPECT_TRUE(Interp.GenerateSimulatorData(Words, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_FALSE(Interp.AbortedByUser());
}

TEST_F(InterpolatorRunTest, KinematicsModelsTheLibraryDoesNotTake) {
  for (int32_t model : {2, 100}) {
    Manager.Settings.SetValueByName(QStringLiteral("KinematicsModel"), model);
    EXPECT_FALSE(Interp.InitAxisSettings(Manager.Settings, NoHoming())) << model;
    EXPECT_EQ(Interp.Info(), TCNCToolPathInfo{});
  }
}

TEST(InterpolatorColours, FeedVelocityAndHeightColouring) {
  TCNCInterpolator interp;
  const TToolPathColoring& c = interp.Coloring();
  const TColor halfLowerEqual = BlendColors(c.RFThresholdColorLower, c.RFThresholdColorEqual, 0.5);
  struct Case {
    double F, V;
    TColor Expected;
  };
  for (const Case& k : {Case{1000, 1000, c.RFThresholdColorEqual}, Case{1000, 500, c.RFThresholdColorLower},
                        Case{1000, 400, c.RFThresholdColorLower}, Case{1000, 750, halfLowerEqual},
                        Case{1000, 1500, c.RFThresholdColorUpper}, Case{1000, 2000, c.RFThresholdColorUpper},
                        Case{0, 100, c.RFThresholdColorUpper}})
    EXPECT_EQ(interp.FeedColor(tpmd_RealFeed, k.F, k.V, 0, 1, 1), k.Expected) << k.F << " " << k.V;
  EXPECT_EQ(halfLowerEqual, 0x7F7F00);
  EXPECT_EQ(interp.FeedColor(tpmd_ModelTool, 1, 1, 0, 1, 1), clNone);
  EXPECT_EQ(interp.FeedColor(tpmd_RealTool, 1, 1, 0, 1, 1), clNone);
  // The spectrum above the maximum velocity takes the longest wavelength.
  EXPECT_EQ(interp.FeedColor(tpmd_RealVelocity, 0, 5, 0, 1, 1), static_cast<TColor>(WavelengthToColor(780)));
  interp.Coloring().RVColorMode = rvcmGradient;
  EXPECT_EQ(interp.FeedColor(tpmd_RealVelocity, 0, -1, 0, 1, 1), c.RVGradientColorMin);
  EXPECT_EQ(interp.FeedColor(tpmd_RealVelocity, 0, 2, 0, 1, 1), c.RVGradientColorMax);
  // Height colouring with all feed moves at one height: the minimum colour.
  EXPECT_EQ(interp.FeedColor(tpmd_RealFeedZLevel, 0, 0, 0, 1, 0), c.RZGradientColorMin);
}
