// What the main window hands the 3D view to draw, by the board's state (against the board emulator): the joint
// positions, origin and tool offsets in millimetres exactly, the default tool when the spindle's tool is unknown or the
// board is not ready, the library tool (30 long when it has no length), and the laser beam of a running laser scan.
#include "DesktopTestSupport.h"
#include "vxNGCTools.h"

using namespace apptest;

namespace {

class DesktopSceneFeed : public DesktopFixture {
 protected:
  void Create(bool Connected) {
    StartMachine({}, Connected);
    CreateView(false, {}, [this](TDesktopComponents& c) {
      c.CreateScanControlsFrame = [this](QWidget* Parent) { return Scan = new FakeScanFrame(Parent, "ScanFrame"); };
    });
  }
  void Feed() {
    Positions = {};
    Tool = {};
    View->UpdatePositionsAndToolInfo(nullptr, Positions, Tool);
  }
  // A library tool numbered Number.
  void AddTool(int32_t Number, double Diameter, double Length) {
    TNGCTools& tools = *M().NGCTools();
    const int32_t i = tools.Add();
    tools.SetToolID(i, Number);
    tools.SetDiameter(i, Diameter);
    tools.SetOffsetZ(i, Length);
  }
  void ExpectDefaultTool() {
    EXPECT_TRUE(Tool.Visible);
    EXPECT_EQ(Tool.Info.ToolType, ngctty_Generic);
    EXPECT_EQ(Tool.Info.Diameter, 1.5);
    EXPECT_EQ(Tool.Info.OffsetZ, 30.0);
  }

  FakeScanFrame* Scan = nullptr;
  TGLSceneAxesPositions Positions;
  TGLSceneToolInfo Tool;
};

TEST_F(DesktopSceneFeed, DisconnectedTheDefaultToolAtTheMonitorsJoints) {
  Create(false);
  AddTool(5, 6, 40);
  Feed();
  ExpectDefaultTool();
  EXPECT_TRUE(Positions.ToolVisible);
  EXPECT_EQ(Positions.X, Monitor().JointPosition(0) / 1000.0);
  EXPECT_EQ(Positions.OX, Monitor().Offset(0) / 1000.0);
}

TEST_F(DesktopSceneFeed, IdleTheSpindlesToolAtTheBoardsPositions) {
  Create(true);
  ASSERT_TRUE(BoardState("idle"));
  // Values whose thousandths have no exact binary form: the millimetres are still value / 1000 exactly.
  ASSERT_TRUE(Ok({{"cmd", "machine"},
                  {"joint", QJsonArray{12345, -2001, 7, 0, 0, 0}},
                  {"offset", QJsonArray{1001, 2002, -3003, 0, 0, 0}},
                  {"tool_offset", QJsonArray{0, 0, 45678}},
                  {"tool_id", 5}}));
  Sync();
  struct Case {
    const char* Name;
    std::function<void()> Library;
    double Diameter, Length;
  };
  const Case cases[] = {
      {"tool 5 missing from the library", []() {}, 1.5, 30},
      {"tool 5 without a length", [this]() { AddTool(5, 6, 0); }, 6, 30},
      {"tool 5 of the library", [this]() { M().NGCTools()->SetOffsetZ(0, 42.5); }, 6, 42.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Library();
    Feed();
    EXPECT_TRUE(Tool.Visible);
    EXPECT_EQ(Tool.Info.Diameter, c.Diameter);
    EXPECT_EQ(Tool.Info.OffsetZ, c.Length);
    EXPECT_EQ(Tool.Mode, sctm_UseInfo);
    EXPECT_EQ(Positions.X, 12.345);
    EXPECT_EQ(Positions.Y, -2.001);
    EXPECT_EQ(Positions.Z, 0.007);
    EXPECT_EQ(Positions.OX, 1.001);
    EXPECT_EQ(Positions.OZ, -3.003);
    EXPECT_EQ(Positions.TZ, 45.678);
    EXPECT_TRUE(Positions.ToolVisible);
  }
  // Homing: the default tool whatever is in the spindle.
  ASSERT_TRUE(BoardState("homing"));
  Sync();
  Feed();
  ExpectDefaultTool();
  EXPECT_EQ(Positions.X, 12.345);
}

TEST_F(DesktopSceneFeed, ALaserScanDrawsTheBeamWithTheLaserOffsets) {
  Create(true);
  ASSERT_TRUE(BoardState("idle"));
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"joint", QJsonArray{1000, 2000, 3000, 0, 0, 0}}, {"tool_id", 0}}));
  SetBoardSetting("ScanLaserOffsetX", 15000);
  SetBoardSetting("ScanLaserOffsetY", -2500);
  SetBoardSetting("ScanLaserOffsetZ", 333);
  Sync();
  ASSERT_TRUE(Scan);
  Scan->Phase = 1;
  Scan->BeamHeight = 12500;
  for (const uint8_t mode : {2, 3}) {
    SCOPED_TRACE(int(mode));
    Scan->Mode = mode;
    Feed();
    EXPECT_TRUE(Tool.Visible);
    EXPECT_EQ(Tool.Mode, sctm_ScanAnalog);
    EXPECT_EQ(Tool.LaserBeamHeight, 12.5f);
    EXPECT_EQ(Positions.TX, 15.0);
    EXPECT_EQ(Positions.TY, -2.5);
    EXPECT_EQ(Positions.TZ, 0.333);
    EXPECT_EQ(Positions.Y, 2.0);
  }
  // Probe scans draw the spindle's tool; no scan running: the spindle's tool too.
  for (const auto& [phase, mode] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 2}}) {
    Scan->Phase = phase;
    Scan->Mode = uint8_t(mode);
    Feed();
    EXPECT_EQ(Tool.Mode, sctm_UseInfo);
    ExpectDefaultTool();  // tool 0: no tool in the spindle
  }
  // The board scanning: the scan positions whatever the controls' phase.
  ASSERT_TRUE(BoardState("scan"));
  Sync();
  Scan->Phase = 0;
  Scan->Mode = 2;
  Feed();
  EXPECT_EQ(Tool.Mode, sctm_ScanAnalog);
}

}  // namespace
