// The scan panel's rules without a window: the estimate, the laser surface resolution and line time, the commands'
// enabling, the live figures' arithmetic, the file names, the desktop-file element, the state message and the box of
// the scan area in a headless 3D view frame.
#include "SceneFrameTestHost.h"
#include "vxGLSceneLines.h"
#include "vxXMLMemento.h"
#include "vxScan3DPanelRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ScanPanelRules, EstimateAndLaserSurfaceResolution) {
  TScan3DManager s;
  s.ScanAxis = scax_X;
  s.ScanSizeX = 10000;
  s.ScanResolutionX = 300;
  s.ScanSizeY = 5000;
  s.ScanResolutionY = 500;
  // 33 + 1 + 1 points on each of 11 lines.
  EXPECT_EQ(EstimateScanPoints(s, scmd_ProbeMapping, 0), 385);
  s.ScanAxis = scax_Y;  // 34 lines of 11 points
  EXPECT_EQ(EstimateScanPoints(s, scmd_ProbeMapping, 0), 374);
  s.ScanAxis = 2;
  EXPECT_EQ(EstimateScanPoints(s, scmd_ProbeMapping, 0), 0);

  struct Case {
    int8_t Axis;
    int32_t Feed;
    int32_t X, Y;
  };
  for (const Case& c :
       {Case{scax_X, 1000, 67, 800}, Case{scax_Y, 1000, 700, 67}, Case{scax_X, 14, 1, 800}, Case{scax_X, 0, 1, 800}}) {
    SCOPED_TRACE(c.Feed);
    s.ScanAxis = c.Axis;
    s.ScanFeedInScanning = c.Feed;
    ApplyScanResolutions(s, scmd_LaserSurface, 700, 800);
    EXPECT_EQ(s.ScanResolutionX, c.X);
    EXPECT_EQ(s.ScanResolutionY, c.Y);
    ApplyScanResolutions(s, scmd_LaserMapping, 700, 800);
    EXPECT_EQ(s.ScanResolutionX, 700);
    EXPECT_EQ(s.ScanResolutionY, 800);
  }
}

TEST(ScanPanelRules, LineTimeLowersTheFeedOfAShortLineAndFailsToZero) {
  // 1 mm at 3000 mm/min with 100 mm/s2: the feed drops to 599, the first whose ramps fit in the line.
  const double v = 599.0 / 60;
  EXPECT_DOUBLE_EQ(ScanLineTime(1, 3000, 100), 2 * v / 100 + (1 - v * v / 100) / v);
  // A long line keeps its feed: ramps plus the rest at 10 mm/s.
  EXPECT_DOUBLE_EQ(ScanLineTime(100, 600, 100), 2 * 10.0 / 100 + (100 - 1.0) / 10);
  // A zero acceleration divides by zero (infinity in C++, no exception): the time is 0, and so is the estimate's
  // time part.
  EXPECT_EQ(ScanLineTime(10, 1000, 0), 0);
  EXPECT_EQ(ScanLineTime(10, 0, 100), 0);
  TScan3DManager s;
  s.ScanAxis = scax_X;
  s.ScanSizeX = 10000;
  s.ScanSizeY = 1000;
  s.ScanResolutionY = 500;
  s.ScanFeedInScanning = 600;
  ApplyScanResolutions(s, scmd_LaserSurface, 500, 500);
  EXPECT_EQ(EstimateScanPoints(s, scmd_LaserSurface, 0), 2 * 3);
  // 3 lines of 0.2 s of ramps and 0.9 s at 10 mm/s, 250 samples a second, two more per line.
  EXPECT_EQ(EstimateScanPoints(s, scmd_LaserSurface, 100), 825 + 6);
}

TEST(ScanPanelRules, CommandsEnablingOverPhaseBoardStateAndHoming) {
  const TStateMachine states[] = {smIdle, smPause, smScan3D, smRun};
  for (bool ready : {false, true})
    for (TStateMachine state : states)
      for (int p = scph_None; p <= scph_Done; ++p)
        for (bool canStart : {false, true}) {
          const TScanPhase phase = TScanPhase(p);
          SCOPED_TRACE(testing::Message()
                       << "ready " << ready << " state " << int(state) << " phase " << p << " can start " << canStart);
          const TScanCommandsEnabled e = ScanCommandsEnabled({ready, state, phase, true, canStart});
          const bool idle = ready && state == smIdle;
          EXPECT_EQ(e.NewScan, idle && (phase == scph_None || phase == scph_Done));
          EXPECT_EQ(e.StartScan, idle && phase == scph_Ready && canStart);
          EXPECT_EQ(e.StopScan, ready && ((state == smIdle && phase == scph_Ready) ||
                                          (state == smPause && p >= 3 && p <= 11) || state == smScan3D));
        }
  // An error blocks START only.
  const TScanCommandsEnabled e = ScanCommandsEnabled({true, smIdle, scph_Ready, false, true});
  EXPECT_FALSE(e.StartScan);
  EXPECT_TRUE(e.StopScan);
}

TEST(ScanPanelRules, PointsPerHourEveryTenSecondsAndScanningTimeAcrossTheTickWrap) {
  TScanPointsRate rate;
  rate.Reset(1000);
  EXPECT_EQ(rate.Step(1001, 0), 0);
  EXPECT_EQ(rate.Step(5000, 700), 0);  // within the period: unchanged
  EXPECT_EQ(rate.Step(11002, 1500), 540000);
  EXPECT_EQ(rate.Step(15000, 2000), 540000);
  EXPECT_EQ(rate.Step(21003, 2100), 216000);

  constexpr int64_t kWrap = int64_t(1) << 32;
  EXPECT_EQ(ScanElapsedMs(kWrap + 1000, kWrap - 500), 1500);
  EXPECT_EQ(ScanElapsedMs(kWrap - 1, kWrap - 1), 0);
  EXPECT_EQ(ScanElapsedMs(3 * kWrap + 5, 3 * kWrap - 5), 10);
  EXPECT_EQ(ScanElapsedMs(7200000, 0), 7200000);
}

TEST(ScanPanelRules, FileNamesBeamHeightAndStateMessages) {
  EXPECT_EQ(ScanMeshFileName("/tmp/part.STL"), "/tmp/part.STL");
  EXPECT_EQ(ScanMeshFileName("/tmp/part.dat"), "/tmp/part.stl");
  EXPECT_EQ(ScanMeshFileName("/tmp/a.b/part"), "/tmp/a.b/part.stl");
  EXPECT_EQ(ChangeScanFileExt("/tmp/part.STL", ".stl"), "/tmp/part.stl");
  EXPECT_EQ(ScanBeamHeight(100, 40), 60);
  EXPECT_EQ(ScanBeamHeight(100, 140), 0);
  EXPECT_EQ(ScanStateMessage(scph_None, sper_None),
            "<FONT color=\"#0000FF\"><B>Press the ' NEW SCAN ' button to start a new session</B></FONT>");
  EXPECT_EQ(ScanStateMessage(scph_Ready, sper_None),
            "<FONT color=\"#0000FF\"><B>Set the parameters and press the ' START SCAN ' button</B></FONT>");
  EXPECT_EQ(ScanStateMessage(scph_AcquiringRun, sper_None), "");
  EXPECT_EQ(ScanStateMessage(scph_Ready, sper_NotHomed),
            "<FONT color=\"#FF0000\"><B>" + ScanPhaseErrorText(sper_NotHomed) + "</B></FONT>");
  EXPECT_FALSE(ScanPhaseErrorText(sper_NotHomed).isEmpty());
}

TEST(ScanPanelRules, DesktopFileElement) {
  TScan3DManager s;
  s.ScanFeedInScanning = 800;
  s.ScanFeedInRepositioning = 1200;
  s.ScanSizeX = 12000;
  s.ScanSizeY = 3000;
  s.ScanSizeZ = 4500;
  TScanPanelSettings panel{scmd_LaserMapping, 250, 750, QStringLiteral("/tmp/scan.stl")};
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("desktop"));
  SaveScanPanelToMemento(root, s, panel);
  const IMementoPtr settings = root->GetChild("scan_3d_manager")->GetChild("settings");
  ASSERT_TRUE(settings);

  TScan3DManager loaded;
  TScanPanelSettings back;
  ASSERT_TRUE(LoadScanPanelFromMemento(root, loaded, back));
  EXPECT_EQ(back.ScanMode, scmd_LaserMapping);
  EXPECT_EQ(back.ScanResolutionXMemory, 250);
  EXPECT_EQ(back.ScanResolutionYMemory, 750);
  EXPECT_EQ(back.FileName, "/tmp/scan.stl");
  EXPECT_EQ(loaded.ScanFeedInScanning, 800);
  EXPECT_EQ(loaded.ScanFeedInRepositioning, 1200);
  EXPECT_EQ(loaded.ScanSizeX, 12000);
  EXPECT_EQ(loaded.ScanSizeZ, 4500);
  EXPECT_EQ(loaded.ScanResolutionX, 250);

  // A mode out of range loads as 1; non-positive values get their defaults; the file gets ".stl".
  settings->PutInteger("scan_mode", 7);
  settings->PutInteger("scan_size_y", 0);
  settings->PutInteger("scan_resolution_x", -3);
  settings->PutString("file_name", "/tmp/scan.TXT");
  ASSERT_TRUE(LoadScanPanelFromMemento(root, loaded, back));
  EXPECT_EQ(back.ScanMode, scmd_ProbeSurface);
  EXPECT_EQ(loaded.ScanSizeY, 7000);
  EXPECT_EQ(loaded.ScanResolutionX, 500);
  EXPECT_EQ(back.FileName, "/tmp/scan.stl");

  // Version 1, or an unreadable value: the defaults of Init, the panel as it was.
  for (const char* fault : {"version", "value"}) {
    SCOPED_TRACE(fault);
    const IMementoPtr r = CreateXMLMemento(QStringLiteral("desktop"));
    SaveScanPanelToMemento(r, s, panel);
    if (QLatin1String(fault) == QLatin1String("version"))
      r->GetChild("scan_3d_manager")->PutInteger("version", 1);
    else
      r->GetChild("scan_3d_manager")->GetChild("settings")->PutString("scan_size_x", "wide");
    TScan3DManager m;
    m.ScanSizeX = 1;
    TScanPanelSettings p{scmd_ProbeMapping, 100, 100, "keep.stl"};
    EXPECT_FALSE(LoadScanPanelFromMemento(r, m, p));
    EXPECT_EQ(m.ScanSizeX, 7000);
    EXPECT_EQ(m.ScanFeedInScanning, 1000);
    EXPECT_EQ(p.ScanMode, scmd_ProbeMapping);
    EXPECT_EQ(p.FileName, "keep.stl");
  }
}

TEST(ScanPanelRules, AreaBoxEdgesAndPlaceByMode) {
  TSceneFrameFixture f;
  TGLSceneLines& box = *f.O().ScanArea;
  TScan3DManager s;
  s.ScanSizeX = 10000;
  s.ScanSizeY = 5000;
  s.ScanSizeZ = 3000;
  s.ScanOriginX = 20000;
  s.ScanOriginY = 10000;
  s.ScanOriginZ = -1000;
  s.ScanProbeOffsetX = 500;
  s.ScanProbeOffsetY = -250;
  s.ScanProbeOffsetZ = 60000;
  s.ScanLaserOffsetX = 40000;
  s.ScanLaserOffsetY = 15000;
  s.ScanLaserOffsetZ = -2000;
  s.ScanLaserMeasureAtUpper = -35000;
  s.ScanLaserMeasureCenter = 100000;
  struct Case {
    int8_t Mode;
    float Depth;
    glm::vec3 Position;
  };
  for (const Case& c :
       {Case{scmd_ProbeSurface, -3, {19.5f, 10.25f, -61}}, Case{scmd_LaserSurface, -70, {60, 25, -1 - 2 + 35 - 100}}}) {
    SCOPED_TRACE(int(c.Mode));
    BuildScanAreaBox(box, s, c.Mode, 70000, 0x0000FF);
    ASSERT_EQ(box.NodeCount(), 24);
    EXPECT_EQ(box.Mode(), TGLLinesMode::Segments);
    EXPECT_EQ(box.LineWidth(), 1);
    EXPECT_EQ(box.LineColor(), TGLColor(1, 0, 0, 1));  // 0x0000FF is red in the program's colours
    int alongX = 0, alongY = 0, alongZ = 0;
    for (int i = 0; i < 24; i += 2) {
      const TCNCLinesNode &a = box.Nodes()[size_t(i)], &b = box.Nodes()[size_t(i + 1)];
      const glm::vec3 d(b.X - a.X, b.Y - a.Y, b.Z - a.Z);
      alongX += std::abs(d.x) == 10 && d.y == 0 && d.z == 0;
      alongY += d.x == 0 && std::abs(d.y) == 5 && d.z == 0;
      alongZ += d.x == 0 && d.y == 0 && d.z == c.Depth;
    }
    EXPECT_EQ(alongX, 4);
    EXPECT_EQ(alongY, 4);
    EXPECT_EQ(alongZ, 4);
    EXPECT_FLOAT_EQ(box.Position().x, c.Position.x);
    EXPECT_FLOAT_EQ(box.Position().y, c.Position.y);
    EXPECT_FLOAT_EQ(box.Position().z, c.Position.z);
  }
  // Another mode leaves the box as it is.
  BuildScanAreaBox(box, s, 5, 0, 0);
  EXPECT_EQ(box.NodeCount(), 24);
}

}  // namespace
